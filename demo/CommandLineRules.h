#pragma once

// What the demo's and the benchmark's command lines have in common, on top of
// CLI11: an option whose value is shown as N takes a whole number, every
// option may be given once, a flag takes no value, and every refusal is one
// line that names the option and what was wrong with it.

#include <CLI/CLI.hpp>

#include <string>

namespace vantrel::commandline
{

/// Refuses a value that is not a whole number (digits, after an optional
/// sign), naming it: "expected a whole number, not '1.5'". Check it before
/// the range, which calls any value it cannot read "not in range"; a sign is
/// left to the range, which then names the number itself.
CLI::Validator wholeNumber();

/// An option whose value is a whole number within `range`, shown as N in the
/// usage (followed by the range's description, unless that is empty), given
/// at most once.
template <typename T>
CLI::Option* addNumber(CLI::App& app, const std::string& name, T& value, const CLI::Validator& range,
                       const std::string& description)
{
    return app.add_option(name, value, description)
        ->check(wholeNumber())
        ->check(range)
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->type_name("N");
}

/// A flag that is given once, if at all, and alone: "--flag=no" is refused
/// rather than read as false ("--flag=true" means the flag itself).
CLI::Option* addFlag(CLI::App& app, const std::string& name, bool& value, const std::string& description);

/// The parser's refusal as one line naming the option: a second use of an
/// option or a value given to a flag in the words of this program (the
/// parser's own speak of counts and of overrides), words it did not expect in
/// the order they were given, anything else as the parser says it, line
/// breaks taken out.
std::string describeRefusal(const CLI::App& app, const CLI::Error& error);

}
