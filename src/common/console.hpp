#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace cartix {

// The console is standard output. Text is buffered in the process and flushed at every line
// end, before every key read and when the program ends. While an I/O error is pending
// (PendingIoError), written text and line ends are dropped; cursor moves and key reads are not.

// Prepares the console once, before anything else: the standard descriptors, the character
// set, the signal handlers.
void InitConsole();

// Writes text at the cursor, with no line end. On a terminal the bytes it would take for
// control codes (0x01 to 0x1F, 0x7F) are shown in caret form, ^[ for ESC; into a file or a pipe
// the text goes byte for byte.
void WriteText(std::string_view text);

// Ends the current line.
void WriteLineEnd();

// Writes text, then a line end.
void WriteLine(std::string_view text);

// Moves the cursor to `column` (1-based) of the current line without erasing: a carriage
// return, followed by the characters that stand before that column, written again.
void MoveToColumn(int column);

// The four hex digits of `value` written at the cursor, then a move back to the cursor's column:
// a value rewritten in place.
void RewriteWordInPlace(std::uint16_t value);

// RewriteWordInPlace for each value in turn. The console receives exactly what those would give,
// built in bulk from a template of the rewrite, with the digits filled in, and handed out in
// large blocks: F rewrites its running sum after every byte it sums.
void RewriteWordsInPlace(std::span<const std::uint16_t> values);

// Waits for one key and returns its character code (0 to 255), without echo when standard
// input is a terminal. Returns -1 when no key can be read (end of input, a failed read). The
// terminal stays without echo until RestoreConsole, so that a question asked again shows no
// key typed in between.
int ReadKey();
// What ReadKey gives instead of a key when the program was stopped while it waited (Ctrl-Z)
// and has gone on: the terminal is in the question's mode again, but the screen may no longer
// show the question.
inline constexpr int kKeyAfterContinue = -2;

// Sends buffered console text to standard output.
void FlushConsole();

// Puts the terminal's settings back as they were, if a key read has changed them.
void RestoreConsole();

// True when some console output could not be written (a full disk, a closed pipe).
bool ConsoleWriteFailed();

// Writes text and a line end to standard error, unbuffered; a failure there goes unreported.
void WriteErrorLine(std::string_view text);

// True when standard output is a terminal (found on the first call).
bool ConsoleIsTerminal();

// True when the console's character set is code page 437.
bool ConsoleUsesCp437();

}  // namespace cartix
