/*
 * Checks dump look-up against two tables: the built-in one and a small one made while the test
 * runs. Hashes go into FindDump, which yields a row or null, and the row's name and list are then
 * read through the same table it was found in. Both tests also look up near misses, where one part
 * of the hashes differs from a listed row and nothing may be found.
 */
#include "verify/known_dumps.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dump_table_testing.hpp"
#include "image_builder.hpp"

namespace cartix {
namespace {

// Spreads the five SHA-1 words over twenty bytes, highest byte of each word first. For the Tetris
// row, byte 5 comes from word 1, 0x501af938, shifted right by 16, which leaves 0x1a in the low
// byte.
DumpHashes HashesOf(const Sha1Words& sha1, std::uint32_t crc32, std::uint64_t size) {
    DumpHashes hashes;
    for (std::size_t i = 0; i < hashes.sha1.size(); ++i) {
        hashes.sha1[i] = static_cast<std::uint8_t>(sha1[i / 4] >> (24 - 8 * (i % 4)));
    }
    hashes.crc32 = crc32;
    hashes.size = size;
    return hashes;
}

TEST(KnownDumpsTest, BuiltInTableIsSorted) {
    EXPECT_TRUE(IsSorted(BuiltInDumps()));
    // A lower bound, so rows can be added without touching the test while a table cut short still
    // fails.
    EXPECT_GT(BuiltInDumps().bySha1.size(), 3000u);
}

// Rows of both lists as the software lists give them, a bad dump among them. A CRC32 and size
// that match a row with another SHA-1 are a collision, not the dump.
TEST(KnownDumpsTest, BuiltInTableFindsListedRows) {
    const struct {
        Sha1Words sha1;
        std::uint32_t crc32;
        std::uint32_t size;
        const char* name;
        const char* list;
        bool badDump;
    } rows[] = {
        {{0x74591cc9, 0x501af938, 0x73f9a5d3, 0xeb12da12, 0xc0723bbc},
         0x46df91ad,
         0x8000,
         "Tetris (World, Rev 1)",
         "Game Boy",
         false},
        {{0xf04c2da5, 0x4ebe9167, 0x3a651989, 0x965ba2aa, 0x61d5d7bd},
         0x39dcd93a,
         0x20000,
         "Casper (prototype)",
         "Game Boy",
         true},
        {{0x49b163f7, 0xe57702bc, 0x939d642a, 0x18f591de, 0x55d92dae},
         0x8ad48636,
         0x200000,
         "Pok\xC3\xA9mon - Silver Version (Europe, Australia, USA)",
         "Game Boy Color",
         false},
    };
    const DumpTable& table = BuiltInDumps();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const KnownDump* found = FindDump(table, HashesOf(row.sha1, row.crc32, row.size));
        // Ends the test here on a miss, since the lines below dereference the row.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(DumpName(table, *found), row.name);
        EXPECT_EQ(DumpList(table, *found), row.list);
        EXPECT_EQ(found->badDump, row.badDump);

        Sha1Words other = row.sha1;
        // Flips the lowest bit of the last word, 0xc0723bbc to 0xc0723bbd for Tetris, and leaves
        // CRC32 and size as listed.
        other[4] ^= 1;
        EXPECT_EQ(FindDump(table, HashesOf(other, row.crc32, row.size)), nullptr);
    }
}

TEST(KnownDumpsTest, TableMadeAtRunTime) {
    const fixtures::Bytes first = fixtures::ImageBuilder().Title("FIRST").Build();
    const fixtures::Bytes second = fixtures::ImageBuilder().Title("SECOND").Build();
    const fixtures::Bytes third = fixtures::ImageBuilder().Title("THIRD").Build();
    const fixtures::Bytes unlisted = fixtures::ImageBuilder().Title("NONE").Build();
    std::vector<ListedDump> listed = {
        testing::ListingOf(second, "Second"),
        testing::ListingOf(first, "First (bad)", true),
        testing::ListingOf(third, "Third, by CRC32 alone"),
    };
    // The third row gives up its SHA-1 but the image's own hashes still carry one, so the look-up
    // has to fall back on CRC32 and size.
    listed[2].sha1 = {};
    const OwnedDumpTable owned = MakeDumpTable(listed, "test.dat");
    const DumpTable table = owned.View();
    EXPECT_TRUE(IsSorted(table));
    EXPECT_EQ(table.source, "test.dat");

    const struct {
        const char* what;
        const fixtures::Bytes& image;
        const char* name;  // nullptr: not found
        bool badDump;
    } cases[] = {
        {"by SHA-1", second, "Second", false},
        {"a bad dump", first, "First (bad)", true},
        {"by CRC32 and size", third, "Third, by CRC32 alone", false},
        {"not listed", unlisted, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KnownDump* found = FindDump(table, HashDump(c.image));
        if (c.name == nullptr) {
            EXPECT_EQ(found, nullptr);
            continue;
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(DumpName(table, *found), c.name);
        EXPECT_EQ(DumpList(table, *found), "");
        EXPECT_EQ(found->badDump, c.badDump);
    }
    // The same CRC32 at another size is another dump.
    DumpHashes resized = HashDump(third);
    // Tried on the third image because its row has only CRC32 and size to match by.
    resized.size += 1;
    EXPECT_EQ(FindDump(table, resized), nullptr);
}

}  // namespace
}  // namespace cartix
