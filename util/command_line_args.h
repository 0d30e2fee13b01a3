// What the terminal programs (tikarem-render, tikarem-play) share in reading
// their command lines: a usage error, whole numbers within bounds, and the
// frame of main() that answers --help and turns errors into exit codes.
#pragma once

#include <charconv>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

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

// Runs a terminal program: --help (or -h) alone prints the usage; a usage
// error exits with 2, any other error with 1, each said in one line.
template <class TParse, class TRun>
int RunCommandLine(int argc, char** argv, const char* name, const char* usage, TParse parse, TRun run)
{
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << usage;
        return 0;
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
