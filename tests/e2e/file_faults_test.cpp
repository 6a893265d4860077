#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "bps_patch.hpp"
#include "image_builder.hpp"
#include "ips_patch.hpp"
#include "run_cartix.hpp"

namespace cartix::fixtures {
namespace {

constexpr std::size_t kBlock = 8192;
constexpr std::size_t kSegment = 65536;
constexpr int kShortRead = 100;
constexpr int kShortWrite = 101;

enum class Operation { Read, Write };

// A failure the file layer is made to give: the read or write that reaches `offset` of the
// command's input or output gets the bytes before it through, then fails with `error`, or, with
// 0, comes up short (the input seems to end there; the output takes nothing more).
struct Fault {
    Operation operation;
    std::size_t offset;
    int error;
};

// What a run leaves: the console text, the exit status and the output file.
struct Outcome {
    std::string out;
    int status = 0;
    Bytes output;
};

// S and H as a copy that reads and writes one block at a time would run into the fault:
// `whole` is the output of a run without it, `start` where the copy starts in `input`.
Outcome BlockByBlockCopy(const Bytes& input, std::size_t start, const Bytes& whole,
                         const Fault& fault, const std::string& success) {
    const std::size_t prefix = whole.size() - (input.size() - start);
    Outcome outcome;
    outcome.out = BannerText();
    const auto show = [&outcome](const char* word) {
        outcome.out += "\r";
        if (outcome.status == 0) {
            outcome.out += word;  // text is silenced from the first failure on
        }
    };
    const auto write = [&](std::size_t from, std::size_t count) {
        const std::size_t at = outcome.output.size();
        std::size_t fits = count;
        if (outcome.status == 0 && fault.operation == Operation::Write &&
            at + count > fault.offset) {
            fits = fault.offset > at ? fault.offset - at : 0;
            outcome.status = fault.error != 0 ? fault.error : kShortWrite;
        }
        if (at == from) {  // nothing more goes out after a failed write
            outcome.output.insert(outcome.output.end(), whole.begin() + static_cast<long>(from),
                                  whole.begin() + static_cast<long>(from + fits));
        }
    };
    write(0, prefix);
    for (std::size_t at = start; at < input.size(); at += kBlock) {
        show("Reading ");
        std::size_t count = std::min(kBlock, input.size() - at);
        if (fault.operation == Operation::Read && at + count > fault.offset) {
            if (fault.error != 0) {
                outcome.status = outcome.status != 0 ? outcome.status : fault.error;
                break;
            }
            // The input ends before the length measured at the start: the bytes before the cut
            // go through, and the read after them, which finds nothing, is a short read.
            count = fault.offset > at ? fault.offset - at : 0;
            if (count > 0) {
                show("Writting");
                write(prefix + at - start, count);
                show("Reading ");
            }
            outcome.status = outcome.status != 0 ? outcome.status : kShortRead;
            break;
        }
        show("Writting");
        write(prefix + at - start, count);
    }
    outcome.out += "\r" + (outcome.status == 0 ? success : kIoErrorTrailer);
    return outcome;
}

// D as a dump that reads one record at a time through a read-ahead buffer of one segment would
// run into the fault: `whole` is the dump without it, `start` where the ROM starts in the input.
// A failed read fails the whole buffer refill, at the start of a segment; a short read ends the
// ROM inside a record. Either cut leaves the first 9 characters of the record it strikes.
Outcome RecordByRecordDump(std::size_t start, const std::string& whole, const Fault& fault) {
    Outcome outcome{BannerText() + kIoErrorTrailer, 0, {}};
    if (fault.operation == Operation::Write) {
        outcome.status = fault.error != 0 ? fault.error : kShortWrite;
        outcome.output.assign(whole.begin(), whole.begin() + static_cast<long>(fault.offset));
        return outcome;
    }
    const std::size_t cut = fault.offset - start;
    const std::size_t record = fault.error != 0 ? cut / kSegment * kSegment / 16 : cut / 16;
    outcome.status = fault.error != 0 ? fault.error : kShortRead;
    // 45 characters a data record, 17 an address record in front of every segment but the first.
    const std::size_t text = record * 45 + record / (kSegment / 16) * 17;
    const std::string cutText =
        whole.substr(0, text) + ":10" + Hex4(static_cast<unsigned>(record * 16 % kSegment)) + "00";
    outcome.output.assign(cutText.begin(), cutText.end());
    return outcome;
}

// Reads and writes that fail or come up short inside S's and H's copy and D's dump, in the first
// batch of blocks and later ones, in and at the edges of blocks, segments and the dump's text
// blocks: each run leaves what reading and writing one block or record at a time would leave.
TEST(FileFaultsTest, FailedReadsAndWritesLeaveWhatABlockByBlockRunLeaves) {
    constexpr std::size_t kBlocks = 20;
    TempDir dir;
    const Bytes bare = ImageBuilder(kBlocks * kBlock).Pattern().Build();
    const Bytes copier = ImageBuilder(kBlocks * kBlock).Pattern().CopierHeader().Build();
    dir.Write("game.bin", bare);
    dir.Write("game.smc", copier);
    const auto wholeRun = [&dir](const std::vector<std::string>& args) {
        const RunResult run = RunCartix(dir, args);
        EXPECT_EQ(run.status, 0);
        return dir.Read(args[2]);
    };
    const Bytes stripped = wholeRun({"S", "game.smc", "whole.bin"});
    const Bytes added = wholeRun({"H", "game.bin", "whole.gb"});
    const Bytes dumped = wholeRun({"D", "game.smc", "whole.hex"});
    const std::string dump(dumped.begin(), dumped.end());

    constexpr Operation kRead = Operation::Read;
    constexpr Operation kWrite = Operation::Write;
    const struct {
        const char* command;
        Fault fault;
    } cases[] = {
        {"S", {kRead, 512 + 3 * kBlock + 100, 5}},
        {"S", {kRead, 512, 31}},
        {"S", {kRead, 512 + 9 * kBlock, 31}},
        {"S", {kRead, 512 + 5 * kBlock + 7, 0}},
        {"S", {kRead, 512 + 16 * kBlock, 0}},
        {"S", {kWrite, 3 * kBlock + 100, 5}},
        {"S", {kWrite, 8 * kBlock, 0}},
        {"H", {kRead, 100, 5}},
        {"H", {kRead, 9 * kBlock + 1, 5}},
        {"H", {kRead, 13 * kBlock + 5, 0}},
        {"H", {kRead, 7 * kBlock + 8000, 0}},
        {"H", {kWrite, 200, 5}},
        {"H", {kWrite, 512 + 9 * kBlock, 0}},
        {"D", {kRead, 512 + 300, 5}},
        {"D", {kRead, 512 + kSegment + 300, 5}},
        {"D", {kRead, 512 + 2 * kSegment, 31}},
        {"D", {kRead, 512 + kSegment + 5, 0}},
        {"D", {kRead, 512 + 2 * kSegment, 0}},
        {"D", {kWrite, 100000, 5}},
        {"D", {kWrite, 45 * 4096, 0}},
    };
    for (const auto& c : cases) {
        const Fault& fault = c.fault;
        const std::string command = c.command;
        // The command's own files: the output, and the input's second opening (the first is
        // the check that it exists; the probe's comes after).
        const std::string input = command == "H" ? "game.bin" : "game.smc";
        const std::string plan = std::string(fault.operation == kRead ? "read@" : "write@") +
                                 std::to_string(fault.offset) + "=" + std::to_string(fault.error) +
                                 (fault.operation == kWrite ? "/out" : "/" + input + "#2");
        SCOPED_TRACE(command + " " + plan);
        const RunResult run = RunCartixWithFaults(dir, plan, {command, input, "out"});
        const Outcome expected =
            command == "S"
                ? BlockByBlockCopy(copier, 512, stripped, fault, "Header successfully removed!\n")
            : command == "H"
                ? BlockByBlockCopy(bare, 0, added, fault, "Header successfully added!\n")
                : RecordByRecordDump(512, dump, fault);
        EXPECT_EQ(run.out, expected.out);
        EXPECT_EQ(run.status, expected.status);
        EXPECT_EQ(dir.Read("out"), expected.output);
    }
}

// The identity of an open file (its device and number, on Windows its volume and index) that
// cannot be had is a failed file step, never "another file": each command that compares two
// open files ends with the failure's number before anything is written, here over an output
// that already holds bytes. The looks are counted over the whole run: S, H and D look at the
// probe's file and their input (1, 2), then at the output and the input (3, 4); C and F at the
// image they open first; A at the target and the patch (IPS), or at the patch, the target read
// and the target opened for writing (BPS).
TEST(FileFaultsTest, AnIdentityThatCannotBeHadEndsTheCommandWithItsNumber) {
    TempDir dir;
    const Bytes image = ImageBuilder().Title("SAME").Build();  // both checksums corrupt
    dir.Write("game.gb", image);
    dir.Write("game.smc", ImageBuilder().CopierHeader().Build());
    dir.Write("patch.ips", IpsPatch().Record(0x150, {1, 2, 3}).End().Build());
    dir.Write("patch.bps", BpsPatch(image).TargetRead({1, 2}).SourceRead(image.size() - 2).Build());
    dir.Write("out", std::string_view("old bytes"));
    const std::string trailer = BannerText() + kIoErrorTrailer;
    const struct {
        std::vector<std::string> args;
        const char* plan;
        int status;
        std::string out;
    } cases[] = {
        {{"S", "game.smc", "out"}, "identify#1=31", 31, trailer},
        {{"S", "game.smc", "out"}, "identify#3=5", 5, trailer},
        {{"H", "game.gb", "out"}, "identify#4=31", 31, trailer},
        {{"D", "game.gb", "out"}, "identify#3=6", 6, trailer},
        {{"C", "game.gb"}, "identify#1=5", 5, trailer},
        {{"F", "game.gb"}, "identify#1=5", 5, BannerText() + "Fatal I/O error 5\n"},
        {{"A", "patch.ips", "game.gb"}, "identify#1=31", 31, trailer},
        {{"A", "patch.ips", "game.gb"}, "identify#2=5", 5, trailer},
        {{"A", "patch.bps", "game.gb"}, "identify#2=31", 31, trailer},
        {{"A", "patch.bps", "game.gb"}, "identify#3=5", 5, trailer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.plan);
        const Snapshot before = TakeSnapshot(dir);
        const RunResult run = RunCartixWithFaults(dir, c.plan, c.args, {.input = "Y"});
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(TakeSnapshot(dir), before);
    }
}

// A close that fails after the work is a failed run: the success line never shows, only the
// trailer, or F's fatal error. The closes are counted over the whole run: the check of the
// name's existence, the probe's (two for a repair, which probes again), then the command's
// own; a repair closes its file for writing and then the one that holds its lock.
TEST(FileFaultsTest, AFailedCloseShowsNoSuccessLine) {
    TempDir dir;
    const Bytes corrupt = ImageBuilder().Title("CLOSE").Build();
    const Bytes correct = ImageBuilder().Title("CLOSE").FixChecksums().Build();
    const std::string fatal = "Fatal I/O error 5\n";
    const struct {
        std::vector<std::string> args;
        const Bytes& image;
        const char* plan;
        std::string success;  // the end of the run without the fault
        std::string failure;  // what stands in its place with it
    } cases[] = {
        {{"S", "game.smc", "out"},
         corrupt,
         "close#3=5",
         "Header successfully removed!\n",
         kIoErrorTrailer},
        {{"S", "game.smc", "out"},
         corrupt,
         "close#4=5",
         "Header successfully removed!\n",
         kIoErrorTrailer},
        {{"H", "game.gb", "out"},
         corrupt,
         "close#4=5",
         "Header successfully added!\n",
         kIoErrorTrailer},
        {{"C", "game.gb"},
         corrupt,
         "close#4=5",
         "\nComplement checksum is fixed!\n",
         kIoErrorTrailer},
        {{"C", "game.gb"},
         corrupt,
         "close#5=5",
         "\nComplement checksum is fixed!\n",
         kIoErrorTrailer},
        {{"C", "game.gb"},
         correct,
         "close#3=5",
         "\nComplement checksum is not corrupted!\n",
         kIoErrorTrailer},
        {{"F", "game.gb"}, corrupt, "close#3=5", "\nChecksum is fixed!\n", fatal},
        {{"F", "game.gb"}, corrupt, "close#4=5", "\nChecksum is fixed!\n", fatal},
        {{"F", "game.gb"}, correct, "close#3=5", "Checksum is not corrupted!\n", fatal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.plan);
        const auto run = [&](const std::string& plan) {
            dir.Write("game.gb", c.image);
            dir.Write("game.smc", ImageBuilder().CopierHeader().Build());
            return RunCartixWithFaults(dir, plan, c.args, {.input = "Y"});
        };
        const RunResult whole = run("");
        ASSERT_EQ(whole.status, 0);
        ASSERT_TRUE(whole.out.ends_with(c.success)) << whole.out;
        const RunResult failed = run(c.plan);
        EXPECT_EQ(failed.out, whole.out.substr(0, whole.out.size() - c.success.size()) + c.failure);
        EXPECT_EQ(failed.status, 5);
    }
}

// A batch of S's and H's copy that fails once, where reading its blocks again works: the copy
// is whole, but the read failed, and the run says so with the failure's number. The reads are
// counted over the whole run: the probe's logo first, then the copy's batches.
TEST(FileFaultsTest, AReadThatFailsOnceIsReportedThoughItsRetryWorks) {
    TempDir dir;
    dir.Write("game.bin", ImageBuilder(20 * kBlock).Pattern().Build());
    dir.Write("game.smc", ImageBuilder(20 * kBlock).Pattern().CopierHeader().Build());
    const struct {
        std::vector<std::string> args;
        const char* plan;
        int status;
        std::string success;
    } cases[] = {
        {{"S", "game.smc", "out"}, "read#2=5", 5, "Header successfully removed!\n"},
        {{"H", "game.bin", "out"}, "read#3=31", 31, "Header successfully added!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.plan);
        const RunResult whole = RunCartix(dir, c.args);
        const Bytes copy = dir.Read("out");
        ASSERT_TRUE(whole.out.ends_with(c.success)) << whole.out;
        const RunResult failed = RunCartixWithFaults(dir, c.plan, c.args);
        EXPECT_EQ(failed.out,
                  whole.out.substr(0, whole.out.size() - c.success.size()) + kIoErrorTrailer);
        EXPECT_EQ(failed.status, c.status);
        EXPECT_EQ(dir.Read("out"), copy);
    }
}

// A name whose folder is not there is "path not found" (3), a name not there in a folder that is
// "file not found" (2), on every platform: an output in a missing folder, and an input that goes
// away between the check of its existence (open 1) and the command's own open (open 2).
TEST(FileFaultsTest, AMissingFolderIsPathNotFoundAndAMissingFileFileNotFound) {
    const std::string trailer = BannerText() + kIoErrorTrailer;
    // With no output, S and H still read the 4 blocks of the input, each with its two progress
    // words silenced.
    const std::string copied = BannerText() + std::string(2 * 4 + 1, '\r') + kIoErrorTrailer;
    const struct {
        std::vector<std::string> args;
        const char* plan;
        int status;
        const std::string& out;
    } cases[] = {
        {{"H", "roms/game.gb", "nodir/game.smc"}, "", 3, copied},
        {{"S", "roms/game.smc", "nodir/nodir/game.bin"}, "", 3, copied},
        {{"H", "roms/game.gb", "out.smc"}, "open#2:rename:roms:gone", 3, trailer},
        {{"D", "roms/game.gb", "out.hex"}, "open#2:rename:roms:gone", 3, trailer},
        {{"H", "roms/game.gb", "out.smc"}, "open#2:rename:roms/game.gb:roms/moved.gb", 2, trailer},
        {{"D", "roms/game.gb", "out.hex"}, "open#2:rename:roms/game.gb:roms/moved.gb", 2, trailer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[2] + " " + c.plan);
        TempDir run;
        run.MakeDirectory("roms");
        run.Write("roms/game.gb", ImageBuilder().Build());
        run.Write("roms/game.smc", ImageBuilder().CopierHeader().Build());
        const RunResult result = RunCartixWithFaults(run, c.plan, c.args);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.status, c.status);
        EXPECT_FALSE(run.Exists(c.args[2]));
    }
}

// An output that is there already and cannot be cut to nothing (the emptying of the created file
// fails) is a failed file step: the command ends with its number and the trailer. The work goes
// on under deferred checking, so the bytes that are not text land over the old ones: S's, H's and
// P's output is whole (it is longer than the old bytes), while D's text is held back and the old
// bytes stay.
TEST(FileFaultsTest, AnOutputThatCannotBeEmptiedEndsWithTheFailuresNumber) {
    const Bytes image = ImageBuilder().Title("EMPTY").Build();
    const Bytes copier = ImageBuilder().Title("EMPTY").CopierHeader().Build();
    const std::string old = "old bytes";
    const std::string trailer = BannerText() + kIoErrorTrailer;
    // S and H read the 4 blocks of the input, each with its two progress words silenced.
    const std::string copied = BannerText() + std::string(2 * 4 + 1, '\r') + kIoErrorTrailer;
    const struct {
        std::vector<std::string> args;
        int error;
        const std::string& out;
        bool keepsOld;
    } cases[] = {
        {{"S", "game.smc", "out"}, 5, copied, false},
        {{"H", "game.gb", "out"}, 31, copied, false},
        {{"D", "game.gb", "out"}, 5, trailer, true},
        {{"P", "game.gb", "hack.gb", "out"}, 5, trailer, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        TempDir dir;
        dir.Write("game.gb", image);
        dir.Write("game.smc", copier);
        dir.Write("hack.gb", ImageBuilder().Title("HACK").Build());
        ASSERT_EQ(RunCartix(dir, c.args).status, 0);
        const Bytes whole = dir.Read("out");
        ASSERT_GT(whole.size(), old.size());
        dir.Write("out", old);
        const RunResult run =
            RunCartixWithFaults(dir, "empty#1=" + std::to_string(c.error), c.args);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.status, c.error);
        EXPECT_EQ(dir.Read("out"), c.keepsOld ? ToBytes(old) : whole);
    }
}

// Memory that cannot be had ends C, F, S and H with the refusal before any file is written or
// created: C at its file buffer (64 KB), F at its running sums (128 KB, after the file buffer),
// S and H at their copy buffer (a batch of 8 blocks and room for the copier header). A's case is
// its own (tests/e2e/ips_test.cpp).
TEST(FileFaultsTest, MemoryThatCannotBeHadIsRefusedBeforeAnyFileChanges) {
    TempDir dir;
    dir.Write("game.gb", ImageBuilder().Title("MEMORY").Build());  // both checksums corrupt
    dir.Write("game.smc", ImageBuilder().Title("MEMORY").CopierHeader().Build());
    const struct {
        std::vector<std::string> args;
        const char* plan;
    } cases[] = {
        {{"C", "game.gb"}, "memory@65536"},
        {{"F", "game.gb"}, "memory@131072"},
        {{"S", "game.smc", "out.bin"}, "memory@66048"},
        {{"H", "game.gb", "out.smc"}, "memory@66048"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.plan);
        const Snapshot before = TakeSnapshot(dir);
        const RunResult run = RunCartixWithFaults(dir, c.plan, c.args, {.input = "Y"});
        EXPECT_EQ(run.out, BannerText() + "\nError:  Not enough memory!\n");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(TakeSnapshot(dir), before);
    }
}

}  // namespace
}  // namespace cartix::fixtures
