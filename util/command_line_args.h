// What the terminal programs (tikarem-render, tikarem-play) share in reading
// their command lines: a table of options, each written "--name value" or
// "--name=value"; "--" before arguments that start with a dash; --help and
// --version anywhere; a usage error, whole numbers within bounds, and the
// frame of main() that turns errors into exit codes.
#pragma once

#include <charconv>
#include <exception>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

// A command line that cannot be used; the program says why, shows its usage
// and exits with 2.
struct TUsageError {
    std::string Text;
};

// The option's value as a whole number from lowest to highest.
template <class T>
T ParseNumber(std::string_view option, std::string_view text, T lowest, T highest)
{
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > highest)
        throw TUsageError{std::string(option) + " needs a whole number from " + std::to_string(lowest) +
                          " to " + std::to_string(highest) + ", not '" + std::string(text) + "'"};
    return value;
}

// One option of a program: "--name" alone (a switch) or with a value.
struct TOptionRule {
    std::string_view Name; // with its dashes: "--tempo"
    bool TakesValue = false;
    // Given the value (empty for a switch); raises TUsageError for one that
    // cannot be used.
    std::function<void(std::string_view value)> Apply;
};

// Applies the options of args[1..] by `rules`, in their order, and hands
// every other argument to `operand`. "--name=value" and "--name value" are
// the same; a switch given "=value" and an option without its value are
// refused, as is an unknown option. After "--" every argument is an
// operand; "-" alone is one too (standard input or output).
inline void ApplyOptions(int argc, char** argv, const std::vector<TOptionRule>& rules,
                         const std::function<void(std::string_view)>& operand)
{
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            operand(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string_view name = arg.substr(0, equals);
        const TOptionRule* rule = nullptr;
        for (const TOptionRule& candidate : rules)
            if (candidate.Name == name)
                rule = &candidate;
        if (!rule)
            throw TUsageError{"unknown option " + std::string(name)};
        if (!rule->TakesValue) {
            if (equals != std::string_view::npos)
                throw TUsageError{std::string(name) + " takes no value"};
            rule->Apply({});
        } else if (equals != std::string_view::npos) {
            rule->Apply(arg.substr(equals + 1));
        } else {
            if (i + 1 >= argc)
                throw TUsageError{std::string(name) + " needs a value"};
            rule->Apply(argv[++i]);
        }
    }
}

// What --help or --version asks of a program, found anywhere before "--".
enum class TInfoRequest { None, Help, Version };

inline TInfoRequest FindInfoRequest(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h")
            return TInfoRequest::Help;
        if (arg == "--version")
            return TInfoRequest::Version;
    }
    return TInfoRequest::None;
}

// Runs a terminal program: --help (or -h) prints the usage, --version the
// name and version, each to standard output with exit 0; a usage error exits
// with 2, any other error with 1, each said in one line.
template <class TParse, class TRun>
int RunCommandLine(int argc, char** argv, const char* name, const char* version, const char* usage,
                   TParse parse, TRun run)
{
    switch (FindInfoRequest(argc, argv)) {
    case TInfoRequest::Help:
        std::cout << usage;
        return std::cout.flush() ? 0 : 1;
    case TInfoRequest::Version:
        std::cout << name << ' ' << version << '\n';
        return std::cout.flush() ? 0 : 1;
    case TInfoRequest::None:
        break;
    }
    decltype(parse(argc, argv)) options;
    try {
        options = parse(argc, argv);
    } catch (const TUsageError& e) {
        std::cerr << name << ": " << e.Text << '\n' << usage;
        return 2;
    }
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::cerr << name << ": " << e.what() << '\n';
        return 1;
    }
}
