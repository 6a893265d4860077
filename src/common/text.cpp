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

}  // namespace

bool HasControlBytes(std::string_view text) {
    for (const char c : text) {
        if (IsControlByte(c)) {
            return true;
        }
    }
    return false;
}

std::string ShowControlBytes(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        if (IsControlByte(c)) {
            // The caret form flips bit 6: 0x01 is ^A, 0x1B is ^[, 0x7F is ^?.
            shown += '^';
            shown += static_cast<char>(static_cast<unsigned char>(c) ^ 0x40);
        } else {
            shown += c;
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
