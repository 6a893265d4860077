/*
 * Runs tables of header bytes through LicenseeName and compares the names it returns. Old code
 * 0x33 selects the two-character new code, and the destination then has no effect. Other old codes
 * are looked up by themselves together with the destination, where only 0 and 1 have names. Each
 * path has its own fallback text, so a wrong fallback also shows that the wrong path was taken.
 */
#include "report/licensee.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace cartix {
namespace {

constexpr std::string_view kNewFallback = "Not yet listed";
// Differs from the new-code fallback in wording only, so the two are easily confused when adding a
// row: this one belongs to rows whose old code is not 0x33.
constexpr std::string_view kOldFallback = "Not yet in list";

// One call of LicenseeName and its result. The text in what serves only to label a failure.
struct LicenseeCase {
    const char* what;
    // The two new-code bytes are given raw, so they need not be printable: old-code rows mostly
    // leave them 0, and one edge row uses 0xFF for both.
    std::uint8_t newFirst;
    std::uint8_t newSecond;
    std::uint8_t destination;
    std::uint8_t oldCode;
    // Compared exactly, letter case included: old code 0x75 is "Storm" under destination 0 but
    // "STORM" under destination 1.
    std::string_view expected;
};

// Pairs of rows that differ in one input show what that input decides. Old code 0x05 gives
// "Zamuse" under destination 0 and the fallback under 1, while 0x5C does the reverse. The array
// size has to follow the number of rows: one row too many does not compile, but one too few leaves
// a zeroed case that is still run.
constexpr std::array<LicenseeCase, 26> kCases{{
    {"new 01, destination 0", '0', '1', 0x00, 0x33, "Nintendo"},
    {"new 01, destination 1", '0', '1', 0x01, 0x33, "Nintendo"},
    {"new 01, destination 0xFF", '0', '1', 0xFF, 0x33, "Nintendo"},
    {"new 00", '0', '0', 0x00, 0x33, kNewFallback},
    {"new a4 lower case", 'a', '4', 0x00, 0x33, kNewFallback},
    {"new A4", 'A', '4', 0x00, 0x33, "Konami"},
    {"old 01, destination 0", 0, 0, 0x00, 0x01, "Nintendo"},
    {"old 01, destination 1", 0, 0, 0x01, 0x01, "Nintendo"},
    {"old 01, destination 2", 0, 0, 0x02, 0x01, kOldFallback},
    {"old 05, destination 0", 0, 0, 0x00, 0x05, "Zamuse"},
    {"old 05, destination 1", 0, 0, 0x01, 0x05, kOldFallback},
    {"old 5C, destination 0", 0, 0, 0x00, 0x5C, kOldFallback},
    {"old 5C, destination 1", 0, 0, 0x01, 0x5C, "Taxan"},
    {"old 75, destination 0", 0, 0, 0x00, 0x75, "Storm"},
    {"old 75, destination 1", 0, 0, 0x01, 0x75, "STORM"},
    {"old B1, destination 0", 0, 0, 0x00, 0xB1, "ASCII Corp."},
    {"old B1, destination 1", 0, 0, 0x01, 0xB1, "ASCII"},
    {"old BF, destination 0", 0, 0, 0x00, 0xBF, "Sammy"},
    {"old BF, destination 1", 0, 0, 0x01, 0xBF, "Sammy Corp."},
    {"old 00, destination 0", 0, 0, 0x00, 0x00, kOldFallback},
    {"old 00, destination 1", 0, 0, 0x01, 0x00, kOldFallback},
    {"old 00, destination 0xFF", 0, 0, 0xFF, 0x00, kOldFallback},
    {"old FF, destination 0", 0, 0, 0x00, 0xFF, "Hudson Soft"},
    {"old code ignores new bytes", '0', '1', 0x00, 0x05, "Zamuse"},
    {"new path ignores destination", 'A', '4', 0x07, 0x33, "Konami"},
    {"old 33 under destination 1 uses new path", '6', '7', 0x01, 0x33, "Ocean"},
}};

TEST(LicenseeNameTest, KnownCases) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // For example '0', '1', 0x00, 0x05 has to give "Zamuse": the old code is not 0x33, so the
        // new bytes, which would name Nintendo, are passed over.
        EXPECT_EQ(LicenseeName(c.newFirst, c.newSecond, c.destination, c.oldCode), c.expected);
    }
}

// The new-code names of the cartridge header standard, added to the nine long-known entries: a
// sample across the table, the codes next to them and the ones that must stay on the fallback.
constexpr std::array<LicenseeCase, 18> kExtendedNewCases{{
    {"new 69", '6', '9', 0x00, 0x33, "EA (Electronic Arts)"},
    {"new 78", '7', '8', 0x00, 0x33, "THQ"},
    {"new 9H", '9', 'H', 0x00, 0x33, "Bottom Up"},
    {"new 9h lower case", '9', 'h', 0x00, 0x33, kNewFallback},
    {"new 08", '0', '8', 0x00, 0x33, "Capcom"},
    {"new 13", '1', '3', 0x00, 0x33, "EA (Electronic Arts)"},
    {"new 33", '3', '3', 0x00, 0x33, "Ocean/Acclaim"},
    {"new 38", '3', '8', 0x00, 0x33, "Hudson Soft"},
    {"new 39 keeps its long-known name", '3', '9', 0x00, 0x33, "Telstar"},
    {"new 5D keeps its long-known name", '5', 'D', 0x00, 0x33, "Williams"},
    {"new 96", '9', '6', 0x00, 0x33, "Yonezawa/S'Pal"},
    {"new BL", 'B', 'L', 0x00, 0x33, "MTO"},
    {"new bl lower case", 'b', 'l', 0x00, 0x33, kNewFallback},
    {"new DK, destination 1", 'D', 'K', 0x01, 0x33, "Kodansha"},
    {"new 36 between two entries", '3', '6', 0x00, 0x33, kNewFallback},
    {"new 9I after the last digit code", '9', 'I', 0x00, 0x33, kNewFallback},
    {"new 69 under another old code", '6', '9', 0x00, 0x34, kOldFallback},
    {"new code with a blank", ' ', '1', 0x00, 0x33, kNewFallback},
}};

// The misses matter as much as the names. '3', '6' lies between listed codes and must not yield a
// neighbour's name, and '9', 'h' must not be folded to the listed '9', 'H'.
TEST(LicenseeNameTest, ExtendedNewCodes) {
    for (const auto& c : kExtendedNewCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LicenseeName(c.newFirst, c.newSecond, c.destination, c.oldCode), c.expected);
    }
}

// The look-up at the ends of each table and just past them, where a search that is off by one
// or stops short shows: the first and last entries, the codes either side of them, the last
// entry under destination 0 and the first under 1, and destinations above 1, which list nothing.
constexpr std::array<LicenseeCase, 17> kEdgeCases{{
    {"new 01, the first", '0', '1', 0x00, 0x33, "Nintendo"},
    {"new 00, before the first", '0', '0', 0x00, 0x33, kNewFallback},
    {"new DK, the last", 'D', 'K', 0x00, 0x33, "Kodansha"},
    {"new DL, after the last", 'D', 'L', 0x00, 0x33, kNewFallback},
    {"new FF FF", 0xFF, 0xFF, 0x00, 0x33, kNewFallback},
    {"old 01, the first", 0, 0, 0x00, 0x01, "Nintendo"},
    {"old 02, after the first", 0, 0, 0x00, 0x02, kOldFallback},
    {"old FF, the last under destination 0", 0, 0, 0x00, 0xFF, "Hudson Soft"},
    {"old F9, before it", 0, 0, 0x00, 0xF9, kOldFallback},
    {"old 01, the first under destination 1", 0, 0, 0x01, 0x01, "Nintendo"},
    {"old 00, before it", 0, 0, 0x01, 0x00, kOldFallback},
    {"old EB, the last", 0, 0, 0x01, 0xEB, "Atlus"},
    {"old EC, after the last", 0, 0, 0x01, 0xEC, kOldFallback},
    {"old FF under destination 1", 0, 0, 0x01, 0xFF, kOldFallback},
    {"old 01, destination 2", 0, 0, 0x02, 0x01, kOldFallback},
    {"old EB, destination 0x81", 0, 0, 0x81, 0xEB, kOldFallback},
    {"old FF, destination 0xFF", 0, 0, 0xFF, 0xFF, kOldFallback},
}};

// Destination 0x81 has its lowest bit set, so a look-up that tested only that bit would answer
// "Atlus" for old code 0xEB instead of the fallback.
TEST(LicenseeNameTest, TheEndsOfEachTable) {
    for (const auto& c : kEdgeCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LicenseeName(c.newFirst, c.newSecond, c.destination, c.oldCode), c.expected);
    }
}

}  // namespace
}  // namespace cartix
