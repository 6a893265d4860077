#pragma once

#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace cartix::fixtures {

// The parts of the test runner that only Windows has.

// The full name of a program to start: one that the build made (named by its path on the build
// machine) is beside the test executable; any other is found on PATH. Empty when there is none.
std::wstring ProgramPath(const std::string& program);

// The built program on a console of its own, as a user at a command prompt runs it, with the
// console's output code page set to `codePage` first.
struct ConsoleRunResult {
    std::vector<std::string> screen;  // the console's lines down to the cursor, in UTF-8
    int status = -1;
};

ConsoleRunResult RunCartixOnConsole(const TempDir& dir, const std::vector<std::string>& args,
                                    unsigned codePage);

}  // namespace cartix::fixtures
