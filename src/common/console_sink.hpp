#pragma once

#include <cstddef>

namespace cartix {

// The platform side of the console, implemented once per platform.

// Runs first of all: makes sure standard input, output and error are open (on the null device
// when they were closed), so that no file the program opens takes their place, and sets up
// the process so that a failed write is reported as a failure instead of killing it.
void PlatformStartProcess();
// The break (Ctrl-C) handler, and the handlers that put the terminal back when a signal ends
// the program while a key read has changed it.
void PlatformInitConsole();
// Writes all of the bytes to standard output; false when they could not all be written (a
// full disk, a reader that has closed the pipe). The rest is dropped then.
[[nodiscard]] bool PlatformWriteOut(const char* data, std::size_t size);
// Writes all of the bytes to standard error, as far as it can.
void PlatformWriteError(const char* data, std::size_t size);
// Switches the terminal on standard input to reading keys one at a time without echo, if it
// is a terminal and not switched already; PlatformRestoreConsole switches it back.
void PlatformQuietInput();
// Reads one key (0 to 255), or -1 when none can be read, or kKeyAfterContinue when the program
// was stopped and has gone on while it waited.
int PlatformReadKey();
void PlatformRestoreConsole();
bool PlatformStdoutIsTerminal();
bool PlatformUsesCp437();

}  // namespace cartix
