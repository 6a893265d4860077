#pragma once

#include <cstddef>

namespace cartix {

// The platform side of the console, implemented once per platform.
void PlatformInitConsole();
void PlatformWriteOut(const char* data, std::size_t size);
int PlatformReadKey();
void PlatformRestoreConsole();
bool PlatformStdoutIsTerminal();
bool PlatformUsesCp437();

}  // namespace cartix
