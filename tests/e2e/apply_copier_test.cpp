// A on a target in copier form: a BPS or UPS patch made for the bare ROM (as P makes it from a
// copier-form file) goes into the ROM part, and the header stays, with the block count of the
// new ROM's length; an IPS patch keeps the file's positions.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bps_patch.hpp"
#include "image_builder.hpp"
#include "ips_patch.hpp"
#include "patch_game.hpp"
#include "run_cartix.hpp"
#include "temp_dir.hpp"
#include "ups_patch.hpp"

namespace cartix::fixtures {
namespace {

const std::string kHeaderKept = "Smart Card header kept, the patch went into the bare ROM!\n";
const std::string kSuccess = "GAME.GB successfully patched!\n";

// A header of one byte over and over, as some copiers leave it, with `first` at byte 0.
Bytes Header(std::uint8_t fill, std::uint8_t first) {
    Bytes header(512, fill);
    header[0] = first;
    return header;
}

Bytes Join(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// A ROM of `size` bytes, the logo in place, with its title.
Bytes Rom(std::size_t size, const char* title) {
    return ImageBuilder(size).Pattern().Title(title).Rom();
}

class ApplyCopierTest : public ::testing::Test {
  protected:
    // Runs A with `patch` as `patchName` on game.gb holding `target`; checks the status and
    // the text, with `note` before the success line, and returns game.gb then.
    Bytes Apply(const std::string& patchName, const Bytes& patch, const Bytes& target,
                const std::string& note) const {
        dir.Write(patchName, patch);
        dir.Write("game.gb", target);
        const RunResult run = RunCartix(dir, {"A", patchName, "game.gb"});
        EXPECT_EQ(run.out, BannerText() + "\n" + note + kSuccess);
        EXPECT_EQ(run.status, 0);
        return dir.Read("game.gb");
    }

    void ExpectRefusal(const std::string& patchName, const Bytes& patch, const Bytes& target,
                       const std::string& message) const {
        ExpectPatchRefused(dir, patchName, patch, target, "\n" + message);
    }

    TempDir dir;
};

// A BPS patch of the bare ROM from P's kind: the changed ROM read whole from the patch.
Bytes BarePatch(const Bytes& rom, const Bytes& changed) {
    return BpsPatch(rom).TargetRead(changed).Build();
}

TEST_F(ApplyCopierTest, BpsAndUpsGoIntoTheRomPartAndKeepTheHeader) {
    const Bytes rom = Rom(0x8000, "GAME");
    const struct {
        const char* name;
        Bytes changed;
        std::uint8_t first;  // byte 0 of the header afterwards
    } cases[] = {
        {"the same length, the header as it was", Rom(0x8000, "HACK"), 0xAA},
        {"grown to 64 KB, 8 blocks", Rom(0x10000, "HACK"), 0x08},
        {"shrunk to 16 KB, 2 blocks", Rom(0x4000, "HACK"), 0x02},
        {"grown to 2 MB, 256 blocks in 8 bits", Rom(0x200000, "HACK"), 0x00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes target = Join(Header(0x55, 0xAA), rom);
        const Bytes expected = Join(Header(0x55, c.first), c.changed);
        EXPECT_EQ(Apply("hack.bps", BarePatch(rom, c.changed), target, kHeaderKept), expected);
        EXPECT_EQ(Apply("hack.ups", UpsPatch(rom, c.changed).Build(), target, kHeaderKept),
                  expected);
    }
}

TEST_F(ApplyCopierTest, RomPartThatIsTheResultIsPatchedAlready) {
    const Bytes rom = Rom(0x8000, "GAME");
    const Bytes changed = Rom(0x10000, "HACK");
    const Bytes target = Join(Header(0, 0x08), changed);
    const std::string message = "Error:  Targetfile is patched already!\n";
    ExpectRefusal("hack.bps", BarePatch(rom, changed), target, message);
    ExpectRefusal("hack.ups", UpsPatch(rom, changed).Build(), target, message);
}

TEST_F(ApplyCopierTest, RomPartThatIsNotTheSourceIsRefused) {
    const Bytes rom = Rom(0x8000, "GAME");
    const Bytes changed = Rom(0x8000, "HACK");
    const std::string message = "Error:  Targetfile is not the file this patch was made for!\n";
    const Bytes other = Join(Header(0, 4), Rom(0x8000, "OTHER"));
    ExpectRefusal("hack.bps", BarePatch(rom, changed), other, message);
    ExpectRefusal("hack.ups", UpsPatch(rom, changed).Build(), other, message);
    // The patch's source behind 512 bytes in a file of an odd length, but no ROM there by its
    // logo: such a file is taken whole, as P takes it.
    const Bytes plain(0x8000, 0x11);
    ExpectRefusal("hack.bps", BarePatch(plain, changed), Join(Header(0, 4), plain), message);
}

TEST_F(ApplyCopierTest, IpsKeepsTheFilesPositions) {
    const Bytes target = ImageBuilder().Pattern().CopierHeader().Build();
    Bytes expected = target;
    expected[0x134] = 'I';
    expected[0x135] = 'P';
    EXPECT_EQ(Apply("hack.ips", IpsPatch().Record(0x134, ToBytes("IP")).Build(), target, ""),
              expected);
}

// P compares the ROM parts of two copier-form files; A puts the patch into the ROM part of a
// third copy with a header of its own.
TEST_F(ApplyCopierTest, PatchThatPMadeFromCopierFilesGoesIntoACopierTarget) {
    const Bytes rom = Rom(0x8000, "GAME");
    Bytes changed = Rom(0x10000, "HACK 2");
    changed[0x4000] = 0xC3;
    dir.Write("orig.gb", Join(Header(0, 0x04), rom));
    dir.Write("hack.gb", Join(Header(0xFF, 0xFF), changed));
    const RunResult made = RunCartix(dir, {"P", "orig.gb", "hack.gb"});
    ASSERT_EQ(made.status, 0) << made.out;
    EXPECT_EQ(Apply("hack.bps", dir.Read("hack.bps"), Join(Header(0x20, 0x04), rom), kHeaderKept),
              Join(Header(0x20, 0x08), changed));
}

}  // namespace
}  // namespace cartix::fixtures
