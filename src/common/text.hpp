#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cartix {

// Turns the ASCII letters a to z into capitals; every other byte stays as it is.
void UpperCaseInPlace(std::string& text);

// True when the text holds what a terminal takes for a control code: a byte 0x01 to 0x1F or
// 0x7F, or the UTF-8 form of U+0080 to U+009F. NUL, which a terminal shows as nothing, is not
// counted.
bool HasControlBytes(std::string_view text);

// The text with each of those in caret form, as a terminal shows a typed control key: 0x1B as
// ^[, 0x07 as ^G, 0x7F as ^?, U+009B as M-^[. Every other byte stays as it is.
std::string ShowControlBytes(std::string_view text);

// How many bytes at the end of `text` begin a UTF-8 sequence that the text cuts off (0 to 3):
// what a writer that converts the text piece by piece keeps for the next piece.
std::size_t IncompleteUtf8Tail(std::string_view text);

}  // namespace cartix
