// Windows side of the command line: the process's UTF-16 command line, split by the system's
// rules and converted to UTF-8, so that every name typed reaches the file layer whole (the C
// runtime's argv would hold the names in the ANSI code page, losing what it cannot show).

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "common/command_line_platform.hpp"
#include "common/wide_text.hpp"

namespace cartix {

std::vector<std::string> PlatformArguments(int /*argc*/, const char* const* /*argv*/) {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(Utf8FromWide(wide[i]));
    }
    LocalFree(static_cast<HLOCAL>(wide));
    return arguments;
}

}  // namespace cartix
