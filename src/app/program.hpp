#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/command_line.hpp"

namespace cartix {

// The three title lines, in code page 437 or as Unicode box drawing in UTF-8.
std::array<std::string, 3> Banner(bool cp437);

// The command letter: argument 1, upper-cased.
std::string CommandLetter(const CommandLine& commandLine);

// Writes the usage text and ends the program.
[[noreturn]] void ShowUsage();

// Runs one command line from the title to the end of the program.
[[noreturn]] void RunProgram(const CommandLine& commandLine);

}  // namespace cartix
