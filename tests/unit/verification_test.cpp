#include "verify/verification.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "copier/smart_card_header.hpp"
#include "dump_table_testing.hpp"
#include "image_builder.hpp"
#include "verify/verify_report.hpp"

namespace cartix {
namespace {

using fixtures::Bytes;
using fixtures::ImageBuilder;

Bytes Joined(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The images of the table the tests make, each known by its own title.
struct Fixture {
    Bytes good = ImageBuilder().Title("GOOD").FixChecksums().Build();
    Bytes bad = ImageBuilder().Title("BAD").FixChecksums().Build();
    Bytes copierListed = ImageBuilder().Title("COPIER").FixChecksums().Build();
    Bytes hidden = ImageBuilder(32768 - 512).Title("HIDDEN").FixChecksums().Build();
    Bytes unknown = ImageBuilder().Title("UNKNOWN").FixChecksums().Build();
    OwnedDumpTable table;

    Fixture() {
        const std::vector<ListedDump> listed = {
            testing::ListingOf(good, "Good"),
            testing::ListingOf(bad, "Bad", true),
            // A list of copier-form files.
            testing::ListingOf(ImageBuilder().Title("COPIER").FixChecksums().CopierHeader().Build(),
                               "Copier form"),
            testing::ListingOf(hidden, "Hidden"),
        };
        table = MakeDumpTable(listed, "test.dat");
    }
};

TEST(VerificationTest, FindsTheDumpByTheBytesThatMatch) {
    const Fixture f;
    const DumpTable table = f.table.View();
    Bytes overdump = Joined(f.good, f.good);
    Bytes zeroFilled = Joined(f.good, Bytes(32768, 0x00));
    // A bare-sized file that really holds a copier header before a ROM of odd length.
    const Bytes hiddenHeader = Joined(Bytes(512, 0x00), f.hidden);
    const struct {
        const char* what;
        Bytes file;
        bool headerPresent;
        const char* name;  // nullptr: not known
        FoundBy foundBy;
        Overdump overdump;
    } cases[] = {
        {"known", f.good, false, "Good", FoundBy::Rom, Overdump::None},
        {"bad dump", f.bad, false, "Bad", FoundBy::Rom, Overdump::None},
        {"not known", f.unknown, false, nullptr, FoundBy::Rom, Overdump::None},
        {"copier header left out", Joined(Bytes(512, 0x11), f.good), true, "Good", FoundBy::Rom,
         Overdump::None},
        {"overdump repeating", overdump, false, "Good", FoundBy::TrimmedRom, Overdump::Repeats},
        {"overdump of zeros", zeroFilled, false, "Good", FoundBy::TrimmedRom, Overdump::ZeroFill},
        {"overdump of ones", Joined(f.good, Bytes(8192, 0xFF)), false, "Good", FoundBy::TrimmedRom,
         Overdump::OnesFill},
        {"copier form listed, header kept",
         ImageBuilder().Title("COPIER").FixChecksums().CopierHeader().Build(), true, "Copier form",
         FoundBy::HeaderKept, Overdump::None},
        {"copier form listed, header added", f.copierListed, false, "Copier form",
         FoundBy::HeaderAdded, Overdump::None},
        {"copier header hidden", hiddenHeader, false, "Hidden", FoundBy::HeaderRemoved,
         Overdump::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Verification v = VerifyDump(c.file, c.headerPresent, table);
        EXPECT_EQ(v.overdump, c.overdump);
        if (c.name == nullptr) {
            EXPECT_EQ(v.found, nullptr);
            continue;
        }
        ASSERT_NE(v.found, nullptr);
        EXPECT_EQ(DumpName(table, *v.found), c.name);
        EXPECT_EQ(v.foundBy, c.foundBy);
    }
}

TEST(VerificationTest, HeaderState) {
    const Fixture f;
    const DumpTable none = f.table.View();
    const Bytes right = ImageBuilder().Title("RIGHT").FixChecksums().Build();
    Bytes wrongComplement = right;
    wrongComplement[0x14D] ^= 0x01;
    Bytes wrongSize = ImageBuilder().Title("SIZE").Set(0x148, 0x01).FixChecksums().Build();
    // More than the header says, and not a repeat: the size byte is wrong.
    Bytes longer = Joined(right, ImageBuilder().Title("OTHER").Build());
    const struct {
        const char* what;
        Bytes file;
        bool complementRight;
        bool checksumRight;
        bool headerRight;
    } cases[] = {
        {"right", right, true, true, true},
        {"complement", wrongComplement, false, false, false},
        {"size byte says 64 KB", wrongSize, true, true, false},
        {"longer than its size byte", longer, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Verification v = VerifyDump(c.file, false, none);
        EXPECT_EQ(v.storedComplement == v.complement, c.complementRight);
        EXPECT_EQ(v.storedChecksum == v.checksum, c.checksumRight);
        EXPECT_EQ(v.HeaderRight(c.file.size()), c.headerRight);
    }
    const Verification v = VerifyDump(wrongComplement, false, none);
    EXPECT_EQ(v.complement, fixtures::ReferenceComplement(right));
}

TEST(VerificationTest, RomSizeCodesAndTexts) {
    EXPECT_EQ(RomSizeOfCode(0x00), 32768u);
    EXPECT_EQ(RomSizeOfCode(0x08), 8u << 20);
    EXPECT_EQ(RomSizeOfCode(0x52), 72u * 16384);
    EXPECT_EQ(RomSizeOfCode(0x09), std::nullopt);
    EXPECT_EQ(RomSizeOfCode(0xFF), std::nullopt);
    EXPECT_EQ(SizeText(32768), "32KByte");
    EXPECT_EQ(SizeText(2 << 20), "2MByte");
    EXPECT_EQ(SizeText(1152 * 1024), "1152KByte");
    EXPECT_EQ(SizeText(33281), "33281 bytes");
    EXPECT_EQ(SizeText(1), "1 byte");
}

}  // namespace
}  // namespace cartix
