#pragma once

#include <cstddef>
#include <new>
#include <string_view>
#include <vector>

#include "common/io_error.hpp"

namespace cartix {

// Exit statuses. A fatal I/O error of F and the I/O error trailer end with the error number
// itself (2 to 6, 31, 100, 101, 103), so a script can tell a refusal from a failed file step.
inline constexpr int kExitSuccess = 0;       // success, the usage text
inline constexpr int kExitRefusal = 1;       // every "Error:  ..." refusal
inline constexpr int kExitLeftCorrupt = 10;  // C or F: a corrupt checksum, answered N
// V's verdicts other than a known good dump (0).
inline constexpr int kExitNotKnown = 20;        // in no list, and its header is right
inline constexpr int kExitKnownBadDump = 21;    // listed, but marked as a bad dump
inline constexpr int kExitHeaderWrong = 22;     // in no list, and its header is wrong
inline constexpr int kExitHoldsKnownDump = 23;  // a known dump once trimmed or its copier
                                                // header is added, removed or kept
inline constexpr int kExitBreak = 255;          // Ctrl-C, or no answer can be read at a question

// The latest failure under deferred checking; 0 when none is pending. While it is not 0, text
// output (console and text files) is suppressed.
extern IoError PendingIoError;

// Returns PendingIoError and resets it to 0.
IoError TakeIoError();

// Resets PendingIoError as TakeIoError does, and returns the first failure recorded since the
// last take: the cause, where the later ones are often only its consequences (a step on a file
// whose opening failed gives kFileNotOpen).
IoError TakeFirstIoError();

// Deferred checking: records a failure in PendingIoError. Returns true when `error` is 0.
bool Defer(IoError error);

// Immediate checking: ends the program with a fatal I/O error when `error` is not 0.
void Must(IoError error);

// The one way the program ends: flushes the console, restores the terminal, exits. When some
// console output could not be written and `status` is 0, it writes one line to standard error
// and ends with kShortWrite instead.
[[noreturn]] void ExitProgram(int status);

// Writes a refusal as one line and ends the program with kExitRefusal.
[[noreturn]] void EndWithMessage(std::string_view message);

// The same after an empty line: ends the line at the cursor first, as most refusals do.
[[noreturn]] void EndWithMessageAfterEmptyLine(std::string_view message);

// Ends the program because memory could not be had: an empty line, the "not enough memory"
// refusal, kExitRefusal. A command takes its buffers before it creates or opens a file for
// writing, so that nothing has changed when it ends so.
[[noreturn]] void EndForWantOfMemory();

// A buffer of `size` elements, zeroed, taken from the heap; ends the program with the "not
// enough memory" refusal when it cannot be had.
template <typename T>
std::vector<T> TakeBuffer(std::size_t size) {
    try {
        return std::vector<T>(size);
    } catch (const std::bad_alloc&) {
        EndForWantOfMemory();
    }
}

// Writes the fatal I/O error line at the cursor and ends with `error` as the exit status.
[[noreturn]] void FatalIoError(IoError error);

// The last step of a command under deferred checking, after its files are closed: returns when
// no failure is pending, else writes an empty line and the I/O error message and ends with the
// number of the first failure since the last check as the exit status.
void FinishWithIoCheck();

}  // namespace cartix
