#pragma once

// The key help: a panel that lists every key and mouse action of the key
// table with what it does, shown and hidden with H. The overlay "KeyHelp"
// gives the panel; its two columns are written from the table when it is
// first shown.

namespace Ogre
{

class Overlay;

class KeyHelp
{
public:
    KeyHelp() = default;
    KeyHelp(const KeyHelp&) = delete;
    KeyHelp& operator=(const KeyHelp&) = delete;

    void setVisible(bool show);
    void toggle() { setVisible(!visible); }
    bool isVisible() const { return visible; }

private:
    bool visible = false;
    Overlay* overlay = nullptr;
};

}
