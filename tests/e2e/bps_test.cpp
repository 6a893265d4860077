#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bps_patch.hpp"
#include "full_disk.hpp"
#include "image_builder.hpp"
#include "patch_game.hpp"
#include "run_cartix.hpp"
#include "temp_dir.hpp"

namespace cartix::fixtures {
namespace {

const std::string kTooLarge = "\nError:  BPS patching is limited to files of at most 1 GB!\n";
const std::string kNotTheSource = "\nError:  Targetfile is not the file this patch was made for!\n";
constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;

// A file of distinct bytes that is no Game Boy image: A never looks for one.
Bytes Source(std::size_t size = 0x200) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(0x80 + i % 97);
    }
    return bytes;
}

// A patch for Source() that changes bytes in place, moves some and grows the file.
BpsPatch Rewrite() {
    return BpsPatch(Source())
        .SourceRead(0x134)
        .TargetRead(ToBytes("NEW"))
        .SourceRead(0x80)
        .SourceCopy(0x100, 0x40)
        .SourceCopy(-0x140, 0x10)
        .TargetCopy(0x100, 0x20)
        .TargetRead({0x00})
        .TargetCopy(0x107, 0x60);  // the zero byte just written, repeated
}

// The action number of a TargetCopy of `length` bytes, and its cursor move of 0.
Bytes LongRun(std::uint64_t length) {
    Bytes bytes = BpsActionNumber(3, length);
    bytes.push_back(0x80);  // the number 0
    return bytes;
}

class BpsTest : public ::testing::Test {
  protected:
    // Applies the patch, written as hack.bps, to game.gb holding `target`; returns game.gb then.
    Bytes PatchGame(const Bytes& patch, const Bytes& target) const {
        return ApplyPatchToGame(dir, "hack.bps", patch, target);
    }

    // Runs A with `patch` as `patchName` on game.gb holding `target`, and checks that it refuses
    // with `message`, every file unchanged.
    void ExpectRefusal(const Bytes& patch, const Bytes& target, const std::string& message,
                       const std::string& patchName = "hack.bps") const {
        ExpectPatchRefused(dir, patchName, patch, target, message);
    }

    TempDir dir;
};

TEST_F(BpsTest, PatchMakesExactlyItsTarget) {
    const Bytes image = ImageBuilder().Title("BPS").FixChecksums().Build();
    const Bytes copier = ImageBuilder().Title("COPIER").CopierHeader().Build();
    const struct {
        const char* name;
        Bytes source;
        BpsPatch patch;
    } cases[] = {
        {"rewritten, moved and grown", Source(), Rewrite()},
        {"the same length", Source(),
         BpsPatch(Source()).SourceRead(0x10).TargetRead({1, 2}).SourceRead(0x1EE)},
        {"shortened", Source(), BpsPatch(Source()).SourceCopy(0x100, 0x80)},
        {"cut to nothing", Source(), BpsPatch(Source())},
        {"made from an empty file", {}, BpsPatch().TargetRead(ToBytes("GB")).TargetCopy(0, 0x3FE)},
        {"with metadata", Source(),
         BpsPatch(Source()).Metadata("<patch name=\"x\"/>").SourceRead(0x1FF).TargetRead({0})},
        {"one byte over the whole image", image,
         BpsPatch(image).TargetRead({0xFF}).TargetCopy(0, 0x7FFF)},
        {"blocks in reverse order", Source(),
         BpsPatch(Source())
             .SourceCopy(0x180, 0x80)
             .SourceCopy(-0x100, 0x80)
             .SourceCopy(-0x100, 0x80)
             .SourceCopy(-0x100, 0x80)},
        // Positions count from the file's first byte, copier header included.
        {"a copier-form image at raw positions", copier,
         BpsPatch(copier).SourceRead(0x134).TargetRead(ToBytes("RAW")).SourceRead(0x80C9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PatchGame(c.patch.Build(), c.source), c.patch.Target());
    }
}

TEST_F(BpsTest, TargetStaysTheSameFile) {
    const Bytes patch = Rewrite().Build();
    dir.Write("hack.bps", patch);
    dir.Write("game.gb", Source());
    namespace fs = std::filesystem;
    fs::permissions(dir / "game.gb", fs::perms::owner_read | fs::perms::owner_write);
    const fs::perms rights = fs::status(dir / "game.gb").permissions();
    std::error_code failed;
    fs::create_hard_link(dir / "game.gb", dir / "link.gb", failed);
    EXPECT_TRUE(kOnWindows || !failed);
    const RunResult run = RunCartix(dir, {"A", "hack.bps", "game.gb"});
    EXPECT_EQ(run.out, BannerText() + "\nGAME.GB successfully patched!\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.Read("game.gb"), Rewrite().Target());
    EXPECT_EQ(fs::status(dir / "game.gb").permissions(), rights);
    if (!failed) {
        EXPECT_EQ(dir.Read("link.gb"), Rewrite().Target());
    }
}

TEST_F(BpsTest, TargetThatIsTheResultIsPatchedAlready) {
    ExpectRefusal(Rewrite().Build(), Rewrite().Target(),
                  "\nError:  Targetfile is patched already!\n");
    // A patch that changes nothing finds its source to be its result.
    ExpectRefusal(BpsPatch(Source()).SourceRead(0x200).Build(), Source(),
                  "\nError:  Targetfile is patched already!\n");
}

TEST_F(BpsTest, TargetThatIsNotTheSourceIsRefused) {
    Bytes oneByteOff = Source();
    oneByteOff[0x1FF] ^= 0x01;
    Bytes longer = Source();
    longer.push_back(0);
    const struct {
        const char* name;
        Bytes target;
    } cases[] = {
        {"one byte different", oneByteOff},
        {"one byte longer", longer},
        {"one byte shorter", Source(0x1FF)},
        {"empty", {}},
        // The target of another patch of the same length: checked by its CRC, not its length.
        {"the length of the result", Source(Rewrite().Target().size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefusal(Rewrite().Build(), c.target, kNotTheSource);
    }
}

// A patch whose own CRC or structure is wrong, a download cut short among them, or whose result
// would not be the target it names, is refused before the target is looked at.
TEST_F(BpsTest, PatchThatIsNotWholeIsRefused) {
    const Bytes patch = Rewrite().Build();
    Bytes changed = patch;
    changed[patch.size() / 3] ^= 0x40;
    const struct {
        const char* name;
        Bytes patch;
        Bytes target;
    } cases[] = {
        {"only the magic", ToBytes("BPS1"), Source()},
        {"cut in the header", CutTo(patch, 6), Source()},
        {"cut in the actions", CutTo(patch, patch.size() / 2), Source()},
        {"cut in the footer", CutTo(patch, patch.size() - 1), Source()},
        {"cut, and the target not the source", CutTo(patch, patch.size() - 1), {}},
        {"a byte changed", changed, Source()},
        {"a read past the source",
         BpsPatch(Source()).SourceRead(0x100).SourceCopy(0x100, 0x101).Build(), Source()},
        {"a result other than the target named", Rewrite().TargetCrc(0).Build(), Source()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefusal(c.patch, c.target, "\nError:  Hack.BPS is not a valid BPS file!\n",
                      "Hack.BPS");
    }
}

TEST_F(BpsTest, OnlyTheMagicMakesABpsPatch) {
    for (const char* start : {"BPS", "BPS2", "bps1"}) {
        SCOPED_TRACE(start);
        const Bytes patch = ToBytes(start + std::string(20, '\x80'));
        ExpectRefusal(patch, Source(), "\nError:  hack.bps is not a valid IPS file!\n");
    }
}

TEST_F(BpsTest, FilesOverOneGigabyteAreRefused) {
    // A whole target of any size is a few bytes of patch: one byte and a copy of it.
    const BpsPatch largeTarget =
        BpsPatch().TargetRead({0}).Raw(LongRun(kGigabyte)).TargetSize(kGigabyte + 1);
    ExpectRefusal(largeTarget.Build(), Source(), kTooLarge);
    ExpectRefusal(BpsPatch().SourceSize(kGigabyte + 1).TargetRead({1}).Build(), Source(),
                  kTooLarge);
    // At the bound the patch is taken, and this target is not its source.
    ExpectRefusal(BpsPatch()
                      .TargetRead({0})
                      .Raw(LongRun(kGigabyte - 1))
                      .SourceSize(kGigabyte)
                      .TargetSize(kGigabyte)
                      .Build(),
                  Source(), kNotTheSource);
    if (kOnWindows) {
        return;  // a file with a hole that large is no sparse file there
    }
    // The patch itself, refused by its length: a file with a hole, which takes no room.
    dir.Write("game.gb", Source());
    dir.Write("huge.bps", ToBytes("BPS1"));
    std::filesystem::resize_file(dir / "huge.bps", kGigabyte + 1);
    const RunResult run = RunCartix(dir, {"A", "huge.bps", "game.gb"});
    EXPECT_EQ(run.out, BannerText() + kTooLarge);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.Read("game.gb"), Source());
}

TEST_F(BpsTest, WriteThatFindsNoRoomLeavesTheTargetAsItWas) {
    if (const std::string why = WhyNoFullDisk(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // A result that grows the target past a file-size limit: the write finds no room.
    const BpsPatch grow =
        BpsPatch(Source()).SourceRead(0x200).TargetRead({1}).TargetCopy(0, 0x2000);
    dir.Write("hack.bps", grow.Build());
    dir.Write("game.gb", Source());
    const RunResult run =
        RunCartix(dir, {"A", "hack.bps", "game.gb"},
                  {.input = "", .dropPrivileges = false, .fileSizeLimit = 0x1000});
    EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
    EXPECT_EQ(run.status, 101);
    // The patch applies whole or not at all: the tail that found no room is cut off again.
    EXPECT_EQ(dir.Read("game.gb"), Source());
}

}  // namespace
}  // namespace cartix::fixtures
