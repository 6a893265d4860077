// The version resource of cartix.exe, which Explorer shows under Properties > Details.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "common/wide_text.hpp"
#include "run_cartix_windows.hpp"

namespace cartix::fixtures {
namespace {

// A missing resource ends the test at the asserts, while the later string checks each report on
// their own.
TEST(VersionResourceTest, NamesTheProductItsVersionAndWhatItDoes) {
    const std::wstring program = ProgramPath(CARTIX_BINARY);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "cartix.exe has no version resource";
    // Later lookups return pointers into this buffer, so it must stay alive and unresized while
    // they are used.
    std::vector<char> info(size);
    ASSERT_NE(GetFileVersionInfoW(program.c_str(), 0, size, info.data()), 0);

    // Only the string table 040904B0 is searched, so strings stored under another table count as
    // missing.
    const auto text = [&info](const wchar_t* name) {
        const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) ==
                0 ||
            value == nullptr) {
            // Empty text makes a missing string fail its own comparison instead of being read
            // through null.
            return std::string();
        }
        return Utf8FromWide(value);
    };
    EXPECT_EQ(text(L"ProductName"), "CARTIX");
    EXPECT_EQ(text(L"ProductVersion"), CARTIX_VERSION);
    EXPECT_EQ(text(L"FileVersion"), CARTIX_VERSION);
    EXPECT_EQ(text(L"OriginalFilename"), "cartix.exe");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text(L"FileDescription").rfind("CARTIX - ", 0), 0u) << text(L"FileDescription");

    // The numeric version, which the file's properties sort by, says the same.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_NE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length), 0);
    // Each 32-bit half packs two 16-bit parts: 0x00010002 and 0x00030000 give "1.2.3". The fourth
    // part is not compared.
    const std::string numeric = std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwProductVersionLS));
    EXPECT_EQ(numeric, CARTIX_VERSION);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
}  // namespace cartix::fixtures
