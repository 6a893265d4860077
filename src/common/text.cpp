#include "common/text.hpp"

namespace cartix {

void UpperCaseInPlace(std::string& text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 0x20);
        }
    }
}

namespace {

bool IsControlByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 0x01 && byte <= 0x1F) || byte == 0x7F;
}

// The UTF-8 form of a control code of the upper set, U+0080 to U+009F (0xC2 and 0x80 to 0x9F):
// a terminal that reads UTF-8 may take U+009B for the start of a command, as it takes ESC [.
// A lone byte of that range is a part of another character in a UTF-8 name, and stays.
bool IsUpperControlAt(std::string_view text, std::size_t at) {
    return at + 1 < text.size() && static_cast<unsigned char>(text[at]) == 0xC2 &&
           static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
           static_cast<unsigned char>(text[at + 1]) <= 0x9F;
}

void AppendCaretForm(std::string& shown, char c) {
    // The caret form flips bit 6: 0x01 is ^A, 0x1B is ^[, 0x7F is ^?.
    shown += '^';
    shown += static_cast<char>((static_cast<unsigned char>(c) & 0x7F) ^ 0x40);
}

}  // namespace

bool HasControlBytes(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (IsControlByte(text[at]) || IsUpperControlAt(text, at)) {
            return true;
        }
    }
    return false;
}

std::string ShowControlBytes(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (IsControlByte(text[at])) {
            AppendCaretForm(shown, text[at]);
        } else if (IsUpperControlAt(text, at)) {
            // With the meta prefix for the high bit: U+009B is M-^[.
            shown += "M-";
            AppendCaretForm(shown, text[++at]);
        } else {
            shown += text[at];
        }
    }
    return shown;
}

std::size_t IncompleteUtf8Tail(std::string_view text) {
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) != 0x80) {  // the lead byte (or ASCII) of the last sequence
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? back : 0;
        }
    }
    return 0;  // three continuation bytes: a whole four-byte sequence, or no valid one
}

}  // namespace cartix
