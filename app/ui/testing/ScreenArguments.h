#pragma once

// The command line of a screens program: "<state> <width>x<height> [--grab <file.png>]". The
// picture taker passes further arguments after the size, which these programs ignore.

#include <QString>
#include <QStringList>

#include <iostream>
#include <optional>
#include <string>

namespace tonemoor::testing {

struct ScreenArguments {
    std::string state;
    int width = 0;
    int height = 0;
    std::optional<QString> grabFile; // saved there instead of staying on screen
};

// None, after printing the usage line of `program`, when the state or the size is missing.
inline std::optional<ScreenArguments> screenArguments(int argc, char** argv, const char* program) {
    if (argc < 3) {
        std::cerr << "usage: " << program << " <state> <width>x<height> [--grab <file.png>]\n";
        return std::nullopt;
    }
    const QStringList size = QString::fromUtf8(argv[2]).split('x');
    ScreenArguments arguments{argv[1], size.value(0).toInt(), size.value(1).toInt(), std::nullopt};
    if (argc >= 5 && std::string(argv[3]) == "--grab")
        arguments.grabFile = QString::fromUtf8(argv[4]);
    return arguments;
}

} // namespace tonemoor::testing
