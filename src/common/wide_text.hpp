#pragma once

#include <string>

namespace cartix {

// UTF-8 to and from the UTF-16 of the Windows calls. Used by the Windows platform files only;
// a sequence that is not valid becomes U+FFFD.
std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const wchar_t* text);

}  // namespace cartix
