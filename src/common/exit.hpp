#pragma once

#include <string_view>

#include "common/io_error.hpp"

namespace cartix {

// Exit statuses other than the error number of a fatal I/O error.
inline constexpr int kExitSuccess = 0;  // success, and every refusal or error message
inline constexpr int kExitBreak = 255;  // Ctrl-C, or no answer can be read at a question

// The one way the program ends: flushes the console, restores the terminal, exits.
[[noreturn]] void ExitProgram(int status);

// Writes a message (a refusal or an error) as one line and ends the program with status 0.
[[noreturn]] void EndWithMessage(std::string_view message);

// Writes the fatal I/O error line at the cursor and ends with `error` as the exit status.
[[noreturn]] void FatalIoError(IoError error);

// The last step of a command under deferred checking, after its files are closed: returns when
// no failure is pending, else writes an empty line and the I/O error message and ends.
void FinishWithIoCheck();

}  // namespace cartix
