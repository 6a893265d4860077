// A applies a UPS patch as it applies a BPS patch: the patch checked whole first, then the
// target as the patch's input, and the result written whole or not at all.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "bps_patch.hpp"
#include "image_builder.hpp"
#include "patch_game.hpp"
#include "run_cartix.hpp"
#include "temp_dir.hpp"
#include "ups_patch.hpp"

namespace cartix::fixtures {
namespace {

const std::string kTooLarge = "\nError:  UPS patching is limited to files of at most 1 GB!\n";
const std::string kNotTheSource = "\nError:  Targetfile is not the file this patch was made for!\n";
const std::string kPatchedAlready = "\nError:  Targetfile is patched already!\n";
constexpr std::uint64_t kGigabyte = std::uint64_t{1} << 30;

// A file of distinct bytes that is no Game Boy image: A never looks for one.
Bytes Source(std::size_t size = 0x200) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(0x80 + i % 97);
    }
    return bytes;
}

// The source with bytes changed in two places and a tail added.
Bytes Changed() {
    Bytes bytes = Source();
    bytes[0x10] = 1;
    bytes[0x11] = 2;
    bytes[0x1FF] = 0;
    bytes.insert(bytes.end(), {9, 8, 7});
    return bytes;
}

class UpsTest : public ::testing::Test {
  protected:
    // Runs A with `patch` as `patchName` on game.gb holding `target`, and checks that it refuses
    // with `message`, every file unchanged.
    void ExpectRefusal(const Bytes& patch, const Bytes& target, const std::string& message,
                       const std::string& patchName = "hack.ups") const {
        ExpectPatchRefused(dir, patchName, patch, target, message);
    }

    TempDir dir;
};

TEST_F(UpsTest, PatchMakesExactlyItsOutput) {
    const Bytes image = ImageBuilder().Title("UPS").FixChecksums().Build();
    const struct {
        const char* name;
        Bytes input;
        Bytes output;
    } cases[] = {
        {"changed and grown", Source(), Changed()},
        {"the same length", Source(), CutTo(Changed(), 0x200)},
        {"shortened", Changed(), Source(0x100)},
        {"cut to nothing", Source(), {}},
        {"made from an empty file", {}, Source()},
        {"a title in an image", image, ImageBuilder().Title("UPS 2").FixChecksums().Build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApplyPatchToGame(dir, "hack.ups", UpsPatch(c.input, c.output).Build(), c.input),
                  c.output);
    }
}

// The patch's output is patched already, though a UPS patch could turn it back into its input:
// A applies forward only.
TEST_F(UpsTest, TargetThatIsTheOutputIsPatchedAlready) {
    ExpectRefusal(UpsPatch(Source(), Changed()).Build(), Changed(), kPatchedAlready);
    ExpectRefusal(UpsPatch(Source(), Source()).Build(), Source(), kPatchedAlready);
}

TEST_F(UpsTest, TargetThatIsNotTheInputIsRefused) {
    Bytes oneByteOff = Source();
    oneByteOff[0x100] ^= 0x01;
    const struct {
        const char* name;
        Bytes target;
    } cases[] = {
        {"one byte different", oneByteOff},
        {"one byte shorter", Source(0x1FF)},
        {"empty", {}},
        {"the length of the output", Source(Changed().size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefusal(UpsPatch(Source(), Changed()).Build(), c.target, kNotTheSource);
    }
}

// A patch whose own CRC or structure is wrong, or whose output would not be the one it names,
// is refused before the target is looked at.
TEST_F(UpsTest, PatchThatIsNotWholeIsRefused) {
    const Bytes patch = UpsPatch(Source(), Changed()).Build();
    Bytes changed = patch;
    changed[6] ^= 0x40;
    Bytes pastBoth = BpsNumber(0x200);  // a skip to the end of both files, then a change there
    pastBoth.insert(pastBoth.end(), {1, 0});
    const struct {
        const char* name;
        Bytes patch;
        Bytes target;
    } cases[] = {
        {"only the magic", ToBytes("UPS1"), Source()},
        {"cut in the records", CutTo(patch, patch.size() / 2), Source()},
        {"cut in the footer", CutTo(patch, patch.size() - 1), Source()},
        {"cut, and the target not the input", CutTo(patch, patch.size() - 1), {}},
        {"a byte changed", changed, Source()},
        {"a record without its zero", UpsPatch(Source(), Changed()).Records({0x80, 1}).Build(),
         Source()},
        {"a record past both sizes", UpsPatch(Source(), Source()).Records(pastBoth).Build(),
         Source()},
        {"an output other than the one named", UpsPatch(Source(), Changed()).OutputCrc(0).Build(),
         Source()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefusal(c.patch, c.target, "\nError:  Hack.UPS is not a valid UPS file!\n",
                      "Hack.UPS");
    }
    for (const char* start : {"UPS", "UPS2", "ups1"}) {
        SCOPED_TRACE(start);
        ExpectRefusal(ToBytes(start + std::string(20, '\x80')), Source(),
                      "\nError:  hack.ups is not a valid IPS file!\n");
    }
}

TEST_F(UpsTest, FilesOverOneGigabyteAreRefused) {
    ExpectRefusal(UpsPatch(Source(), Source()).OutputSize(kGigabyte + 1).Records({}).Build(),
                  Source(), kTooLarge);
    ExpectRefusal(UpsPatch(Source(), Source()).InputSize(kGigabyte + 1).Records({}).Build(),
                  Source(), kTooLarge);
    // At the bound the patch is taken, and this target is not its input.
    ExpectRefusal(UpsPatch({}, {}).InputSize(kGigabyte).OutputSize(kGigabyte).Build(), Source(),
                  kNotTheSource);
    if (kOnWindows) {
        return;  // a file with a hole that large is no sparse file there
    }
    // The patch itself, refused by its length: a file with a hole, which takes no room.
    dir.Write("game.gb", Source());
    dir.Write("huge.ups", ToBytes("UPS1"));
    std::filesystem::resize_file(dir / "huge.ups", kGigabyte + 1);
    const RunResult run = RunCartix(dir, {"A", "huge.ups", "game.gb"});
    EXPECT_EQ(run.out, BannerText() + kTooLarge);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.Read("game.gb"), Source());
}

}  // namespace
}  // namespace cartix::fixtures
