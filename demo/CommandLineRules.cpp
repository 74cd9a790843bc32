#include "CommandLineRules.h"

#include <algorithm>

namespace vantrel::commandline
{

CLI::Validator wholeNumber()
{
    return CLI::Validator(
        [](std::string& value) -> std::string {
            // With a sign skipped, at least one digit must follow: "-5" passes, while "", "+" and
            // "1.5" are refused. An empty result means accepted.
            const std::size_t sign = !value.empty() && (value[0] == '-' || value[0] == '+') ? 1 : 0;
            if (value.size() > sign && value.find_first_not_of("0123456789", sign) == std::string::npos)
                return {};
            return "expected a whole number, not '" + value + "'";
        },
        "", "whole number");
}

CLI::Option* addFlag(CLI::App& app, const std::string& name, bool& value, const std::string& description)
{
    // A flag keeps its last use unless told otherwise.
    return app.add_flag(name, value, description)
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->disable_flag_override();
}

std::string describeRefusal(const CLI::App& app, const CLI::Error& error)
{
    const std::string said = error.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error))
    {
        for (const CLI::Option* option : app.get_options())
        {
            // The options keep what they were given when the parser stops.
            const std::size_t most = std::size_t(std::max(option->get_items_expected_max(), 1));
            const std::size_t uses = option->count();
            if (uses > most &&
                said == CLI::ArgumentMismatch::AtMost(option->get_name(), int(most), uses).what())
                return option->get_name() + " was given " + (uses == 2 ? "twice" : std::to_string(uses) + " times") +
                       "; give it once";
            // The override error names the flag as it was written, without
            // its dashes.
            for (const std::string& name : option->get_lnames())
                if (said == CLI::ArgumentMismatch::FlagOverride(name).what())
                    return "--" + name + " takes no value; give it alone";
        }
    }
    // The parser names the words it did not expect last first; they are
    // said in the order they were given.
    if (dynamic_cast<const CLI::ExtrasError*>(&error))
    {
        std::string words;
        for (const std::string& word : app.remaining())
            words += (words.empty() ? "" : " ") + word;
        if (!words.empty())
            return std::string(app.remaining().size() > 1 ? "The following arguments were not expected: "
                                                           : "The following argument was not expected: ") +
                   words;
    }
    std::string line = said;
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

}
