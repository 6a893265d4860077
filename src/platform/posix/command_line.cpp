// POSIX side of the command line: the arguments are the bytes the C runtime hands to main.

#include "common/command_line_platform.hpp"

namespace cartix {

std::vector<std::string> PlatformArguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    return arguments;
}

}  // namespace cartix
