#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "full_disk.hpp"
#include "run_cartix.hpp"

namespace cartix::fixtures {
namespace {

const std::string kRemoved = "\rHeader successfully removed!\n";
const std::string kAdded = "\rHeader successfully added!\n";
const std::string kSpecifyName = "Error:  Specify a name for the output file please...\n";
const RunOptions kUnprivileged = {.input = "", .dropPrivileges = true};

// The progress line of a copy of `blocks` blocks: each word written from column 1.
std::string Progress(std::size_t blocks) {
    std::string text;
    for (std::size_t i = 0; i < blocks; ++i) {
        text += "\rReading \rWritting";
    }
    return text;
}

Bytes Bare(std::size_t romSize) {
    return ImageBuilder(romSize).Pattern().Build();
}

Bytes CopierForm(std::size_t romSize, std::optional<std::uint8_t> fill = std::nullopt) {
    return ImageBuilder(romSize).Pattern().CopierHeader(fill).Build();
}

Bytes Concat(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The header as the copier writes it for a bare image of that many blocks.
Bytes HeaderFor(std::uint8_t blockCount) {
    Bytes header(512, 0x00);
    header[0] = blockCount;
    return header;
}

constexpr std::size_t kBlock = 8192;

// The count of 8 KB blocks, as the header's first byte, on images of one, a few and 16 blocks.
// Its wrap at 256 blocks is the unit test's (tests/unit/smart_card_header_test.cpp), which needs
// no 2 MB image.
TEST(SmartCardTest, AppendPutsTheBlockCountInFrontOfTheImage) {
    const struct {
        std::size_t blocks;
        std::uint8_t first;
    } cases[] = {{1, 0x01}, {3, 0x03}, {16, 0x10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocks);
        TempDir dir;
        const Bytes image = Bare(c.blocks * kBlock);
        dir.Write("game.bin", image);
        Snapshot expected = TakeSnapshot(dir);

        const RunResult run = RunCartix(dir, {"H", "game.bin", "game.smc"});

        EXPECT_EQ(run.out, BannerText() + Progress(c.blocks) + kAdded);
        EXPECT_EQ(run.status, 0);
        expected["game.smc"] = Concat(HeaderFor(c.first), image);
        EXPECT_EQ(TakeSnapshot(dir), expected);
    }
}

TEST(SmartCardTest, AppendThenStripGivesTheImageBack) {
    TempDir dir;
    const Bytes image = Bare(2 * kBlock);
    dir.Write("game.bin", image);

    const RunResult added = RunCartix(dir, {"H", "game.bin", "game.smc"});
    EXPECT_EQ(
        added.out,
        BannerText() + "\rReading \rWritting\rReading \rWritting\rHeader successfully added!\n");
    EXPECT_EQ(added.status, 0);

    const RunResult removed = RunCartix(dir, {"S", "game.smc", "back.bin"});
    EXPECT_EQ(
        removed.out,
        BannerText() + "\rReading \rWritting\rReading \rWritting\rHeader successfully removed!\n");
    EXPECT_EQ(removed.status, 0);

    EXPECT_EQ(dir.Read("game.smc"), Concat(HeaderFor(0x02), image));
    EXPECT_EQ(dir.Read("back.bin"), image);
    EXPECT_EQ(dir.Read("game.bin"), image);
}

TEST(SmartCardTest, StripDropsTheFirst512BytesWhateverTheyHold) {
    const struct {
        std::size_t romSize;
        std::optional<std::uint8_t> fill;  // none: a header as the copier writes it
        std::size_t blocks;
    } cases[] = {
        {16 * kBlock, std::nullopt, 16}, {16 * kBlock, 0x00, 16},
        {16 * kBlock, 0xFF, 16},         {488, 0x5A, 1},  // a file of 1000 bytes: one short block
        {2 * kBlock + 1, 0xFF, 3},                        // the last block holds one byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.romSize);
        TempDir dir;
        dir.Write("game.smc", CopierForm(c.romSize, c.fill));
        Snapshot expected = TakeSnapshot(dir);

        const RunResult run = RunCartix(dir, {"S", "game.smc", "game.gb"});

        EXPECT_EQ(run.out, BannerText() + Progress(c.blocks) + kRemoved);
        EXPECT_EQ(run.status, 0);
        expected["game.gb"] = Bare(c.romSize);
        EXPECT_EQ(TakeSnapshot(dir), expected);
    }
}

TEST(SmartCardTest, DerivedOutputNameLandsBesideTheInput) {
    struct Case {
        const char* command;
        const char* input;
        const char* output;
        const char* stored = nullptr;  // the input's name on disk, when not as typed
    };
    std::vector<Case> cases = {
        {"S", "GAME.SMC", "GAME.bin"},
        {"H", "GAME.BIN", "GAME.gb"},
        {"s", "roms/game.smc", "roms/game.bin"},
        {"h", "roms/puzzle", "roms/puzzle.gb"},
    };
    if (kOnWindows) {
        // "\\" ends the folder part too; the dots and blanks that end a name are not part of it.
        cases.push_back({"s", "roms\\game.smc", "roms/game.bin", "roms/game.smc"});
        cases.push_back({"h", "roms\\v1.0\\..\\puzzle", "roms/puzzle.gb", "roms/puzzle"});
        cases.push_back({"S", "GAME.SMC.", "GAME.bin", "GAME.SMC"});
        cases.push_back({"H", "game . ", "game.gb", "game"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TempDir dir;
        std::filesystem::create_directory(dir / "roms");
        std::filesystem::create_directory(dir / "roms/v1.0");
        const bool strip = c.command[0] == 'S' || c.command[0] == 's';
        const Bytes image = Bare(kBlock);
        dir.Write(c.stored != nullptr ? c.stored : c.input,
                  strip ? Concat(HeaderFor(0x01), image) : image);
        Snapshot expected = TakeSnapshot(dir);

        const RunResult run = RunCartix(dir, {c.command, c.input});

        EXPECT_EQ(run.out, BannerText() + Progress(1) + (strip ? kRemoved : kAdded));
        EXPECT_EQ(run.status, 0);
        expected[c.output] = strip ? image : Concat(HeaderFor(0x01), image);
        EXPECT_EQ(TakeSnapshot(dir), expected);
    }
}

TEST(SmartCardTest, OutputNameThatIsTheInputIsRefused) {
    TempDir dir;
    dir.Write("game.bin", Bare(2 * kBlock));
    dir.Write("game.smc", CopierForm(2 * kBlock));
    dir.Write("rom.gb", CopierForm(2 * kBlock));
    std::filesystem::create_hard_link(dir / "game.bin", dir / "hard.bin");
    if (!kOnWindows) {
        // Symbolic links need a privilege on Windows that a user does not have by default.
        std::filesystem::create_symlink("game.smc", dir / "link.smc");
    }
    const std::string dirName = std::filesystem::path(dir.Path()).filename().string();
    const Snapshot before = TakeSnapshot(dir);

    std::vector<std::vector<std::string>> cases = {
        // Derived names, refused before the form is looked at (both inputs have the wrong
        // form for their command).
        {"S", "game.bin"},
        {"H", "rom.gb"},
        // Typed names: the same text, another spelling, a link.
        {"S", "game.smc", "game.smc"},
        {"H", "game.bin", "game.bin"},
        {"S", "game.smc", "./game.smc"},
        {"H", "game.bin", "../" + dirName + "/game.bin"},
        {"H", "game.bin", "hard.bin"},
    };
    const std::vector<std::vector<std::string>> platformCases =
        kOnWindows ? std::vector<std::vector<std::string>>{
                         // Windows reads names without regard to case, "\\" as a separator, and
                         // without the dots and blanks that end them.
                         {"S", "GAME.BIN"},
                         {"H", "rom.gb."},
                         {"S", "game.smc", "GAME.SMC"},
                         {"S", "game.smc", ".\\game.smc"},
                         {"H", "game.bin", "game.bin. "},
                     }
                   : std::vector<std::vector<std::string>>{{"S", "game.smc", "link.smc"}};
    cases.insert(cases.end(), platformCases.begin(), platformCases.end());
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        const RunResult run = RunCartix(dir, args);
        EXPECT_EQ(run.out, BannerText() + kSpecifyName);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(TakeSnapshot(dir), before);
    }
}

TEST(SmartCardTest, InputOfTheWrongFormIsRefusedWithoutOutput) {
    TempDir dir;
    std::filesystem::create_directory(dir / "roms");
    dir.Write("game.gb", Bare(2 * kBlock));
    dir.Write("game.smc", CopierForm(2 * kBlock));
    dir.Write("roms/Puzzle_dx.smc", CopierForm(kBlock));
    dir.Write("broken.smc", ImageBuilder(2 * kBlock).BreakLogo().CopierHeader().Build());
    dir.Write("broken.gb", ImageBuilder(2 * kBlock).BreakLogo().Build());
    dir.Write("short.gb", Bytes(100, 0x00));
    const Snapshot before = TakeSnapshot(dir);

    const struct {
        std::vector<std::string> args;
        std::string text;
    } cases[] = {
        {{"S", "game.gb", "out.bin"}, "Error:  File is not a Smart Card file!\n"},
        {{"S", "game.gb"}, "Error:  File is not a Smart Card file!\n"},
        {{"H", "game.smc", "out.gb"}, "Error:  GAME.SMC is not a binary file!\n"},
        {{"H", "roms/Puzzle_dx.smc"}, "Error:  ROMS/PUZZLE_DX.SMC is not a binary file!\n"},
        {{"S", "broken.smc", "out.bin"}, "Error:  File is not a Game Boy ROM image!\n"},
        {{"H", "broken.gb", "out.gb"}, "Error:  File is not a Game Boy ROM image!\n"},
        {{"H", "short.gb", "out.gb"}, "Error:  File is not a Game Boy ROM image!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const RunResult run = RunCartix(dir, c.args);
        EXPECT_EQ(run.out, BannerText() + c.text);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(TakeSnapshot(dir), before);
    }
}

TEST(SmartCardTest, MissingInputIsReportedBeforeAnythingElse) {
    if (const std::string why = WhyUnprivilegedRunsFail(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    TempDir dir;
    std::filesystem::create_directory(dir / "roms");
    dir.Write("locked.smc", CopierForm(kBlock));
    const std::string locked = dir / "locked.smc";
    chmod(locked.c_str(), 0000);
    // The folder as the test sees it: the locked file is readable to the test only while it
    // looks, which matters when the tests do not run as root.
    const auto snapshot = [&] {
        chmod(locked.c_str(), 0600);
        Snapshot taken = TakeSnapshot(dir);
        chmod(locked.c_str(), 0000);
        return taken;
    };
    const Snapshot before = snapshot();

    const std::vector<std::vector<std::string>> inputs = {
        {},
        {"missing.smc"},
        {"missing.smc", "missing.smc"},  // the output name would be refused as well
        {"roms"},                        // a directory
        {"locked.smc", "out.bin"},       // not readable
    };
    const struct {
        const char* command;
        std::string text;
    } commands[] = {{"S", "\nError:  Inputfile not found!\n"}, {"H", "Error:  File not found!\n"}};
    for (const auto& command : commands) {
        for (const auto& input : inputs) {
            SCOPED_TRACE(std::string(command.command) + " " + (input.empty() ? "" : input[0]));
            std::vector<std::string> args = {command.command};
            args.insert(args.end(), input.begin(), input.end());
            const RunResult run = RunCartix(dir, args, kUnprivileged);
            EXPECT_EQ(run.out, BannerText() + command.text);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(snapshot(), before);
        }
    }
}

TEST(SmartCardTest, ExistingOutputIsReplaced) {
    TempDir dir;
    const Bytes image = Bare(kBlock);
    dir.Write("game.bin", image);
    dir.Write("game.smc", Concat(HeaderFor(0x01), image));
    dir.Write("old.smc", Bytes(5 * kBlock, 0xAA));
    dir.Write("old.bin", Bytes(5 * kBlock + 3, 0x55));
    Snapshot expected = TakeSnapshot(dir);

    const RunResult added = RunCartix(dir, {"H", "game.bin", "old.smc"});
    EXPECT_EQ(added.out, BannerText() + Progress(1) + kAdded);
    const RunResult removed = RunCartix(dir, {"S", "game.smc", "old.bin"});
    EXPECT_EQ(removed.out, BannerText() + Progress(1) + kRemoved);

    expected["old.smc"] = Concat(HeaderFor(0x01), image);
    expected["old.bin"] = image;
    EXPECT_EQ(TakeSnapshot(dir), expected);
}

// After a failure no text reaches the console, only the moves to column 1 of the remaining
// steps; then the trailer follows.
TEST(SmartCardTest, FullDiskEndsWithTheTrailerAndNoSuccessLine) {
    if (const std::string why = WhyNoFullDisk(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    TempDir dir;
    dir.Write("game.bin", Bare(2 * kBlock));
    dir.Write("game.smc", CopierForm(2 * kBlock));
    const Snapshot before = TakeSnapshot(dir);
    const FullDisk disk;

    // S fails at the first block; the second is still read.
    const RunResult removed = RunCartix(dir, {"S", "game.smc", disk.Path()}, disk.For({}));
    EXPECT_EQ(removed.out, BannerText() + "\rReading \rWritting\r\r\r" + kIoErrorTrailer);
    EXPECT_EQ(removed.status, 101);

    // H fails already at the header.
    const RunResult added = RunCartix(dir, {"H", "game.bin", disk.Path()}, disk.For({}));
    EXPECT_EQ(added.out, BannerText() + "\r\r\r\r\r" + kIoErrorTrailer);
    EXPECT_EQ(added.status, 101);

    EXPECT_EQ(TakeSnapshot(dir), before);
}

// A write that stops at the file-size limit, at block and batch boundaries and inside blocks:
// the output holds every byte up to the limit, the words go on up to the block that did not
// fit, and the rest of the input is still read, with only the column moves shown.
TEST(SmartCardTest, WriteStoppedByTheSizeLimitKeepsEveryByteThatFitted) {
    if (const std::string why = WhyNoFullDisk(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    constexpr std::size_t kBlocks = 20;
    TempDir dir;
    const Bytes image = Bare(kBlocks * kBlock);
    dir.Write("game.smc", CopierForm(kBlocks * kBlock));
    dir.Write("game.bin", image);
    const Bytes header = HeaderFor(kBlocks);
    const struct {
        const char* command;
        std::size_t limit;
        std::size_t failingBlock;
    } cases[] = {
        {"S", 100, 0},
        {"S", 3 * kBlock, 3},
        {"S", 8 * kBlock, 8},
        {"S", 11 * kBlock + 100, 11},
        {"S", 19 * kBlock + 1, 19},
        {"H", 300, 0},
        {"H", 512 + 5 * kBlock + 7, 5},
        {"H", 512 + 16 * kBlock, 16},
        // Where the first write of the batched copy ends, just before and after.
        {"H", 8 * kBlock, 7},
        {"H", 8 * kBlock + 512, 8},
        {"H", 8 * kBlock + 513, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " limit " + std::to_string(c.limit));
        const bool strip = std::string(c.command) == "S";
        const RunResult run =
            RunCartix(dir, {c.command, strip ? "game.smc" : "game.bin", "out"},
                      {.input = "", .dropPrivileges = false, .fileSizeLimit = c.limit});
        std::string moves;
        for (std::size_t block = c.failingBlock + 1; block < kBlocks; ++block) {
            moves += "\r\r";
        }
        // H's header goes out before the first block; a limit inside it silences every word.
        const std::string words = !strip && c.limit < 512 ? "\r\r" : Progress(c.failingBlock + 1);
        EXPECT_EQ(run.out, BannerText() + words + moves + "\r" + kIoErrorTrailer);
        EXPECT_EQ(run.status, 101);
        const Bytes whole = strip ? image : Concat(header, image);
        EXPECT_EQ(dir.Read("out"), CutTo(whole, c.limit));
    }
}

TEST(SmartCardTest, OutputThatCannotBeCreatedEndsWithTheTrailer) {
    if (const std::string why = WhyUnprivilegedRunsFail(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    TempDir dir;
    std::filesystem::create_directory(dir / "roms");
    dir.Write("game.bin", Bare(2 * kBlock));
    dir.Write("game.smc", CopierForm(2 * kBlock));
    dir.Write("locked.out", Bytes(100, 0x11));
    chmod((dir / "locked.out").c_str(), 0444);
    const Snapshot before = TakeSnapshot(dir);

    // The exit status is the failed creation's own number, not that of the later steps on the
    // unopened file (103).
    const struct {
        const char* output;
        int status;
    } cases[] = {
        {"missing/out.bin", 3},  // path not found
        {"roms", 5},
        {"locked.out", 5},
    };
    for (const auto& [output, status] : cases) {
        for (const auto& args : {std::vector<std::string>{"S", "game.smc", output},
                                 std::vector<std::string>{"H", "game.bin", output}}) {
            SCOPED_TRACE(args[0] + " " + output);
            const RunResult run = RunCartix(dir, args, kUnprivileged);
            // Nothing is shown, but both blocks of the input are still read.
            EXPECT_EQ(run.out, BannerText() + "\r\r\r\r\r" + kIoErrorTrailer);
            EXPECT_EQ(run.status, status);
            EXPECT_EQ(TakeSnapshot(dir), before);
        }
    }
}

}  // namespace
}  // namespace cartix::fixtures
