/*
 * Runs the P command on pairs of files in a temporary directory and checks the patch it makes, its
 * console text and its exit status. Tests of successful runs go through Create, which writes both
 * inputs, runs P and checks everything but the patch itself; the test then reads the patch back
 * and compares its bytes or applies it to the original. Tests of refusals and failed writes call
 * RunCartix directly and check what is left in the directory. Files stay between calls within a
 * test, so a patch must be read before the next run under the same name replaces it.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "bps_patch.hpp"
#include "full_disk.hpp"
#include "image_builder.hpp"
#include "ips_patch.hpp"
#include "patch_game.hpp"
#include "run_cartix.hpp"
#include "temp_dir.hpp"

namespace cartix::fixtures {
namespace {

// The test that uses this expects it right after the banner, without the empty line that the other
// refusals have in between.
const std::string kSpecifyOutputName = "Error:  Specify a name for the output file please...\n";
const std::string kHeaderLeftOut = "Smart Card header left out, the patch is for the bare ROM!\n";

// A file of bytes that is no Game Boy image: P takes any two files.
Bytes Original(std::size_t size = 0x200) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // Values run from 0x80 to 0xE0, so ASCII letters, 0x00 and 0xFF never occur and a test
        // that writes one of them is sure to change the byte.
        bytes[i] = static_cast<std::uint8_t>(0x80 + i % 97);
    }
    return bytes;
}

// The original with three bytes put in at 0x134.
Bytes Modified() {
    Bytes bytes = Original();
    bytes[0x134] = 'N';
    bytes[0x135] = 'E';
    bytes[0x136] = 'W';
    return bytes;
}

// The name as the success line shows it.
std::string Upper(std::string name) {
    for (char& c : name) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char may hold.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

class CreateTest : public ::testing::Test {
  protected:
    // Makes a patch from orig.gb to hack.gb with P, under `patchName` when given, and checks the
    // console text, the status and that the two inputs stay as they were.
    void Create(const Bytes& original, const Bytes& modified, const std::string& patchName,
                const std::string& shownName, const std::string& note = "") const {
        dir.Write("orig.gb", original);
        dir.Write("hack.gb", modified);
        std::vector<std::string> args = {"P", "orig.gb", "hack.gb"};
        // An empty name leaves the argument out altogether, so P has to derive the output name
        // from the modified file: hack.gb gives hack.bps.
        if (!patchName.empty()) {
            args.push_back(patchName);
        }
        const RunResult run = RunCartix(dir, args);
        EXPECT_EQ(run.out, BannerText() + "\n" + note + shownName + " successfully created!\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.Read("orig.gb"), original);
        EXPECT_EQ(dir.Read("hack.gb"), modified);
    }

    // GoogleTest builds a new fixture object for each test, so tests share no files.
    TempDir dir;
};

TEST_F(CreateTest, MakesTheBpsPatchThatAppliesToTheOriginal) {
    Create(Original(), Modified(), "", "HACK.BPS");
    // The three actions cover the whole 0x200 bytes: 0x134 unchanged, 3 new, then 0x200 - 0x137 =
    // 0xC9 unchanged.
    const Bytes expected =
        BpsPatch(Original()).SourceRead(0x134).TargetRead(ToBytes("NEW")).SourceRead(0xC9).Build();
    const Bytes patch = dir.Read("hack.bps");
    EXPECT_EQ(patch, expected);
    EXPECT_EQ(ApplyPatchToGame(dir, "hack.bps", patch, Original()), Modified());
}

TEST_F(CreateTest, MakesAnIpsPatchForANameEndingInIps) {
    const Bytes expected = IpsPatch().Record(0x134, ToBytes("NEW")).End().Build();
    for (const char* name : {"hack.ips", "HACK.IPS", "Hack.Ips"}) {
        SCOPED_TRACE(name);
        Create(Original(), Modified(), name, "HACK.IPS");
        const Bytes patch = dir.Read(name);
        EXPECT_EQ(patch, expected);
        EXPECT_EQ(ApplyPatchToGame(dir, name, patch, Original()), Modified());
        // Where the file system ignores case, the three names are one file; removing it makes the
        // next pass create its own.
        std::filesystem::remove(dir / name);
    }
}

TEST_F(CreateTest, AnyOtherNameGetsBps) {
    // Near misses for the ending: another extension, .ips in the middle, ips without a dot, and no
    // extension. The name is kept as given, with nothing appended.
    for (const char* name : {"out.ups", "out.ips.txt", "ips", "out"}) {
        SCOPED_TRACE(name);
        Create(Original(), Modified(), name, Upper(name));
        const Bytes patch = dir.Read(name);
        EXPECT_EQ(Bytes(patch.begin(), patch.begin() + 4), ToBytes("BPS1"));
    }
}

TEST_F(CreateTest, RoundTripsGrowingShrinkingAndEmptyFiles) {
    // The 21 bytes in front shift the whole original. As 21 is no multiple of the pattern's period
    // of 97, no original byte matches the one at the same offset in the longer file.
    const Bytes longer = [] {
        Bytes bytes = ToBytes("A header put in front");
        const Bytes original = Original(0x3000);
        bytes.insert(bytes.end(), original.begin(), original.end());
        bytes.insert(bytes.end(), 0x200, 0xFF);
        return bytes;
    }();
    const struct {
        const char* name;
        Bytes original;
        Bytes modified;
    } cases[] = {
        {"longer", Original(0x3000), longer},
        {"shorter", longer, Original(0x3000)},
        {"from nothing", {}, Original()},
        {"to nothing", Original(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // IPS records only write bytes, so the shrinking cases pass in this format only if the
        // patch also conveys the shorter length.
        for (const char* patchName : {"hack.bps", "hack.ips"}) {
            SCOPED_TRACE(patchName);
            Create(c.original, c.modified, patchName, Upper(patchName));
            EXPECT_EQ(ApplyPatchToGame(dir, patchName, dir.Read(patchName), c.original),
                      c.modified);
        }
    }
}

TEST_F(CreateTest, MissingInputsAreRefused) {
    dir.Write("orig.gb", Original());
    const struct {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"P", "none.gb", "orig.gb"}, "Error:  Inputfile not found!\n"},
        {{"P", "orig.gb", "none.gb"}, "Error:  Targetfile not found!\n"},
        {{"P", "orig.gb"}, "Error:  Targetfile not found!\n"},
        {{"P"}, "Error:  Inputfile not found!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        const RunResult run = RunCartix(dir, c.args);
        EXPECT_EQ(run.out, BannerText() + "\n" + c.message);
        EXPECT_EQ(run.status, 1);
        // The listing also proves that no patch file was created before the refusal.
        EXPECT_EQ(dir.List(), std::vector<std::string>{"orig.gb"});
    }
}

TEST_F(CreateTest, APatchNamingAnInputIsRefused) {
    dir.Write("orig.gb", Original());
    dir.Write("hack.gb", Modified());
    dir.MakeDirectory("sub");
    // The link is the same file as hack.gb under an unrelated name, so comparing paths, even
    // normalized ones, would not catch it.
    std::filesystem::create_hard_link(dir / "hack.gb", dir / "link.bps");
    for (const char* name : {"orig.gb", "hack.gb", "./hack.gb", "sub/../orig.gb", "link.bps"}) {
        SCOPED_TRACE(name);
        const RunResult run = RunCartix(dir, {"P", "orig.gb", "hack.gb", name});
        EXPECT_EQ(run.out, BannerText() + kSpecifyOutputName);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(dir.Read("orig.gb"), Original());
        EXPECT_EQ(dir.Read("hack.gb"), Modified());
    }
}

TEST_F(CreateTest, IpsRefusesAChangeAt16Megabytes) {
    // 0x1000000 is the first offset that does not fit the three-byte offset of an IPS record,
    // whose highest is 0xFFFFFF.
    constexpr std::size_t k16M = std::size_t{1} << 24;
    dir.Write("orig.gb", Bytes(k16M + 8192, 0));
    Bytes modified(k16M + 8192, 0);
    // The sole difference lies exactly on the limit, so a check that is off by one would let it
    // through.
    modified[k16M] = 1;
    dir.Write("hack.gb", modified);
    // An output that already exists shows that the refusal comes before the file is opened for
    // writing.
    dir.Write("hack.ips", "kept");
    const RunResult run = RunCartix(dir, {"P", "orig.gb", "hack.gb", "hack.ips"});
    EXPECT_EQ(
        run.out,
        BannerText() + "\nError:  IPS cannot reach changes at or past 16 MB, use a BPS patch!\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.Read("hack.ips"), ToBytes("kept"));
}

TEST_F(CreateTest, CopierHeadersAreLeftOut) {
    const Bytes rom = ImageBuilder().Pattern().Rom();
    const Bytes hackedRom = ImageBuilder().Pattern().Title("HACKED").Rom();
    const struct {
        const char* name;
        Bytes original;
        Bytes modified;
    } cases[] = {
        {"original in copier form", ImageBuilder().Pattern().CopierHeader(0xAA).Build(), hackedRom},
        {"modified in copier form", rom,
         ImageBuilder().Pattern().Title("HACKED").CopierHeader(0x55).Build()},
        {"both", ImageBuilder().Pattern().CopierHeader(0xAA).Build(),
         ImageBuilder().Pattern().Title("HACKED").CopierHeader(0x55).Build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The note is expected once, even when both inputs have a header.
        Create(c.original, c.modified, "", "HACK.BPS", kHeaderLeftOut);
        EXPECT_EQ(ApplyPatchToGame(dir, "hack.bps", dir.Read("hack.bps"), rom), hackedRom);
    }
    // A length that is not whole blocks, but no logo behind 512 bytes: the file is taken whole.
    Bytes odd = Original(8192 + 512);
    Bytes oddModified = odd;
    // Byte 3 lies within the first 512 bytes: if they were dropped as a header, this change would
    // be missing from the patch. The default empty note also checks that no header message
    // appears.
    oddModified[3] = 0;
    Create(odd, oddModified, "", "HACK.BPS");
    EXPECT_EQ(ApplyPatchToGame(dir, "hack.bps", dir.Read("hack.bps"), odd), oddModified);
}

TEST_F(CreateTest, AFailedWriteEndsWithTheTrailerAndItsNumber) {
    dir.Write("orig.gb", Original());
    dir.Write("hack.gb", Modified());
    dir.MakeDirectory("folder");
    const FullDisk disk;
    struct Case {
        std::string output;
        int status;
    };
    std::vector<Case> cases = {{"nodir/hack.bps", kOnWindows ? 3 : 2}, {"folder", 5}};
    // An empty reason means that a full disk can be had here; otherwise that case is left out.
    if (WhyNoFullDisk().empty()) {
        cases.push_back({disk.Path(), 101});
    }
    for (const auto& [output, status] : cases) {
        SCOPED_TRACE(output);
        RunOptions options;
        if (output == disk.Path()) {
            options = disk.For(options);
        }
        const RunResult run = RunCartix(dir, {"P", "orig.gb", "hack.gb", output}, options);
        EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
        EXPECT_EQ(run.status, status);
        // Neither a partial patch nor a temporary file may remain, and the folder named as output
        // must still be there.
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"folder", "hack.gb", "orig.gb"}));
    }
}

}  // namespace
}  // namespace cartix::fixtures
