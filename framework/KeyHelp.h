#pragma once

// The key help: a panel that lists every key and mouse action of the key
// table with what it does, shown and hidden with H. The overlay "KeyHelp"
// gives the panel; its two columns are written from the table when it is
// first shown.

#include <string>
#include <utility>
#include <vector>

namespace Ogre
{

class Overlay;

class KeyHelp
{
public:
    KeyHelp() = default;
    KeyHelp(const KeyHelp&) = delete;
    KeyHelp& operator=(const KeyHelp&) = delete;

    /// One more line after the key table's, for a key of the application's
    /// own; to be added before the help is first shown.
    void addEntry(const std::string& input, const std::string& action) { extra.emplace_back(input, action); }

    void setVisible(bool show);
    void toggle() { setVisible(!visible); }
    bool isVisible() const { return visible; }

private:
    bool visible = false;
    Overlay* overlay = nullptr;
    std::vector<std::pair<std::string, std::string>> extra;
};

}
