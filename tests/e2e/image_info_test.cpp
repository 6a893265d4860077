#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "run_cartix.hpp"

namespace cartix::fixtures {
namespace {

using namespace std::string_literals;

// Expected for more than a missing file: no name, an empty name, a directory and a file that
// cannot be opened all end in this message.
const std::string kNotFound = "Error:  File not found!\n";
const std::string kNotAnImage = "Error:  File is not a Game Boy ROM image!\n";

// The output of a report run: banner, heading, name and copier lines, then `headerLines`.
std::string Report(const std::string& shownName, const std::string& copier,
                   const std::string& headerLines) {
    // `headerLines` need not be fields: the test of cut copier files passes the I/O error trailer
    // here, since the four opening lines are already out when the header read fails.
    return BannerText() + "******** IMAGE INFORMATION ********\n" +
           "Filename                  : " + shownName + "\n" +
           "Smart Card header         : " + copier + "\n" + headerLines;
}

// A 64 KB image with every reported field set to a value of its own. The checksums are
// stored as they are, not made to match: the report shows them as stored.
ImageBuilder Demo() {
    // The size agrees with the ROM size code set at 0x148: 32 KB shifted left by 1 is 64 KB.
    ImageBuilder image(65536);
    // The title has 13 letters in a field of 16 bytes, so the report prints three NULs after it.
    // The value 0x33 at 0x14B sends the licensee lookup to the two characters at 0x144 and 0x145,
    // here "01".
    image.Title("GOLDEN PUZZLE")
        .Set(0x144, '0')
        .Set(0x145, '1')
        .Set(0x146, 0x03)
        .Set(0x147, 0x03)
        .Set(0x148, 0x01)
        .Set(0x149, 0x02)
        .Set(0x14A, 0x01)
        .Set(0x14B, 0x33)
        .Set(0x14C, 0x01)
        .Set(0x14D, 0x5A)
        .Set(0x14E, 0x12)
        .Set(0x14F, 0x34);
    return image;
}

// The report lines of Demo(), from the title line on.
const std::string kDemoLines =
    "Game title                : GOLDEN PUZZLE\0\0\0\n"
    "Super Game Boy features   : Yes\n"
    "Cartridge configuration   : ROM + MBC1 + RAM + battery backup\n"
    "ROM size                  : 512Kbit (64KByte)\n"
    "RAM size                  : 64Kbit (8KByte)\n"
    "Licensee                  : Nintendo\n"
    "Version                   : 1\n"
    "Complement checksum       : $5A\n"
    "Checksum                  : $1234\n"s;

// GoogleTest builds a new fixture object for each test, so files written by one test are not there
// in the next.
class ImageInfoTest : public ::testing::Test {
  protected:
    TempDir dir;
};

TEST_F(ImageInfoTest, BareAndCopierFormDifferOnlyInNameAndCopierLines) {
    const Bytes bare = Demo().Build();
    // The copier header puts 0x200 bytes before the image, so the program has to find the same
    // fields that much further on: the title at 0x334 instead of 0x134.
    const Bytes copier = Demo().CopierHeader().Build();
    dir.Write("game.gb", bare);
    dir.Write("game.smc", copier);

    // The command letter is given as a capital here and in lower case in the second run; both must
    // work.
    const RunResult bareRun = RunCartix(dir, {"I", "game.gb"});
    EXPECT_EQ(bareRun.out, Report("GAME.GB", "No", kDemoLines));
    EXPECT_EQ(bareRun.status, 0);

    const RunResult copierRun = RunCartix(dir, {"i", "game.smc"});
    EXPECT_EQ(copierRun.out, Report("GAME.SMC", "Yes", kDemoLines));
    EXPECT_EQ(copierRun.status, 0);

    EXPECT_EQ(dir.Read("game.gb"), bare);
    EXPECT_EQ(dir.Read("game.smc"), copier);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"game.gb", "game.smc"}));
}

// One header and the report it must give. The title is kept apart from the other bytes so that all
// 16 positions are filled, NULs included.
struct HeaderCase {
    const char* what;
    std::string title;  // the 16 title bytes
    // Offset and value pairs, set after the title; offsets not named here keep what ImageBuilder
    // put there.
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
    std::string lines;  // the report lines from the title line on
};

TEST_F(ImageInfoTest, HeaderFieldsAreShownAsStored) {
    // Strings holding NULs need the s suffix, as a plain literal would end at the first one when
    // converted. The cases also pin down how codes are read: RAM code 0 drops its line while the
    // unlisted code 6 prints as unknown, any of 0x01, 0x03 and 0xFF at 0x146 counts as Super Game
    // Boy support, and ROM code 0x52 gives 1152 KB, which is 9 Mbit at 1024 Kbit each.
    const std::vector<HeaderCase> cases = {
        {"all zero: no RAM line, version 0",
         std::string(16, '\0'),
         {},
         "Game title                : \0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\n"
         "Super Game Boy features   : No\n"
         "Cartridge configuration   : ROM only\n"
         "ROM size                  : 256Kbit (32KByte)\n"
         "Licensee                  : Not yet in list\n"
         "Version                   : 0\n"
         "Complement checksum       : $00\n"
         "Checksum                  : $0000\n"s},
        {"eleven letters and five NULs, version 7, leading zeros kept",
         "POCKETCARTS\0\0\0\0\0"s,
         {{0x146, 0x01},
          {0x149, 0x03},
          {0x14B, 0x01},
          {0x14C, 7},
          {0x14D, 0x05},
          {0x14E, 0xAB},
          {0x14F, 0x0C}},
         "Game title                : POCKETCARTS\0\0\0\0\0\n"
         "Super Game Boy features   : Yes\n"
         "Cartridge configuration   : ROM only\n"
         "ROM size                  : 256Kbit (32KByte)\n"
         "RAM size                  : 256Kbit (32KByte)\n"
         "Licensee                  : Nintendo\n"
         "Version                   : 7\n"
         "Complement checksum       : $05\n"
         "Checksum                  : $AB0C\n"s},
        {"high and control bytes, codes without a text, version 255",
         "\x80\xFF\x7F\x01\x1B\r\t\xE9 A\x9B\0B\xC9\xCD\xBB"s,
         {{0x144, 'A'},
          {0x145, '4'},
          {0x146, 0xFF},
          {0x147, 0xAB},
          {0x148, 0x52},
          {0x149, 0x06},
          {0x14A, 0x07},
          {0x14B, 0x33},
          {0x14C, 0xFF},
          {0x14D, 0xFF},
          {0x14E, 0x00},
          {0x14F, 0xFF}},
         "Game title                : \x80\xFF\x7F\x01\x1B\r\t\xE9 A\x9B\0B\xC9\xCD\xBB\n"
         "Super Game Boy features   : Yes\n"
         "Cartridge configuration   : Unknown ($AB)\n"
         "ROM size                  : 9Mbit (1152KByte)\n"
         "RAM size                  : Unknown ($06)\n"
         "Licensee                  : Konami\n"
         "Version                   : 255\n"
         "Complement checksum       : $FF\n"
         "Checksum                  : $00FF\n"s},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Catches a title literal that lost its suffix or a byte; a shorter one would leave the
        // last title positions unset.
        ASSERT_EQ(c.title.size(), 16U);
        ImageBuilder image;
        for (std::size_t i = 0; i < c.title.size(); ++i) {
            // char may be signed, so the cast turns a title byte such as -128 back into 0x80.
            image.Set(0x134 + i, static_cast<std::uint8_t>(c.title[i]));
        }
        for (const auto& [offset, value] : c.bytes) {
            image.Set(offset, value);
        }
        const Bytes file = image.Build();
        dir.Write("case.gb", file);
        const RunResult run = RunCartix(dir, {"I", "case.gb"});
        EXPECT_EQ(run.out, Report("CASE.GB", "No", c.lines));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.Read("case.gb"), file);
    }
}

TEST_F(ImageInfoTest, NameIsFoundAsTypedAndShownUpperCased) {
    std::filesystem::create_directory(dir / "Roms");
    const Bytes file = Demo().Build();
    dir.Write("Roms/puzzle_dx.gb", file);

    // A third argument is ignored.
    const RunResult run = RunCartix(dir, {"I", "Roms/puzzle_dx.gb", "extra.gb"});
    // The directory part is upper-cased as well, but only for display: the file was opened under
    // its mixed-case name.
    EXPECT_EQ(run.out, Report("ROMS/PUZZLE_DX.GB", "No", kDemoLines));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.Read("Roms/puzzle_dx.gb"), file);
    EXPECT_FALSE(dir.Exists("extra.gb"));

    // Where names ignore case, the capital spelling would open the same file and the refusal
    // expected below could not occur. The checks above have already run by then.
    if (!ScratchNamesDistinguishCase()) {
        GTEST_SKIP() << kNamesIgnoreCase << ": the upper-cased spelling is not tried";
    }
    // The upper-cased spelling names no file here.
    const RunResult upper = RunCartix(dir, {"I", "ROMS/PUZZLE_DX.GB"});
    EXPECT_EQ(upper.out, BannerText() + kNotFound);
    EXPECT_EQ(upper.status, 1);
    EXPECT_EQ(dir.Read("Roms/puzzle_dx.gb"), file);
}

struct RefusalCase {
    const char* what;
    std::vector<std::string> args;
    Bytes file;  // written as "in.gb" unless `noFile`
    // Needed because empty `file` bytes are ambiguous: with this false they mean a file of length
    // zero, which gets a different message from a missing one.
    bool noFile;
    std::string expected;  // the output after the banner
};

TEST_F(ImageInfoTest, RefusalsWriteOneMessageAndLeaveTheFileAlone) {
    const Bytes image = ImageBuilder().Build();
    Bytes stray = image;
    stray.push_back(0x00);
    const Bytes copier = ImageBuilder().CopierHeader().Build();
    // The lengths sit right at the edges. In copier form the logo's last byte is at 0x333, so a
    // file of 0x333 bytes lacks just that byte. The stray byte shows that a correct logo is not
    // enough when the file length is wrong.
    const std::vector<RefusalCase> cases = {
        {"no name", {"I"}, {}, true, kNotFound},
        {"empty name", {"I", ""}, {}, true, kNotFound},
        {"missing file", {"I", "in.gb"}, {}, true, kNotFound},
        {"empty file", {"I", "in.gb"}, {}, false, kNotAnImage},
        {"100 bytes", {"I", "in.gb"}, Bytes(100, 0xFF), false, kNotAnImage},
        {"copier form, logo cut short", {"I", "in.gb"}, CutTo(copier, 0x333), false, kNotAnImage},
        {"logo wrong in its last byte",
         {"I", "in.gb"},
         ImageBuilder().BreakLogo().Build(),
         false,
         kNotAnImage},
        {"bare image and one stray byte", {"I", "in.gb"}, stray, false, kNotAnImage},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, so that the exact listing below cannot pick up a file from
        // the case before.
        TempDir scratch;
        if (!c.noFile) {
            scratch.Write("in.gb", c.file);
        }
        const RunResult run = RunCartix(scratch, c.args);
        EXPECT_EQ(run.out, BannerText() + c.expected);
        EXPECT_EQ(run.status, 1);
        if (c.noFile) {
            EXPECT_TRUE(scratch.List().empty());
        } else {
            EXPECT_EQ(scratch.List(), std::vector<std::string>{"in.gb"});
            EXPECT_EQ(scratch.Read("in.gb"), c.file);
        }
    }
}

TEST_F(ImageInfoTest, DirectoryIsNotFound) {
    // The name exists, so this fails if the program checks only for existence and not for a
    // regular file.
    std::filesystem::create_directory(dir / "game.gb");
    const RunResult run = RunCartix(dir, {"I", "game.gb"});
    EXPECT_EQ(run.out, BannerText() + kNotFound);
    EXPECT_EQ(run.status, 1);
}

TEST_F(ImageInfoTest, UnreadableFileIsNotFound) {
    // Permission bits do not stop root from reading, so the run below drops its privileges; where
    // that is impossible the test would prove nothing.
    if (const std::string why = WhyUnprivilegedRunsFail(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const Bytes file = Demo().Build();
    dir.Write("game.gb", file);
    chmod((dir / "game.gb").c_str(), 0000);
    const RunResult run = RunCartix(dir, {"I", "game.gb"}, {.input = "", .dropPrivileges = true});
    EXPECT_EQ(run.out, BannerText() + kNotFound);
    EXPECT_EQ(run.status, 1);
    // Gives read permission back so that the test itself, when not run as root, can read the file
    // for the comparison.
    chmod((dir / "game.gb").c_str(), 0644);
    EXPECT_EQ(dir.Read("game.gb"), file);
}

TEST_F(ImageInfoTest, CopierFormCutInsideTheHeaderAreaEndsInTheIoTrailer) {
    const Bytes copier = Demo().CopierHeader().Build();
    // From 0x334 on the logo is complete and the file is accepted as an image. These lengths leave
    // none of the title, 12 of its 16 bytes, and everything but the last checksum byte. Not even
    // the title line may appear for 0x34F, so the header must be read whole before any field is
    // printed.
    for (const std::size_t length : {std::size_t{0x334}, std::size_t{0x340}, std::size_t{0x34F}}) {
        SCOPED_TRACE(length);
        const Bytes file = CutTo(copier, length);
        dir.Write("cut.smc", file);
        const RunResult run = RunCartix(dir, {"I", "cut.smc"});
        EXPECT_EQ(run.out, Report("CUT.SMC", "Yes", kIoErrorTrailer));
        // A failed read has its own status, unlike the 1 of a refusal.
        EXPECT_EQ(run.status, 100);
        EXPECT_EQ(dir.Read("cut.smc"), file);
    }

    // With the whole header area there, the report is complete.
    dir.Write("cut.smc", CutTo(copier, 0x350));
    // Only 0x150 bytes of the image remain here although its header states 64 KB: the report takes
    // the size from the code and does not need the rest of the ROM.
    const RunResult whole = RunCartix(dir, {"I", "cut.smc"});
    EXPECT_EQ(whole.out, Report("CUT.SMC", "Yes", kDemoLines));
    EXPECT_EQ(whole.status, 0);
}

}  // namespace
}  // namespace cartix::fixtures
