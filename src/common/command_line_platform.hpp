#pragma once

#include <string>
#include <vector>

namespace cartix {

// The program's arguments, argument 1 first, in UTF-8: the C runtime's on POSIX, the console's
// own UTF-16 command line converted on Windows. Implemented once per platform.
std::vector<std::string> PlatformArguments(int argc, const char* const* argv);

}  // namespace cartix
