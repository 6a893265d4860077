// What A does alike for every format, written once with a case for each: the patch named as its
// own target, and a read-only target.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bps_patch.hpp"
#include "image_builder.hpp"
#include "ips_patch.hpp"
#include "run_cartix.hpp"
#include "temp_dir.hpp"
#include "ups_patch.hpp"

namespace cartix::fixtures {
namespace {

// A target of distinct bytes, so that every changed byte shows.
Bytes Target() {
    Bytes bytes(0x200);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(0x80 + i % 97);
    }
    return bytes;
}

// Target() with bytes changed inside and more after it.
Bytes Grown() {
    Bytes bytes = Target();
    bytes[0x10] ^= 0xFF;
    bytes.insert(bytes.end(), {1, 2, 3});
    return bytes;
}

// A patch of each format for Target(), each of which changes bytes inside it and grows it.
struct Format {
    const char* extension;
    Bytes patch;
};

std::vector<Format> Formats() {
    return {
        {".ips", IpsPatch().Record(0, ToBytes("XXXXX")).Run(0x400, 4, 9).End().Build()},
        {".bps", BpsPatch(Target())
                     .SourceRead(0x10)
                     .TargetRead({1, 2, 3})
                     .SourceRead(0x1F0 - 3)
                     .TargetCopy(0, 0x40)
                     .Build()},
        {".ups", UpsPatch(Target(), Grown()).Build()},
    };
}

// The patch named as its own target, by the same name, another spelling or a link, would be
// changed while it is read.
TEST(ApplyTest, PatchThatIsItsOwnTargetIsRefused) {
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.extension);
        TempDir dir;
        const std::string name = std::string("fix") + format.extension;
        dir.Write(name, format.patch);
        const std::string folder = dir.Path().substr(dir.Path().find_last_of("/\\") + 1);
        std::vector<std::string> targets = {name, "./" + name, "../" + folder + "/" + name};
        // Links where the file system has them (every POSIX one does).
        std::error_code failed;
        std::filesystem::create_hard_link(dir / name, dir / "hard.patch", failed);
        if (!failed) {
            targets.push_back("hard.patch");
        }
        std::filesystem::create_symlink(name, dir / "soft.patch", failed);
        if (!failed) {
            targets.push_back("soft.patch");
        }
        EXPECT_TRUE(kOnWindows || targets.size() == 5);
        for (const std::string& target : targets) {
            SCOPED_TRACE(target);
            const RunResult run = RunCartix(dir, {"A", name, target});
            EXPECT_EQ(run.out, BannerText() +
                                   "\nError:  Specify a targetfile other than the IPS file "
                                   "please...\n");
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(dir.Read(name), format.patch);
        }
    }
}

// A target that cannot be written: the open for writing fails with access denied, and that is
// the status, the target unchanged.
TEST(ApplyTest, ReadOnlyTargetStaysUnchanged) {
    if (const std::string why = WhyUnprivilegedRunsFail(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.extension);
        TempDir dir;
        const std::string name = std::string("patch") + format.extension;
        dir.Write(name, format.patch);
        dir.Write("game.gb", Target());
        chmod((dir / "game.gb").c_str(), 0444);
        const RunResult run =
            RunCartix(dir, {"A", name, "game.gb"}, {.input = "", .dropPrivileges = true});
        EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
        EXPECT_EQ(run.status, 5);
        EXPECT_EQ(dir.Read("game.gb"), Target());
        // Writable, the same target takes the patch.
        chmod((dir / "game.gb").c_str(), 0644);
        EXPECT_EQ(RunCartix(dir, {"A", name, "game.gb"}).status, 0);
        EXPECT_NE(dir.Read("game.gb"), Target());
    }
}

// A BPS or UPS patch that is not for a read-only target is refused as it is on a writable one:
// the target is opened for writing only once the change is decided.
TEST(ApplyTest, ReadOnlyTargetGetsTheWholeFileRefusals) {
    if (const std::string why = WhyUnprivilegedRunsFail(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string notTheSource =
        "\nError:  Targetfile is not the file this patch was made for!\n";
    const std::vector<Format> formats = Formats();
    const struct {
        const char* name;
        const Format& format;
        Bytes target;
        std::string message;
    } cases[] = {
        {"BPS, another file", formats[1], Bytes(0x200, 0x11), notTheSource},
        {"UPS, another file", formats[2], Bytes(0x200, 0x11), notTheSource},
        {"UPS, patched already", formats[2], Grown(), "\nError:  Targetfile is patched already!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string name = std::string("patch") + c.format.extension;
        dir.Write(name, c.format.patch);
        dir.Write("game.gb", c.target);
        chmod((dir / "game.gb").c_str(), 0444);
        const RunResult run =
            RunCartix(dir, {"A", name, "game.gb"}, {.input = "", .dropPrivileges = true});
        EXPECT_EQ(run.out, BannerText() + c.message);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(dir.Read("game.gb"), c.target);
    }
}

}  // namespace
}  // namespace cartix::fixtures
