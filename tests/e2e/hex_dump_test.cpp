/*
 * Runs the D command on built images and checks the Intel HEX text it writes, its messages, its
 * exit status and the files left in the folder. DumpOf makes a dump of a good image, and ReadHex
 * turns such text back into bytes for comparison with the ROM. The tests of cut images and stopped
 * writes take a good dump as their reference and expect a prefix of it, for cut images followed by
 * the start of one more record. Refused runs must leave existing files unchanged. Where objcopy is
 * installed, it serves as a second judge of the format.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "full_disk.hpp"
#include "run_cartix.hpp"

namespace cartix::fixtures {
namespace {

// Count 00, address 0000, type 01 and checksum FF (256 - 1). It is 13 characters with its line
// end, which the tests cut off a good dump to get the data records alone.
const std::string kEndRecordLine = ":00000001FF\r\n";

std::string Text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// What a strict Intel HEX reader makes of a file: the bytes placed from address 0 and the lines
// without their line ends. Every line must be ":" and upper-case digit pairs with a right
// checksum, end in CR LF, and the end record must come last.
struct HexFile {
    Bytes data;
    // Holds each line as it was read, also one that fails a check, so an index here is the line's
    // place in the file.
    std::vector<std::string> lines;
};

// Reports a fault with ADD_FAILURE and reads on where it can, so one run shows all the bad lines
// of a dump. Only a missing CR LF ends the reading early, as the next line's start is then
// unknown.
HexFile ReadHex(const std::string& text) {
    HexFile hex;
    // The upper half of the 32-bit address, set by a type 04 record and kept for the data records
    // after it. It starts at 0, so the first 64 KB need no such record.
    std::uint32_t base = 0;
    bool ended = false;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "no line end after " << text.substr(start);
            break;
        }
        const std::string line = text.substr(start, end - start);
        // Moved on before the checks, because each `continue` below would otherwise read the same
        // line forever.
        start = end + 2;
        hex.lines.push_back(line);
        if (ended) {
            ADD_FAILURE() << "a line after the end record: " << line;
            continue;
        }
        // The shortest record is ":" and five bytes, 11 characters, and whole digit pairs after
        // the colon make each length odd. Checking the digits here also keeps stoul below from
        // throwing on a bad pair.
        if (line.size() < 11 || line.size() % 2 == 0 || line[0] != ':' ||
            line.find_first_not_of("0123456789ABCDEF", 1) != std::string::npos) {
            ADD_FAILURE() << "not a record: " << line;
            continue;
        }
        Bytes bytes;
        for (std::size_t i = 1; i < line.size(); i += 2) {
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
        }
        const std::size_t count = bytes[0];
        // The five bytes besides the data are the count, two address bytes, the type and the
        // checksum.
        if (count + 5 != bytes.size()) {
            ADD_FAILURE() << "wrong byte count: " << line;
            continue;
        }
        // The checksum byte is the two's complement of the sum of the others, so a right record
        // adds up to 0 modulo 256. With :020000040001F9 that is 02 + 04 + 01 + F9 = 0x100.
        if (std::accumulate(bytes.begin(), bytes.end(), 0u) % 256 != 0) {
            ADD_FAILURE() << "wrong checksum: " << line;
        }
        switch (bytes[3]) {
            case 0x00: {
                const std::size_t place = base + (bytes[1] << 8 | bytes[2]);
                // Grows only when the record reaches past the end. Addresses that no record fills
                // stay 0, so a skipped record shows up as a difference from the ROM unless its
                // bytes are zeros.
                if (hex.data.size() < place + count) {
                    hex.data.resize(place + count);
                }
                std::copy(bytes.begin() + 4, bytes.end() - 1, hex.data.begin() + place);
                break;
            }
            case 0x01:
                ended = true;
                break;
            case 0x04:
                // The two data bytes are address bits 31 to 16: 0001 makes the base 0x10000.
                base = static_cast<std::uint32_t>(bytes[4] << 24 | bytes[5] << 16);
                break;
            default:
                ADD_FAILURE() << "unexpected record type: " << line;
        }
    }
    EXPECT_TRUE(ended) << "no end record";
    return hex;
}

bool HaveObjcopy() {
    // The shell's `command -v` ends with 0 only when it finds the name. Its output is discarded to
    // keep the test log readable.
    return std::system("command -v objcopy >/dev/null 2>&1") == 0;
}

// Returns 0 on success. What objcopy writes to its error output is dropped, so a failed test shows
// just the status.
int Objcopy(const std::string& arguments) {
    return std::system(("objcopy " + arguments + " 2>/dev/null").c_str());
}

// Each test gets a new fixture and so an empty folder, but calls of DumpOf within one test share
// it and overwrite the same IN.GB and OUT.HEX. A dump needed later must be kept as the returned
// string.
class HexDumpTest : public ::testing::Test {
  protected:
    // Dumps `image` from IN.GB to OUT.HEX, expects a silent success with the input untouched,
    // and returns the output.
    std::string DumpOf(const Bytes& image) {
        dir.Write("IN.GB", image);
        const RunResult run = RunCartix(dir, {"D", "IN.GB", "OUT.HEX"});
        EXPECT_EQ(run.out, BannerText());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.Read("IN.GB"), image);
        return Text(dir.Read("OUT.HEX"));
    }

    TempDir dir;
};

TEST_F(HexDumpTest, ThirtyTwoKilobyteImageGivesItsRecordsAndTheEndRecord) {
    const Bytes rom = ImageBuilder().Pattern().Fill(0, 16, 0x00).Fill(0x150, 16, 0xFF).Rom();
    const std::string dump = DumpOf(rom);
    // 32768 / 16 = 2048 records of 45 characters (43 and CR LF) make 92160, and the end record
    // adds 13.
    EXPECT_EQ(dump.size(), 92173u);
    const HexFile hex = ReadHex(dump);
    EXPECT_EQ(hex.data, rom);
    ASSERT_EQ(hex.lines.size(), 2049u);
    EXPECT_EQ(hex.lines[0], ":1000000000000000000000000000000000000000F0");
    // 10 + 01 + 50 is 0x61 and sixteen FF bytes add 0xFF0, together 0x1051; the low byte 0x51
    // taken from 0x100 leaves the checksum AF.
    EXPECT_EQ(hex.lines[0x15], ":10015000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFAF");
    for (std::size_t i = 0; i < 2048; ++i) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, ":10%04X00", static_cast<unsigned>(i * 16));
        ASSERT_EQ(hex.lines[i].size(), 43u) << i;
        ASSERT_EQ(hex.lines[i].substr(0, 9), prefix);
    }
    EXPECT_EQ(dump.substr(dump.size() - kEndRecordLine.size()), kEndRecordLine);
}

TEST_F(HexDumpTest, CopierHeaderIsSkipped) {
    const std::string bare = DumpOf(ImageBuilder().Pattern().Build());
    // Only the header differs between the two images, so equal dumps show that the addresses also
    // count from the ROM's first byte and not from the file's.
    EXPECT_EQ(DumpOf(ImageBuilder().Pattern().CopierHeader(0xAA).Build()), bare);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"IN.GB", "OUT.HEX"}));
}

TEST_F(HexDumpTest, ImagesPast64KilobytesGetExtendedLinearAddressRecords) {
    const Bytes rom = ImageBuilder(256 * 1024).Pattern().Rom();
    const HexFile hex = ReadHex(DumpOf(rom));
    EXPECT_EQ(hex.data, rom);
    // 256 KB are 16384 data records in four segments. The first segment has no address record,
    // which leaves three, and the end record is the last line.
    ASSERT_EQ(hex.lines.size(), 16384u + 3u + 1u);
    EXPECT_EQ(hex.lines[4095].substr(0, 9), ":10FFF000");
    EXPECT_EQ(hex.lines[4096], ":020000040001F9");
    EXPECT_EQ(hex.lines[4097].substr(0, 9), ":10000000");
    // Each address record shifts the lines after it by one: segment 2 opens after 2 * 4096 data
    // records and one earlier address record, segment 3 after 3 * 4096 and two.
    EXPECT_EQ(hex.lines[2 * 4096 + 1], ":020000040002F8");
    EXPECT_EQ(hex.lines[3 * 4096 + 2], ":020000040003F7");
}

TEST_F(HexDumpTest, ExistingOutputIsReplaced) {
    const Bytes image = ImageBuilder().Pattern().Build();
    const std::string fresh = DumpOf(image);
    // Longer than the new dump of 92173 characters, so an output that was overwritten without
    // being emptied first would keep a tail of x.
    dir.Write("OUT.HEX", std::string(200000, 'x'));
    EXPECT_EQ(DumpOf(image), fresh);
}

TEST_F(HexDumpTest, DefaultOutputNameLiesBesideTheInput) {
    const Bytes image = ImageBuilder().Pattern().Build();
    const std::string expected = DumpOf(image);
    struct Case {
        const char* input;
        const char* output;
        const char* stored = nullptr;  // the input's name on disk, when not as typed
    };
    // The extension is replaced, or added when the name has none, and the folder part is kept:
    // sub/game.gb gives sub/game.HEX, not a file in the working folder.
    std::vector<Case> cases = {
        {"GAME.GB", "GAME.HEX"}, {"ROM", "ROM.HEX"}, {"sub/game.gb", "sub/game.HEX"}};
    if (kOnWindows) {
        // "\\" ends the folder part too; a trailing dot is not part of the name.
        cases.push_back({".\\sub\\game.gb", "sub/game.HEX", "sub/game.gb"});
        cases.push_back({"sub\\ROM.GB.", "sub/ROM.HEX", "sub/ROM.GB"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        TempDir fresh;
        fresh.MakeDirectory("sub");
        const std::string stored = c.stored != nullptr ? c.stored : c.input;
        fresh.Write(stored, image);
        const RunResult run = RunCartix(fresh, {"D", c.input});
        EXPECT_EQ(run.out, BannerText());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(Text(fresh.Read(c.output)), expected);
        EXPECT_EQ(fresh.Read(stored), image);
    }
}

TEST_F(HexDumpTest, OutputNamingTheInputIsRefused) {
    const Bytes image = ImageBuilder().Pattern().Build();
    // The same file reached in three ways: through the default output name, which for GAME.HEX is
    // GAME.HEX again, through the same name typed twice, and through another spelling of its path.
    // Comparing the typed names alone would miss the last.
    const std::vector<std::vector<std::string>> cases = {
        {"D", "GAME.HEX"}, {"D", "GAME.HEX", "GAME.HEX"}, {"D", "GAME.HEX", "./GAME.HEX"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        TempDir fresh;
        fresh.Write("GAME.HEX", image);
        const RunResult run = RunCartix(fresh, args);
        EXPECT_EQ(run.out, BannerText() + "Error:  Specify a name for the output file please...\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(fresh.Read("GAME.HEX"), image);
        EXPECT_EQ(fresh.List(), std::vector<std::string>{"GAME.HEX"});
    }
}

TEST_F(HexDumpTest, MissingInputIsReported) {
    dir.MakeDirectory("folder");
    // No name, a name that does not exist, a folder and an empty name all get the same message.
    // The lower-case d shows that the command letter may be typed in either case.
    const std::vector<std::vector<std::string>> cases = {
        {"D"}, {"d", "missing.gb"}, {"D", "folder", "OUT.HEX"}, {"D", "", "OUT.HEX"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args.size() > 1 ? args[1] : "(none)");
        const RunResult run = RunCartix(dir, args);
        EXPECT_EQ(run.out, BannerText() + "\nError:  Inputfile not found!\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"folder"});
    }
}

TEST_F(HexDumpTest, FileThatIsNoImageLeavesNoOutputAndKeepsAnExistingOne) {
    const Bytes notImage = ImageBuilder().Pattern().BreakLogo().Build();
    dir.Write("GAME.GB", notImage);
    dir.Write("KEEP.HEX", "keep me");
    // The first run would create GAME.HEX and the second would empty KEEP.HEX if the output were
    // opened before the image is checked.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"D", "GAME.GB"}, {"D", "GAME.GB", "KEEP.HEX"}}) {
        SCOPED_TRACE(args.size());
        const RunResult run = RunCartix(dir, args);
        EXPECT_EQ(run.out, BannerText() + "Error:  File is not a Game Boy ROM image!\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"GAME.GB", "KEEP.HEX"}));
        EXPECT_EQ(Text(dir.Read("KEEP.HEX")), "keep me");
        EXPECT_EQ(dir.Read("GAME.GB"), notImage);
    }
}

// Intel HEX addresses 32 bits: a ROM past 4 GB would wrap onto addresses already written. The
// image is sparse; the file-size limit keeps a dump that was not refused from filling the disk.
TEST_F(HexDumpTest, RomOver4GigabytesIsRefusedBeforeTheOutputIsCreated) {
    if (!WhyNoFullDisk().empty()) {
        GTEST_SKIP() << "no file-size limit here to keep a dump that is not refused in bounds";
    }
    dir.Write("BIG.GB", ImageBuilder().Build());
    std::error_code failed;
    // Extends the valid image to 8192 bytes past 4 GB. The error_code form reports failure instead
    // of throwing, so a file system that cannot hold such a file skips the test.
    std::filesystem::resize_file(dir / "BIG.GB", (std::uintmax_t{1} << 32) + 8192, failed);
    if (failed) {
        GTEST_SKIP() << "no file past 4 GB can be made here";
    }
    dir.Write("KEEP.HEX", "keep me");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"D", "BIG.GB"}, {"D", "BIG.GB", "KEEP.HEX"}}) {
        SCOPED_TRACE(args.size());
        const RunResult run =
            RunCartix(dir, args, {.input = "", .dropPrivileges = false, .fileSizeLimit = 1 << 20});
        EXPECT_EQ(run.out, BannerText() + "\nError:  Inputfile is larger than 4 GB!\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"BIG.GB", "KEEP.HEX"}));
        EXPECT_EQ(Text(dir.Read("KEEP.HEX")), "keep me");
    }
}

// A ROM part that ends 5 bytes into a record: the read of that record comes up short, which
// stops the output after the record's first 9 characters.
TEST_F(HexDumpTest, RomEndingInsideARecordLeavesItsFirstNineCharacters) {
    const std::string whole = DumpOf(ImageBuilder().Pattern().Build());
    const Bytes image = ImageBuilder(32768 + 5).Pattern().CopierHeader().Build();
    dir.Write("IN.GB", image);
    const RunResult run = RunCartix(dir, {"D", "IN.GB", "OUT.HEX"});
    EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
    EXPECT_EQ(run.status, 100);
    // The 2048 whole records are there, then the colon, count 10, address 8000 and type 00 of the
    // cut one. The count is the full 16 although just 5 bytes exist, and no end record follows.
    EXPECT_EQ(Text(dir.Read("OUT.HEX")),
              whole.substr(0, whole.size() - kEndRecordLine.size()) + ":10800000");
    EXPECT_EQ(dir.Read("IN.GB"), image);
}

// The ROM ends inside a record just before, at and after the start of a 64 KB segment, and two
// segments on: the records before it are whole, and the cut record leaves its first 9
// characters, after its Extended Linear Address record where it opens a segment.
TEST_F(HexDumpTest, RomEndingInsideARecordNearASegmentStart) {
    for (const std::size_t size : {65536u - 16 + 3, 65536u + 5, 3 * 65536u + 15}) {
        SCOPED_TRACE(size);
        // Rounds down to whole records: 65523 gives 65520, inside the first segment, while 65541
        // gives 65536 and 196623 gives 196608, which both open a segment.
        const std::size_t whole = size - size % 16;
        const std::string dump = DumpOf(ImageBuilder(whole).Pattern().CopierHeader().Build());
        std::string expected = dump.substr(0, dump.size() - kEndRecordLine.size());
        // The reference dump ends exactly at the segment's start and so has no address record for
        // it; the record is built here by hand.
        if (whole % 65536 == 0) {
            char segment[32];
            std::snprintf(segment, sizeof segment, ":02000004%04X",
                          static_cast<unsigned>(whole >> 16));
            // For 196608 the sum is 2 + 4 + 0 + 3 = 9, so the checksum is F7. It is written at
            // offset 13, right after the colon and twelve digits.
            const unsigned sum = 2 + 4 + (whole >> 24) + ((whole >> 16) & 0xFF);
            std::snprintf(segment + 13, sizeof segment - 13, "%02X\r\n", (256 - sum % 256) % 256);
            expected += segment;
        }
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, ":10%04X00", static_cast<unsigned>(whole & 0xFFFF));
        expected += prefix;

        dir.Write("IN.GB", ImageBuilder(size).Pattern().CopierHeader().Build());
        const RunResult run = RunCartix(dir, {"D", "IN.GB", "OUT.HEX"});
        EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
        EXPECT_EQ(run.status, 100);
        EXPECT_EQ(Text(dir.Read("OUT.HEX")), expected);
    }
}

// A write stopped by the file-size limit, anywhere in the dump: the file holds the dump's text
// up to the limit.
TEST_F(HexDumpTest, WriteStoppedByTheSizeLimitKeepsTheTextThatFitted) {
    if (const std::string why = WhyNoFullDisk(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string dump = DumpOf(ImageBuilder(4 * 65536).Pattern().Build());
    // The limits stop the write after one character, exactly at the end of the first segment's
    // 4096 lines, inside a later record, and just before the final line feed.
    for (const std::size_t limit :
         {std::size_t{1}, std::size_t{45 * 4096}, std::size_t{500000}, dump.size() - 1}) {
        SCOPED_TRACE(limit);
        const RunResult run =
            RunCartix(dir, {"D", "IN.GB", "OUT.HEX"},
                      {.input = "", .dropPrivileges = false, .fileSizeLimit = limit});
        EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
        EXPECT_EQ(run.status, 101);
        EXPECT_EQ(Text(dir.Read("OUT.HEX")), dump.substr(0, limit));
    }
}

// The ROM ends inside a record, and the file-size limit stops a write: the status is that of
// whichever failed first. The text before the cut record, its first 9 characters included, is
// written before the short read; when it all fits, the short read is the one failure.
TEST_F(HexDumpTest, WriteStoppedNearARomEndingInsideARecordReportsTheFirstFailure) {
    if (const std::string why = WhyNoFullDisk(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // Two 64 KB pieces: the last record, at 0x1FFF0, holds 5 bytes.
    const std::size_t whole = 2 * 65536 - 16;
    const std::string dump = DumpOf(ImageBuilder(whole).Pattern().CopierHeader().Build());
    // All that can be written before the short read: the whole records and the first 9 characters
    // of the cut one. With room for exactly this much the write succeeds, and the status turns
    // from 101 to 100.
    const std::string text = dump.substr(0, dump.size() - kEndRecordLine.size()) + ":10FFF000";
    dir.Write("IN.GB", ImageBuilder(whole + 5).Pattern().CopierHeader().Build());
    const struct {
        const char* name;
        std::size_t limit;
        int status;
    } cases[] = {
        {"early in the first piece", 1000, 101},
        {"in the last piece's records", text.size() - 100, 101},
        {"in the cut record's first characters", text.size() - 4, 101},
        {"after all the text", text.size(), 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult run =
            RunCartix(dir, {"D", "IN.GB", "OUT.HEX"},
                      {.input = "", .dropPrivileges = false, .fileSizeLimit = c.limit});
        EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(Text(dir.Read("OUT.HEX")), text.substr(0, c.limit));
    }
}

TEST_F(HexDumpTest, OutputThatCannotBeWrittenGivesTheTrailer) {
    if (const std::string why = WhyUnprivilegedRunsFail(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const Bytes image = ImageBuilder().Pattern().Build();
    dir.Write("IN.GB", image);
    dir.MakeDirectory("folder");
    dir.Write("locked.hex", "locked");
    // Root may write to a read-only file, so the runs below drop their privileges for this mode to
    // have an effect.
    chmod((dir / "locked.hex").c_str(), 0444);
    const FullDisk disk;
    // A failed create gives its own number, not that of the later writes to no open file (103);
    // a full disk refuses the first write (101).
    struct Case {
        std::string output;
        int status;
    };
    std::vector<Case> cases = {{"nodir/OUT.HEX", 3}, {"folder", 5}, {"locked.hex", 5}};
    if (WhyNoFullDisk().empty()) {
        cases.push_back({disk.Path(), 101});
    }
    for (const auto& [output, status] : cases) {
        SCOPED_TRACE(output);
        RunOptions options = {.input = "", .dropPrivileges = true};
        // Only the full-disk case takes the options that FullDisk supplies; the others must fail
        // when the output is created.
        if (output == disk.Path()) {
            options = disk.For(options);
        }
        const RunResult run = RunCartix(dir, {"D", "IN.GB", output}, options);
        EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
        EXPECT_EQ(run.status, status);
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"IN.GB", "folder", "locked.hex"}));
        EXPECT_EQ(Text(dir.Read("locked.hex")), "locked");
        EXPECT_EQ(dir.Read("IN.GB"), image);
    }
}

// Within 64 KB no address needs extending. Beyond that, Intel HEX offers both segment and linear
// address records, so two correct writers could differ, and the larger dump below is compared by
// its bytes instead.
TEST_F(HexDumpTest, UpTo64KilobytesTheDumpIsWhatObjcopyWrites) {
    if (!HaveObjcopy()) {
        GTEST_SKIP() << "objcopy is not on PATH";
    }
    for (const std::size_t size : {std::size_t{8192}, std::size_t{32768}, std::size_t{65536}}) {
        SCOPED_TRACE(size);
        const Bytes rom = ImageBuilder(size).Pattern().Rom();
        const std::string dump = DumpOf(rom);
        dir.Write("rom.bin", rom);
        ASSERT_EQ(Objcopy("-I binary -O ihex " + (dir / "rom.bin") + " " + (dir / "ref.hex")), 0);
        EXPECT_EQ(dump, Text(dir.Read("ref.hex")));
    }
}

TEST_F(HexDumpTest, ObjcopyReadsA256KilobyteDumpBackToTheImage) {
    if (!HaveObjcopy()) {
        GTEST_SKIP() << "objcopy is not on PATH";
    }
    const Bytes rom = ImageBuilder(256 * 1024).Pattern().Rom();
    // Called for the OUT.HEX it leaves behind, which objcopy reads next. The image has a copier
    // header, but the bytes read back must equal the bare ROM.
    DumpOf(ImageBuilder(256 * 1024).Pattern().CopierHeader().Build());
    ASSERT_EQ(Objcopy("-I ihex -O binary " + (dir / "OUT.HEX") + " " + (dir / "back.bin")), 0);
    EXPECT_EQ(dir.Read("back.bin"), rom);
}

}  // namespace
}  // namespace cartix::fixtures
