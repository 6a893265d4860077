// UTF-8 and UTF-16 conversions by the system's own converter.

#include "common/wide_text.hpp"

#include <windows.h>

#include <cwchar>

namespace cartix {

// The text goes in as UTF-8 and the result is UTF-16, each with its length known beforehand.
std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty()) {
        // The converter treats a length of zero as an error, so an empty text must not reach it.
        return {};
    }
    const int size = static_cast<int>(text.size());
    // With no buffer the call counts the UTF-16 units needed; a given size leaves no terminator in
    // the count.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string Utf8FromWide(const wchar_t* text) {
    const int size = static_cast<int>(std::wcslen(text));
    if (size == 0) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

}  // namespace cartix
