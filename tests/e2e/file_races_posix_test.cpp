// Names that change under the program: another process renames a file over a name, turns it
// into a link, or writes other bytes into the file, between the program's check and its use.
// The program built with the fault seam makes the change at the exact step, just before a
// chosen opening (the openings are counted from 1, FileExists's own included). Only the file
// named is ever changed, and only as it was checked. (POSIX: the tests make links.)

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bps_patch.hpp"
#include "image_builder.hpp"
#include "ips_patch.hpp"
#include "run_cartix.hpp"

namespace cartix::fixtures {
namespace {

const std::string kSpecifyName = "Error:  Specify a name for the output file please...\n";
const std::string kPatchIsTarget =
    "\nError:  Specify a targetfile other than the IPS file please...\n";
const std::string kChanged = "\nError:  Targetfile has changed since it was checked!\n";
const std::string kNotTheSource = "\nError:  Targetfile is not the file this patch was made for!\n";
const std::string kComplementQuestion =
    "Complement checksum is corrupt! Do you want to fix it? [Y/N] \n";
constexpr int kRefusal = 1;
constexpr int kGeneralFailure = 31;

// The step that runs `action` (rename, symlink or copy) from `from` to `to` just before the
// `open`th opening of a file.
std::string Before(int open, const std::string& action, const std::string& from,
                   const std::string& to) {
    return "open#" + std::to_string(open) + ":" + action + ":" + from + ":" + to;
}

Bytes Bare() {
    return ImageBuilder(65536).Pattern().Build();
}

Bytes Copier() {
    return ImageBuilder(65536).Pattern().CopierHeader().Build();
}

// S, H and D open their input (2), the probe opens it again (3), and the output is created (4).
// When the output's name has become a link to the input by then, the output is refused as an
// output named like the input is, and nothing is written: the input stays whole.
TEST(FileRacesTest, OutputThatHasBecomeTheInputIsRefused) {
    const struct {
        const char* command;
        Bytes input;
    } cases[] = {{"S", Copier()}, {"H", Bare()}, {"D", Bare()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TempDir dir;
        dir.Write("in.gb", c.input);
        dir.Write("out.gb", "an old output");
        const RunResult run = RunCartixWithFaults(dir, Before(4, "symlink", "in.gb", "out.gb"),
                                                  {c.command, "in.gb", "out.gb"});
        EXPECT_EQ(run.out, BannerText() + kSpecifyName);
        EXPECT_EQ(run.status, kRefusal);
        EXPECT_EQ(dir.Read("in.gb"), c.input);
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"in.gb", "out.gb"}));
    }
}

// A opens the patch (3), reads it whole and closes it, and then opens the target (4), once, to
// read it and write it. A target name that has become a link to the patch by then is refused as
// the patch itself; one that denotes another file is that file: a BPS patch finds it not its
// source. Every file stays as it was.
TEST(FileRacesTest, TargetThatHasBecomeThePatchOrAnotherFileIsRefused) {
    const Bytes image = Bare();
    const Bytes ips = IpsPatch().Record(0x10, {1, 2, 3}).End().Build();
    const Bytes bps = BpsPatch(image).TargetRead({1, 2, 3}).SourceRead(image.size() - 3).Build();
    const Bytes other = ImageBuilder().Title("OTHER").Build();
    const struct {
        const char* name;
        const Bytes& patch;
        std::string step;
        std::string out;
        Bytes target;  // game.gb afterwards
    } cases[] = {
        {"IPS", ips, Before(4, "symlink", "patch", "game.gb"), kPatchIsTarget, ips},
        {"BPS", bps, Before(4, "symlink", "patch", "game.gb"), kPatchIsTarget, bps},
        {"BPS, another file", bps, Before(4, "rename", "other.gb", "game.gb"), kNotTheSource,
         other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.Write("patch", c.patch);
        dir.Write("game.gb", image);
        dir.Write("other.gb", other);
        const RunResult run = RunCartixWithFaults(dir, c.step, {"A", "patch", "game.gb"});
        EXPECT_EQ(run.out, BannerText() + c.out);
        EXPECT_EQ(run.status, kRefusal);
        EXPECT_EQ(dir.Read("patch"), c.patch);
        EXPECT_EQ(dir.Read("game.gb"), c.target);
    }
}

// The patch is read once, whole, before the target is opened: a patch over 64 KB cut short
// after that read (just before the target's opening, 4) is applied as it was read, whole; cut
// short before it (just before its own opening, 3), it is refused as cut off, the target as it
// was. Never is a part of it applied.
TEST(FileRacesTest, PatchCutBetweenCheckAndUseChangesNothing) {
    const Bytes image = ImageBuilder(0x30000).Pattern().Build();
    IpsPatch patch;
    for (std::uint32_t at = 0x100; at < 0x28000; at += 0x1000) {
        patch.Record(at, Bytes(0x900, static_cast<std::uint8_t>(at >> 12)));
    }
    const Bytes whole = patch.Build();
    ASSERT_GT(whole.size(), 65536u);
    TempDir dir;
    dir.Write("patch.ips", whole);
    dir.Write("game.gb", image);
    ASSERT_EQ(RunCartix(dir, {"A", "patch.ips", "game.gb"}).status, 0);
    const Bytes patched = dir.Read("game.gb");
    const struct {
        int open;
        std::string out;
        int status;
        const Bytes& target;
    } cases[] = {
        {4, "\nGAME.GB successfully patched!\n", 0, patched},
        {3, "\nError:  patch.ips is not a valid IPS file!\n", kRefusal, image},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.open);
        dir.Write("patch.ips", whole);
        dir.Write("short.ips", CutTo(whole, 70000));
        dir.Write("game.gb", image);
        const RunResult run = RunCartixWithFaults(
            dir, Before(c.open, "copy", "short.ips", "patch.ips"), {"A", "patch.ips", "game.gb"});
        EXPECT_EQ(run.out, BannerText() + c.out);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(dir.Read("patch.ips"), CutTo(whole, 70000));
        EXPECT_TRUE(dir.Read("game.gb") == c.target);
    }
}

// Every command that probes opens its own file first (2); when the name denotes another file by
// the time the probe opens it (3), the probe's verdict would be on that other file: the run ends
// with the I/O error message instead, before any output is created or any byte is read for the
// command's work. The name first held a file that is no image, then an image.
TEST(FileRacesTest, ProbeOfAnotherFileThanTheCommandsIsAFailure) {
    const struct {
        std::vector<std::string> args;
        Bytes image;
    } cases[] = {
        {{"I", "name.gb"}, Bare()},           {{"S", "name.gb", "out.gb"}, Copier()},
        {{"H", "name.gb", "out.gb"}, Bare()}, {{"C", "name.gb"}, Bare()},
        {{"F", "name.gb"}, Bare()},           {{"D", "name.gb", "out.gb"}, Bare()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempDir dir;
        dir.Write("name.gb", std::string(65536, 'x'));
        dir.Write("rom.gb", c.image);
        const RunResult run = RunCartixWithFaults(dir, Before(3, "rename", "rom.gb", "name.gb"),
                                                  c.args, {.input = "Y"});
        EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
        EXPECT_EQ(run.status, kGeneralFailure);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"name.gb"});
        EXPECT_EQ(dir.Read("name.gb"), c.image);
    }
}

// C and F open the image for writing only after the answer (4). When the name then denotes
// another file (even one with the same bytes), or the file has been written over meanwhile (a
// rebuild, a copy over it), the value found before is not to be written there: nothing is
// written, and the run ends with the refusal. The file the name denotes then is left as it is.
TEST(FileRacesTest, RepairOfAFileChangedAtTheQuestionIsRefused) {
    const Bytes checked = ImageBuilder().Title("OLD").Build();
    const Bytes other = ImageBuilder().Title("NEW").Set(0x200, 0x55).Build();
    const struct {
        const char* letter;
        const char* action;
        Bytes rebuilt;
    } cases[] = {
        {"C", "copy", other},      {"C", "rename", other},   {"C", "symlink", other},
        {"C", "symlink", checked}, {"F", "copy", other},     {"F", "rename", other},
        {"F", "symlink", other},   {"F", "rename", checked},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.letter) + " " + c.action);
        const Bytes& rebuilt = c.rebuilt;
        TempDir dir;
        dir.Write("game.gb", checked);
        dir.Write("new.gb", rebuilt);
        const RunResult run = RunCartixWithFaults(dir, Before(4, c.action, "new.gb", "game.gb"),
                                                  {c.letter, "game.gb"}, {.input = "Y"});
        const std::string question =
            c.letter == std::string("C")
                ? "\n" + kComplementQuestion
                : "Calculating...\rCalculated checksum : $" + Hex4(ReferenceChecksum(checked)) +
                      "\nChecksum is corrupt! Do you want to fix it? [Y/N] \n";
        ASSERT_GE(run.out.size(), question.size() + kChanged.size());
        EXPECT_EQ(run.out.substr(run.out.size() - question.size() - kChanged.size()),
                  question + kChanged);
        EXPECT_EQ(run.status, kRefusal);
        EXPECT_EQ(dir.Read("game.gb"), rebuilt);
        if (std::string(c.action) != "rename") {
            EXPECT_EQ(dir.Read("new.gb"), rebuilt);
        }
    }
}

// S and H measure the input's length when they open it (2); when the input is cut shorter
// before the copy (here: written over with fewer bytes just before the output is created, 4),
// the copy runs out of bytes before that length: a short read, not the end of the input.
TEST(FileRacesTest, InputThatShrinksDuringTheCopyIsAShortRead) {
    const Bytes copier = Copier();
    const Bytes bare = Bare();
    const struct {
        const char* command;
        Bytes input;
        Bytes shorter;
        Bytes output;
    } cases[] = {
        {"S", copier, CutTo(copier, 512 + 2 * 8192), CutTo(bare, 2 * 8192)},
        // The header carries the length measured at the start: 8 blocks, as copier's does.
        {"H", bare, CutTo(bare, 2 * 8192), CutTo(copier, 512 + 2 * 8192)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        TempDir dir;
        dir.Write("in.gb", c.input);
        dir.Write("short.gb", c.shorter);
        const RunResult run = RunCartixWithFaults(dir, Before(4, "copy", "short.gb", "in.gb"),
                                                  {c.command, "in.gb", "out.gb"});
        EXPECT_EQ(run.out, BannerText() + "\rReading \rWritting\rReading \rWritting\rReading \r" +
                               kIoErrorTrailer);
        EXPECT_EQ(run.status, 100);
        EXPECT_EQ(dir.Read("out.gb"), c.output);
    }
}

// A read that fails while the probe reads the logo (the first read of every command) is the
// failure it is, with its number, and never the verdict that the file is no Game Boy image.
TEST(FileRacesTest, ReadErrorInTheProbeIsTheFailure) {
    for (const char* letter : {"I", "S", "H", "C", "F", "D"}) {
        SCOPED_TRACE(letter);
        TempDir dir;
        const Bytes image = std::string(letter) == "S" ? Copier() : Bare();
        dir.Write("game.gb", image);
        std::vector<std::string> args = {letter, "game.gb"};
        if (std::string("SHD").find(letter) != std::string::npos) {
            args.push_back("out.gb");
        }
        const RunResult run = RunCartixWithFaults(dir, "read#1=5", args, {.input = "Y"});
        EXPECT_EQ(run.out, BannerText() + (std::string(letter) == "F" ? "Fatal I/O error 5\n"
                                                                      : kIoErrorTrailer));
        EXPECT_EQ(run.status, 5);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"game.gb"});
        EXPECT_EQ(dir.Read("game.gb"), image);
    }
}

}  // namespace
}  // namespace cartix::fixtures
