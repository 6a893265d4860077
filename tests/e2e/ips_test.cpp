#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "full_disk.hpp"
#include "image_builder.hpp"
#include "ips_model.hpp"
#include "ips_patch.hpp"
#include "patch_game.hpp"
#include "run_cartix.hpp"

namespace cartix::fixtures {
namespace {

// A target of distinct bytes, so that every changed or moved byte shows.
Bytes Target(std::size_t size = 0x200) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(0x80 + i % 97);
    }
    return bytes;
}

Bytes Concat(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class IpsTest : public ::testing::Test {
  protected:
    // Applies the patch, written as patch.ips, to game.gb holding `target`; returns game.gb then.
    Bytes PatchGame(const Bytes& patch, const Bytes& target) const {
        return ApplyPatchToGame(dir, "patch.ips", patch, target);
    }

    TempDir dir;
};

TEST_F(IpsTest, PatchesThatChangeNothing) {
    for (const Bytes& patch : {IpsPatch().Build(), IpsPatch().End().Build()}) {
        SCOPED_TRACE(patch.size());
        EXPECT_EQ(PatchGame(patch, Target()), Target());
    }
}

TEST_F(IpsTest, RecordsChangeExactlyTheirBytes) {
    Bytes atHeader = Target();
    atHeader[0x134] = 'A';
    atHeader[0x135] = 'B';
    atHeader[0x136] = 'C';
    EXPECT_EQ(PatchGame(IpsPatch().Record(0x134, ToBytes("ABC")).End().Build(), Target()),
              atHeader);

    Bytes run = Target();
    std::fill(run.begin() + 0x10, run.begin() + 0x14, 0xFF);
    EXPECT_EQ(PatchGame(IpsPatch().Run(0x10, 4, 0xFF).End().Build(), Target()), run);

    // The empty run consumes its value byte, so the record after it is read whole.
    Bytes afterEmptyRun = Target();
    afterEmptyRun[0x20] = 'Z';
    EXPECT_EQ(PatchGame(IpsPatch().Run(0x10, 0, 0xFF).Record(0x20, {'Z'}).End().Build(), Target()),
              afterEmptyRun);

    // Without an end marker the last whole record still counts.
    Bytes noMarker = Target();
    noMarker[0x1FF] = 0;
    noMarker[0] = 0x55;
    EXPECT_EQ(PatchGame(IpsPatch().Record(0x1FF, {0}).Run(0, 1, 0x55).Build(), Target()), noMarker);
}

TEST_F(IpsTest, RecordPastTheEndGrowsTheTargetWithZeros) {
    const Bytes grown =
        Concat(Concat(Target(), Bytes(0x100, 0)), {1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    EXPECT_EQ(
        PatchGame(IpsPatch().Record(0x300, {1, 2, 3}).Run(0x303, 5, 0xEE).End().Build(), Target()),
        grown);
}

TEST_F(IpsTest, NewLengthShortensOrLengthensAndEndsThePatch) {
    // The record after the new length must not be applied.
    const Bytes patch =
        IpsPatch().Record(0x10, {7}).End().NewLength(0x8000).Record(0x20, {9}).Build();
    Bytes longer = Target(0x4000);
    longer[0x10] = 7;
    longer.resize(0x8000, 0);
    EXPECT_EQ(PatchGame(patch, Target(0x4000)), longer);

    Bytes shorter = Target(0x10000);
    shorter[0x10] = 7;
    shorter.resize(0x8000);
    EXPECT_EQ(PatchGame(patch, Target(0x10000)), shorter);
}

TEST_F(IpsTest, SuccessLineNamesTheTargetInCapitals) {
    // A name byte above 0x7F stays as it is: a raw byte on POSIX; on Windows, where names are
    // Unicode text, the bytes of a letter in UTF-8, which the program takes its arguments in.
    const std::string letter = kOnWindows ? "\xC3\xA9" : "\xE9";
    dir.MakeDirectory("roms");
    dir.Write("fix.ips", IpsPatch().Record(0, {'X'}).Build());
    dir.Write("roms/My_Game-" + letter + ".gbc", Target());
    const RunResult run = RunCartix(dir, {"a", "fix.ips", "roms/My_Game-" + letter + ".gbc"});
    EXPECT_EQ(run.out, BannerText() + "\nROMS/MY_GAME-" + letter + ".GBC successfully patched!\n");
    EXPECT_EQ(run.status, 0);
    Bytes expected = Target();
    expected[0] = 'X';
    EXPECT_EQ(dir.Read("roms/My_Game-" + letter + ".gbc"), expected);
}

TEST_F(IpsTest, CopierFormTargetIsPatchedAtRawPositions) {
    const Bytes image = ImageBuilder().Title("COPIER").CopierHeader().Build();
    Bytes expected = image;
    expected[0x134] = 'R';
    expected[0x135] = 'A';
    expected[0x136] = 'W';
    EXPECT_EQ(PatchGame(IpsPatch().Record(0x134, ToBytes("RAW")).End().Build(), image), expected);
}

TEST_F(IpsTest, MissingFilesAreRefusedInOrder) {
    dir.Write("patch.ips", IpsPatch().Record(0, {1}).Build());
    dir.Write("game.gb", Target());
    dir.MakeDirectory("folder");
    const std::string ipsNotFound = "\nError:  IPS file not found!\n";
    const std::string targetNotFound = "\nError:  Targetfile not found!\n";
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"A"}, ipsNotFound},
        {{"A", "missing.ips", "missing.gb"}, ipsNotFound},
        {{"A", "missing.ips", "game.gb"}, ipsNotFound},
        {{"A", "folder", "game.gb"}, ipsNotFound},
        {{"A", "patch.ips"}, targetNotFound},
        {{"A", "patch.ips", ""}, targetNotFound},
        {{"A", "patch.ips", "missing.gb"}, targetNotFound},
        {{"A", "patch.ips", "folder"}, targetNotFound},
        {{"A", "patch.ips", "nodir/game.gb"}, targetNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const RunResult run = RunCartix(dir, c.args);
        EXPECT_EQ(run.out, BannerText() + c.message);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(dir.Read("game.gb"), Target());
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"folder", "game.gb", "patch.ips"}));
    }
}

TEST_F(IpsTest, FileWithoutTheMagicIsNotAnIpsFile) {
    dir.Write("game.gb", Target());
    Bytes lowerCase = IpsPatch().Record(0, {'X'}).End().Build();
    std::copy_n("patch", 5, lowerCase.begin());
    const struct {
        const char* name;
        Bytes contents;
    } cases[] = {
        {"lower.ips", lowerCase},
        {"Short.IPS", ToBytes("PATC")},
        {"empty", {}},
        {"EOF.ips", ToBytes("EOF")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write(c.name, c.contents);
        const RunResult run = RunCartix(dir, {"A", c.name, "game.gb"});
        EXPECT_EQ(run.out, BannerText() + "\nError:  " + c.name + " is not a valid IPS file!\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(dir.Read("game.gb"), Target());
    }
}

// A patch that ends inside a record or inside the new length is found out before the target is
// opened for writing: nothing of it is applied, not even the whole records before the cut.
TEST_F(IpsTest, CutOffPatchIsRefusedAndChangesNothing) {
    const IpsPatch whole = IpsPatch().Record(0x10, {1, 2}).Run(0x20, 3, 0x33);
    const struct {
        const char* name;
        Bytes patch;
    } cases[] = {
        {"in the offset", IpsPatch(whole).Raw({0x00, 0x00}).Build()},
        {"in the end marker", IpsPatch(whole).Raw({'E', 'O'}).Build()},
        {"in the size", IpsPatch(whole).Raw({0x00, 0x00, 0x40, 0x00}).Build()},
        {"in the data", IpsPatch(whole).Raw({0x00, 0x00, 0x40, 0x00, 0x04, 0xA1, 0xA2}).Build()},
        {"in the run length", IpsPatch(whole).Raw({0x00, 0x00, 0x40, 0x00, 0x00, 0x00}).Build()},
        {"before the run value",
         IpsPatch(whole).Raw({0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x04}).Build()},
        {"in the new length", IpsPatch(whole).End().Raw({0x00, 0x80}).Build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("patch.ips", c.patch);
        dir.Write("game.gb", Target());
        const RunResult run = RunCartix(dir, {"A", "patch.ips", "game.gb"});
        EXPECT_EQ(run.out, BannerText() + "\nError:  patch.ips is not a valid IPS file!\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(dir.Read("game.gb"), Target());
        EXPECT_EQ(dir.Read("patch.ips"), c.patch);
    }
}

TEST_F(IpsTest, FullDiskReportsTheFailure) {
    if (const std::string why = WhyNoFullDisk(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // /dev/full is a character device and so no target: a file-size limit stands in for the
    // full disk. A write past it finds no room (101), and so does a lengthening past it.
    for (const Bytes& patch : {IpsPatch().Record(0x10, {1}).Record(0x2000, {1}).Build(),
                               IpsPatch().Record(0x10, {1}).End().NewLength(0x8000).Build()}) {
        SCOPED_TRACE(patch.size());
        dir.Write("patch.ips", patch);
        dir.Write("game.gb", Target());
        const RunResult run =
            RunCartix(dir, {"A", "patch.ips", "game.gb"},
                      {.input = "", .dropPrivileges = false, .fileSizeLimit = 0x1000});
        EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
        EXPECT_EQ(run.status, 101);
    }
}

// One record of a patch: its offset and the bytes it writes.
struct Record {
    std::uint32_t offset;
    Bytes bytes;
};

// Writes that fail at a file-size limit, wherever they fall, among records in and past the
// target, in order and out of it, before a cut and without one: the patch applies whole or not
// at all, so the target is left as it was, with the failure's number. A target longer than the
// limit is patched all the same when the bytes that change lie below it.
TEST_F(IpsTest, WritesPastAFileSizeLimitLeaveTheTargetAsItWas) {
    if (const std::string why = WhyNoFullDisk(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const Bytes big(0x2000, 0x5A);
    const struct {
        const char* name;
        std::size_t targetSize;
        std::vector<Record> records;
        std::optional<std::uint32_t> newLength;
        std::size_t limit;
        int status;
    } cases[] = {
        {"gap past the limit", 0, {{0, {0xAA}}, {0xBB8, {0xBB}}}, {}, 2048, 101},
        {"write then cut", 0, {{0, {0xAA}}, {0xBB8, {0xBB}}}, 0, 2048, 0},
        {"limit inside the target",
         0x4000,
         {{0x3000, {1, 2}}, {0x10, {3}}, {0xFFE, {4, 5, 6, 7}}, {0x2000, {8}}, {0x800, {9}}},
         {},
         0x1000,
         101},
        {"growth past the limit",
         0x2000,
         {{0x100, {1}}, {0x3000, {2}}, {0x50, {3}}},
         {},
         0x2800,
         101},
        {"large record across the limit", 0, {{0x1800, big}}, {}, 0x2000, 101},
        {"lengthening past the limit", 0x200, {{0x10, {1}}}, 0x8000, 0x1000, 101},
        {"below the limit of a longer target",
         0x4000,
         {{0x10, {1}}, {0xF00, {2, 3}}},
         {},
         0x1000,
         0},
        {"the same length given", 0x4000, {{0x10, {1}}}, 0x4000, 0x1000, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IpsPatch patch;
        for (const Record& record : c.records) {
            patch.Record(record.offset, record.bytes);
        }
        if (c.newLength) {
            patch.End().NewLength(*c.newLength);
        }
        const Bytes patched = ApplyIpsModel(patch.Build(), Target(c.targetSize)).value();
        dir.Write("patch.ips", patch.Build());
        dir.Write("game.gb", Target(c.targetSize));
        const RunResult run =
            RunCartix(dir, {"A", "patch.ips", "game.gb"},
                      {.input = "", .dropPrivileges = false, .fileSizeLimit = c.limit});
        EXPECT_EQ(run.out, BannerText() + (c.status == 0 ? "\nGAME.GB successfully patched!\n"
                                                         : kIoErrorTrailer));
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(dir.Read("game.gb"), c.status == 0 ? patched : Target(c.targetSize));
    }
}

// The pages that the records write are held in memory, taken before the target is opened: a
// patch that cannot have them changes nothing.
TEST_F(IpsTest, MemoryThatCannotBeHadRefusesBeforeTheTargetIsOpened) {
    IpsPatch patch;
    for (std::uint32_t offset = 3 * 1024 * 1024 - 100; offset > 65536 + 77; offset -= 65536 + 77) {
        patch.Record(offset, {static_cast<std::uint8_t>(offset >> 16), 0x33});
    }
    const Bytes target = Target(3 * 1024 * 1024);
    dir.Write("patch.ips", patch.Build());
    dir.Write("game.gb", target);
    // The pages: 46 of them, 188,416 bytes.
    const RunResult refused =
        RunCartixWithFaults(dir, "memory@100000", {"A", "patch.ips", "game.gb"});
    EXPECT_EQ(refused.out, BannerText() + "\nError:  Not enough memory!\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(dir.Read("game.gb"), target);
}

// A patch file larger than 32 MB is refused before the target is opened; at the bound it is
// read (this one, a file with a hole, is then cut off inside a record).
TEST_F(IpsTest, PatchFilesOver32MegabytesAreRefused) {
    if (kOnWindows) {
        return;  // a file with a hole that large is no sparse file there
    }
    dir.Write("game.gb", Target());
    const struct {
        std::uint64_t size;
        std::string out;
    } cases[] = {
        {(std::uint64_t{32} << 20) + 1,
         "\nError:  IPS patching is limited to patch files of at most 32 MB!\n"},
        {std::uint64_t{32} << 20, "\nError:  huge.ips is not a valid IPS file!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        dir.Write("huge.ips", ToBytes("PATCH"));
        std::filesystem::resize_file(dir / "huge.ips", c.size);
        const RunResult run = RunCartix(dir, {"A", "huge.ips", "game.gb"});
        EXPECT_EQ(run.out, BannerText() + c.out);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(dir.Read("game.gb"), Target());
    }
}

}  // namespace
}  // namespace cartix::fixtures
