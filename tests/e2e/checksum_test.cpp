/*
 * Runs C, which checks and repairs the header's complement byte, and F, which does the same for
 * the two-byte sum over the ROM, as whole program runs on images built for the purpose. A run is
 * judged by three things together: the text it writes, its exit status and the bytes left in
 * game.gb. ProgressText and ChecksumLine work out F's display independently from the ROM bytes, so
 * the piped runs can be compared character by character. The last tests repeat the work at a
 * pseudo-terminal, where echo, Ctrl-C and a thinner progress display come into play.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "pty_run.hpp"
#include "run_cartix.hpp"

namespace cartix::fixtures {
namespace {

// Offsets count from the start of the ROM, not of the file. In a copier-form image kCopier is
// added first, so the complement byte lies at 512 + 0x14D = 0x34D.
constexpr std::size_t kComplementAt = 0x14D;
// The first of two bytes, the high one first: a sum of 0x162D is stored as 0x16 here and 0x2D at
// 0x14F.
constexpr std::size_t kChecksumAt = 0x14E;
constexpr std::size_t kCopier = 512;

// The questions end in a space and no line break. The break follows only once a key has been read,
// so the tests add it per answered prompt and leave it off where input ends.
const std::string kComplementQuestion =
    "Complement checksum is corrupt! Do you want to fix it? [Y/N] ";
const std::string kChecksumQuestion = "Checksum is corrupt! Do you want to fix it? [Y/N] ";

// A count of 0 gives an empty string, which the end-of-input test relies on when no invalid key
// comes before the end.
std::string Repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += text;
    }
    return out;
}

// What F writes while it sums the ROM bytes before `end`: "Calculating...", then after every
// byte the running sum and the return to column 15 (a carriage return and the 14 characters
// before it again).
std::string ProgressText(const Bytes& rom, std::size_t end, unsigned* sum) {
    std::string out = "Calculating...";
    *sum = 0;
    // `end` is a ROM offset, so a run on a shortened file can be predicted from the full ROM by
    // stopping early. The sum is also handed back through `sum`, for callers that need the number
    // as well as the text.
    for (std::size_t i = 0; i < end; ++i) {
        // The stored checksum is not part of its own sum, and its two bytes produce no rewrite
        // either. An image of 0x150 bytes therefore shows 0x14E sums.
        if (i == kChecksumAt || i == kChecksumAt + 1) {
            continue;
        }
        *sum = (*sum + rom[i]) & 0xFFFF;
        // The sum wraps at 16 bits, so four hex digits are enough and each rewrite is 19
        // characters long: 4 digits, the carriage return and the 14 characters of the label.
        out += Hex4(*sum) + "\rCalculating...";
    }
    return out;
}

// F's whole first line: the progress display, then the result from column 1.
std::string ChecksumLine(const Bytes& rom) {
    unsigned sum = 0;
    const std::string progress = ProgressText(rom, rom.size(), &sum);
    return progress + "\rCalculated checksum : $" + Hex4(sum) + "\n";
}

// Works on its own copy, so the caller's image stays available as the state before the repair. The
// at() call throws if an offset falls outside the image, rather than letting a wrong expectation
// grow or corrupt it.
Bytes With(Bytes bytes, std::size_t offset, std::initializer_list<std::uint8_t> values) {
    for (std::uint8_t value : values) {
        bytes.at(offset++) = value;
    }
    return bytes;
}

// The fixture gives every test a scratch directory of its own. Within a test, runs share that
// directory, so loops write game.gb afresh before each case.
class ChecksumTest : public ::testing::Test {
  protected:
    // `input` is all the program can read: an empty string means end of input at the first
    // question. `dropPrivileges` matters for the read-only tests, since a privileged user could
    // write to the file despite its mode.
    RunResult Run(const std::vector<std::string>& args, const std::string& input,
                  bool dropPrivileges = false) {
        return RunCartix(dir, args, {.input = input, .dropPrivileges = dropPrivileges});
    }

    void MakeReadOnly(const std::string& name) { ASSERT_EQ(chmod((dir / name).c_str(), 0444), 0); }

    TempDir dir;
};

// ---- C: complement checksum ----

TEST_F(ChecksumTest, ComplementOfTheWorkedHeaders) {
    // The complement starts at 0 and, for each of the 25 bytes from 0x134 to 0x14C, loses the byte
    // and 1 more. All zeros give -25, which is 0xE7; the letters of TEST add up to 0x140, so the
    // result drops by 0x40 to 0xA7.
    const struct {
        const char* name;
        ImageBuilder image;
        std::uint8_t complement;
    } cases[] = {
        {"all 0x00", ImageBuilder(), 0xE7},
        {"TEST", ImageBuilder().Title("TEST"), 0xA7},
        {"every byte set", ImageBuilder().Title("ZELDA").Fill(0x139, 20, 0x81), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes before = c.image.Build();
        // A 0 in the table means that no worked value is given, and the reference function
        // supplies it. A case whose true complement is 0 would take this path too, with the same
        // outcome.
        const std::uint8_t expected =
            c.complement != 0 ? c.complement : ReferenceComplement(before);
        dir.Write("game.gb", before);
        const RunResult run = Run({"C", "game.gb"}, "Y");
        EXPECT_EQ(run.out, BannerText() + "\n" + kComplementQuestion + "\n" +
                               "\nComplement checksum is fixed!\n");
        EXPECT_EQ(run.status, 0);
        // Comparing the whole file shows that the repair changed this one byte and left the length
        // alone.
        EXPECT_EQ(dir.Read("game.gb"), With(before, kComplementAt, {expected}));
    }
}

TEST_F(ChecksumTest, CorrectComplementAsksNothing) {
    // With no input at all a question would end the program with 255.
    const struct {
        // In the first case each of the 25 bytes takes away 0xFF + 1 = 0x100, which leaves 0 in
        // eight bits. The stored byte is then already right without being set.
        const char* name;
        Bytes image;
    } cases[] = {
        {"all 0xFF gives 0x00", ImageBuilder().Fill(0x134, 25, 0xFF).Build()},
        {"fixed TEST", ImageBuilder().Title("TEST").Set(kComplementAt, 0xA7).Build()},
        {"copier form",
         ImageBuilder().Title("TEST").Set(kComplementAt, 0xA7).CopierHeader().Build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("game.gb", c.image);
        const RunResult run = Run({"C", "game.gb"}, "");
        EXPECT_EQ(run.out, BannerText() + "\nComplement checksum is not corrupted!\n");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.Read("game.gb"), c.image);
    }
}

TEST_F(ChecksumTest, ComplementAnswers) {
    const Bytes before = ImageBuilder().Title("TEST").Build();
    // `prompts` counts the keys up to and including the first Y or N in either case, as every
    // other key brings the question again. In \xE0KY the bytes 0xE0 and K are two invalid keys, so
    // Y answers the third prompt. In NY the first key settles it and Y has no effect. The split
    // literal keeps the 5 from being read as another digit of the \x1b escape.
    const struct {
        const char* input;
        int prompts;
        bool fixed;
    } cases[] = {
        {"N", 1, false},
        {"n", 1, false},
        {"Y", 1, true},
        {"y", 1, true},
        {"x\r\x1b"
         "5qY",
         6, true},
        {"\n\n n", 4, false},
        {"\xE0KY", 3, true},
        {"NY", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        dir.Write("game.gb", before);
        const RunResult run = Run({"C", "game.gb"}, c.input);
        EXPECT_EQ(run.out, BannerText() + "\n" + Repeat(kComplementQuestion + "\n", c.prompts) +
                               (c.fixed ? "\nComplement checksum is fixed!\n" : ""));
        // N leaves the image corrupt, and says so to a script.
        EXPECT_EQ(run.status, c.fixed ? 0 : 10);
        EXPECT_EQ(dir.Read("game.gb"), c.fixed ? With(before, kComplementAt, {0xA7}) : before);
    }
}

TEST_F(ChecksumTest, EndOfInputAtTheQuestionIsABreak) {
    const Bytes image = ImageBuilder().Title("TEST").Build();
    for (const auto& [letter, question] :
         {std::pair{"C", kComplementQuestion}, std::pair{"F", kChecksumQuestion}}) {
        // `invalid` is the number of keys that are refused before the input runs out. Each of them
        // completes one question line, and one more question is then left open.
        for (const auto& [input, invalid] : {std::pair{"", 0}, std::pair{"ab", 2}}) {
            SCOPED_TRACE(std::string(letter) + " after " + input);
            dir.Write("game.gb", image);
            const RunResult run = Run({letter, "game.gb"}, input);
            // C writes an empty line before its question, while F has its progress and result line
            // there. `letter` is a plain character pointer, so it is made a string first to
            // compare the text and not the address.
            const std::string first = std::string(letter) == "C"
                                          ? "\n"
                                          : ChecksumLine(ImageBuilder().Title("TEST").Rom());
            // The last prompt stays open: nothing is written after it.
            EXPECT_EQ(run.out, BannerText() + first + Repeat(question + "\n", invalid) + question);
            EXPECT_EQ(run.status, 255);
            // Running out of input must not count as a yes: the corrupt image stays as it was.
            EXPECT_EQ(dir.Read("game.gb"), image);
        }
    }
}

TEST_F(ChecksumTest, ComplementInTheCopierForm) {
    // The header bytes would change the sum if they were read in place of the ROM's.
    const Bytes before = ImageBuilder().Title("TEST").CopierHeader(0x55).Build();
    dir.Write("game.gb", before);
    const RunResult run = Run({"C", "game.gb", "other.gb"}, "Y");
    EXPECT_EQ(run.out, BannerText() + "\n" + kComplementQuestion + "\n" +
                           "\nComplement checksum is fixed!\n");
    EXPECT_EQ(run.status, 0);
    // The complement is computed from the ROM part, giving the same 0xA7 as the bare TEST image,
    // and is written behind the 512 header bytes.
    EXPECT_EQ(dir.Read("game.gb"), With(before, kCopier + kComplementAt, {0xA7}));
    // The third argument names nothing that is made.
    EXPECT_EQ(dir.List(), std::vector<std::string>{"game.gb"});
}

TEST_F(ChecksumTest, ComplementOfAFileCutShortIsAnIoError) {
    const Bytes full = ImageBuilder().Title("TEST").CopierHeader().Build();
    // Inside the summed bytes, and right before the stored complement.
    for (std::size_t romEnd : {std::size_t{0x140}, std::size_t{0x14D}}) {
        SCOPED_TRACE(romEnd);
        const Bytes image = CutTo(full, kCopier + romEnd);
        dir.Write("game.gb", image);
        const RunResult run = Run({"C", "game.gb"}, "Y");
        // The waiting Y is never asked for: the failed read ends the run before the question.
        EXPECT_EQ(run.out, BannerText() + kIoErrorTrailer);
        EXPECT_EQ(run.status, 100);
        EXPECT_EQ(dir.Read("game.gb"), image);
    }
}

TEST_F(ChecksumTest, ComplementOfAReadOnlyTargetIsAnIoError) {
    if (const std::string why = WhyUnprivilegedRunsFail(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const Bytes image = ImageBuilder().Title("TEST").Build();
    dir.Write("game.gb", image);
    MakeReadOnly("game.gb");
    const RunResult run = Run({"C", "game.gb"}, "Y", true);
    // The question still appears, because reading and checking need no write access. Only the
    // repair after the Y fails, with status 5.
    EXPECT_EQ(run.out, BannerText() + "\n" + kComplementQuestion + "\n" + kIoErrorTrailer);
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(dir.Read("game.gb"), image);
}

// ---- both commands: targets that are not there or not images ----

TEST_F(ChecksumTest, TargetThatIsNoImage) {
    // One file is long enough but has a wrong logo, the other ends before the place where a logo
    // would begin.
    dir.Write("broken.gb", ImageBuilder().BreakLogo().Build());
    dir.Write("short.gb", Bytes(100, 0));
    dir.MakeDirectory("folder.gb");
    const std::string notFound = BannerText() + "\nError:  Targetfile not found!\n";
    const std::string notAnImage = BannerText() + "Error:  File is not a Game Boy ROM image!\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // No argument, a missing name, a directory and a path through a missing folder all get the
    // same answer. A file that exists but is no image gets the other message, which has no empty
    // line before it.
    std::vector<Case> cases = {
        {{}, notFound},
        {{"missing.gb"}, notFound},
        {{"folder.gb"}, notFound},
        {{"nowhere/game.gb"}, notFound},
        {{"broken.gb"}, notAnImage},
        {{"short.gb"}, notAnImage},
    };
    // Where names ignore case, BROKEN.GB would open broken.gb and report a bad image instead of a
    // missing file, so that case is added only where the two names differ.
    const bool caseMatters = ScratchNamesDistinguishCase();
    if (caseMatters) {
        cases.push_back({{"BROKEN.GB"}, notFound});
    }
    // The lower-case f also shows that a command letter is taken in either case.
    for (const char* letter : {"C", "f"}) {
        for (const auto& c : cases) {
            std::vector<std::string> args = {letter};
            args.insert(args.end(), c.args.begin(), c.args.end());
            SCOPED_TRACE(std::string(letter) + " " + (c.args.empty() ? "" : c.args[0]));
            const RunResult run = Run(args, "Y");
            EXPECT_EQ(run.out, c.out);
            EXPECT_EQ(run.status, 1);
        }
    }
    EXPECT_EQ(dir.Read("broken.gb"), ImageBuilder().BreakLogo().Build());
    EXPECT_EQ(dir.Read("short.gb"), Bytes(100, 0));
    // Nothing was created under the missing names either.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"broken.gb", "folder.gb", "short.gb"}));
    if (!caseMatters) {
        // The skip stands at the end so that all the other cases have been checked by then; it
        // only reports the one left out.
        GTEST_SKIP() << kNamesIgnoreCase << ": the upper-cased name is not tried";
    }
}

// ---- F: global checksum ----

TEST_F(ChecksumTest, ChecksumProgressStreamOnSmallImages) {
    const struct {
        const char* name;
        ImageBuilder image;
    } cases[] = {
        // The file ends right after the stored checksum: the second pass reads nothing.
        {"copier form, header only", ImageBuilder(0x150).Pattern().CopierHeader(0xFF)},
        {"one block", ImageBuilder(8192).Pattern()},
        // Two read buffers, many blocks of rewrites, neither lined up with the ROM.
        {"copier form, 128 KB", ImageBuilder(1 << 17).Pattern().CopierHeader()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes file = c.image.Build();
        dir.Write("game.gb", file);
        const RunResult run = Run({"F", "game.gb"}, "N");
        // The expected text is built from the bare ROM even for copier-form files, so summing a
        // header byte, or showing a sum too many or too few, breaks the match.
        EXPECT_EQ(run.out, BannerText() + ChecksumLine(c.image.Rom()) + kChecksumQuestion + "\n");
        EXPECT_EQ(run.status, 10);
        EXPECT_EQ(dir.Read("game.gb"), file);
    }
}

TEST_F(ChecksumTest, ChecksumBeforeAndAfterTheComplementRepair) {
    const Bytes logoOnly = ImageBuilder().Build();
    dir.Write("game.gb", logoOnly);

    RunResult run = Run({"F", "game.gb"}, "N");
    // The literal sums in this test pin down the result apart from the helper functions, which
    // could otherwise share a mistake with the program.
    EXPECT_NE(run.out.find("\rCalculated checksum : $1546\n"), std::string::npos);
    EXPECT_EQ(run.out, BannerText() + ChecksumLine(logoOnly) + kChecksumQuestion + "\n");
    EXPECT_EQ(run.status, 10);
    EXPECT_EQ(dir.Read("game.gb"), logoOnly);

    run = Run({"C", "game.gb"}, "Y");
    EXPECT_EQ(run.status, 0);
    // The complement byte is itself part of the sum. Setting it from 0 to 0xE7 raises the sum from
    // 0x1546 to 0x162D, so the checksum has to be repaired after the complement, never before.
    const Bytes complemented = With(logoOnly, kComplementAt, {0xE7});
    ASSERT_EQ(dir.Read("game.gb"), complemented);

    run = Run({"F", "game.gb", "other.gb"}, "Y");
    EXPECT_NE(run.out.find("\rCalculated checksum : $162D\n"), std::string::npos);
    EXPECT_EQ(run.out, BannerText() + ChecksumLine(complemented) + kChecksumQuestion + "\n" +
                           "\nChecksum is fixed!\n");
    EXPECT_EQ(run.status, 0);
    // The high byte goes first, and the two bytes are all that changes.
    const Bytes repaired = With(complemented, kChecksumAt, {0x16, 0x2D});
    EXPECT_EQ(dir.Read("game.gb"), repaired);

    // The stored bytes are not summed, so the repair left the sum as it was.
    run = Run({"F", "game.gb"}, "");
    EXPECT_EQ(run.out, BannerText() + ChecksumLine(repaired) + "Checksum is not corrupted!\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.Read("game.gb"), repaired);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"game.gb"});
}

TEST_F(ChecksumTest, ChecksumRepairs) {
    const Bytes pattern = ImageBuilder(65536).Pattern().Rom();
    const std::uint16_t patternSum = ReferenceChecksum(pattern);
    // The first case holds the right number with its bytes swapped, 0x46 0x15 for 0x1546. It must
    // count as corrupt and end up as 0x15 0x46. In the second, the carriage return and x are
    // refused and y is accepted, which makes three prompts.
    const struct {
        const char* name;
        Bytes file;
        std::size_t at;  // file offset of the stored checksum
        std::uint16_t sum;
        std::string input;
        int prompts;
    } cases[] = {
        {"stored low byte first", With(ImageBuilder().Build(), kChecksumAt, {0x46, 0x15}),
         kChecksumAt, 0x1546, "Y", 1},
        // 64 KB add up past 0xFFFF; the copier header's bytes do not count.
        {"copier form, wrapped", ImageBuilder(65536).Pattern().CopierHeader(0xFF).Build(),
         kCopier + kChecksumAt, patternSum, "\rxy", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("game.gb", c.file);
        const RunResult run = Run({"F", "game.gb"}, c.input);
        // Only the end of the output is searched for, since the full progress stream is compared
        // elsewhere.
        EXPECT_NE(
            run.out.find("\rCalculated checksum : $" + Hex4(c.sum) + "\n" +
                         Repeat(kChecksumQuestion + "\n", c.prompts) + "\nChecksum is fixed!\n"),
            std::string::npos);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.Read("game.gb"), With(c.file, c.at,
                                            {static_cast<std::uint8_t>(c.sum >> 8),
                                             static_cast<std::uint8_t>(c.sum & 0xFF)}));
        // A second run with no input confirms that the stored bytes are read back in the order
        // they were written; a question here would end in status 255.
        const RunResult again = Run({"F", "game.gb"}, "");
        EXPECT_NE(again.out.find("\nChecksum is not corrupted!\n"), std::string::npos);
        EXPECT_EQ(again.status, 0);
    }
}

TEST_F(ChecksumTest, ChecksumOfAFileCutShortIsFatal) {
    const ImageBuilder image = ImageBuilder().Pattern().CopierHeader();
    const Bytes full = image.Build();
    // In the first pass, and in the stored checksum.
    for (std::size_t romEnd : {std::size_t{0x140}, std::size_t{0x14F}}) {
        SCOPED_TRACE(romEnd);
        const Bytes file = CutTo(full, kCopier + romEnd);
        dir.Write("game.gb", file);
        const RunResult run = Run({"F", "game.gb"}, "Y");
        unsigned sum = 0;
        // The error line stands where the cursor was, behind the progress text.
        EXPECT_EQ(run.out, BannerText() +
                               ProgressText(image.Rom(), std::min(romEnd, kChecksumAt), &sum) +
                               "Fatal I/O error 100\n");
        EXPECT_EQ(run.status, 100);
        EXPECT_EQ(dir.Read("game.gb"), file);
    }
}

TEST_F(ChecksumTest, ChecksumOfAReadOnlyTargetIsFatal) {
    if (const std::string why = WhyUnprivilegedRunsFail(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const Bytes image = ImageBuilder().Title("TEST").Build();
    dir.Write("game.gb", image);
    MakeReadOnly("game.gb");
    const RunResult run = Run({"F", "game.gb"}, "Y", true);
    // The sum and the question come out in full before the write fails. Unlike C, F reports the
    // failure in a single line of its own.
    EXPECT_EQ(run.out, BannerText() + ChecksumLine(image) + kChecksumQuestion + "\n" +
                           "Fatal I/O error 5\n");
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(dir.Read("game.gb"), image);
}

// ---- at a terminal ----

// The program's line ends as a terminal shows them.
std::string OnTerminal(std::string text) {
    // The search resumes two characters on, behind the pair just written. One character on, it
    // would find the same line feed again and never finish.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.replace(at, 1, "\r\n");
    }
    return text;
}

// Pseudo-terminals are POSIX-only: on Windows the console reads a key as the system's console
// does, which no test here can type into.
constexpr const char* kNoPseudoTerminals = "pseudo-terminals are POSIX-only";

TEST_F(ChecksumTest, TypedKeyIsNotEchoed) {
    if (kOnWindows) {
        GTEST_SKIP() << kNoPseudoTerminals;
    }
    const Bytes image = ImageBuilder().Title("TEST").Build();
    dir.Write("game.gb", image);
    PtyRun run(dir, {"C", "game.gb"});
    // Echo goes off before the question is written, and stays off while it is asked again.
    ASSERT_TRUE(run.WaitFor(kComplementQuestion));
    EXPECT_FALSE(run.EchoIsOn());
    // Remembers how much output there was before the key, so that the next wait needs a second
    // question and is not met by the first.
    const std::size_t asked = run.Output().size();
    run.Type("x");
    ASSERT_TRUE(run.WaitFor(kComplementQuestion, asked));
    EXPECT_FALSE(run.EchoIsOn());
    run.Type("n");
    EXPECT_EQ(run.Wait(), 10);
    // An exact match of the whole output proves that neither the x nor the n was shown.
    EXPECT_EQ(run.Output(), OnTerminal(BannerText() + "\n" + kComplementQuestion + "\n" +
                                       kComplementQuestion + "\n"));
    // The terminal is as the program found it.
    EXPECT_TRUE(run.EchoIsOn());
    EXPECT_EQ(dir.Read("game.gb"), image);
}

TEST_F(ChecksumTest, CtrlCAtTheQuestionIsABreak) {
    if (kOnWindows) {
        GTEST_SKIP() << kNoPseudoTerminals;
    }
    const Bytes image = ImageBuilder().Title("TEST").Build();
    for (const auto& [letter, question] :
         {std::pair{"C", kComplementQuestion}, std::pair{"F", kChecksumQuestion}}) {
        SCOPED_TRACE(letter);
        dir.Write("game.gb", image);
        PtyRun run(dir, {letter, "game.gb"});
        ASSERT_TRUE(run.WaitFor(question));
        EXPECT_FALSE(run.EchoIsOn());
        run.Type("\x03");
        // The same status as for end of input at the question, with the image untouched. Echo has
        // to be back on even though the run was broken off.
        EXPECT_EQ(run.Wait(), 255);
        EXPECT_TRUE(run.EchoIsOn());
        EXPECT_EQ(dir.Read("game.gb"), image);
    }
}

// At a terminal the bytes are summed a buffer at a time; a file cut short still ends with the
// fatal error right behind the sum of every byte there is.
TEST_F(ChecksumTest, ChecksumOfAFileCutShortIsFatalAtATerminal) {
    if (kOnWindows) {
        GTEST_SKIP() << kNoPseudoTerminals;
    }
    const ImageBuilder image = ImageBuilder().Pattern().CopierHeader();
    const Bytes full = image.Build();
    for (std::size_t romEnd : {std::size_t{0x140}, std::size_t{0x14F}}) {
        SCOPED_TRACE(romEnd);
        const Bytes file = CutTo(full, kCopier + romEnd);
        dir.Write("game.gb", file);
        PtyRun run(dir, {"F", "game.gb"});
        EXPECT_EQ(run.Wait(), 100);
        unsigned sum = 0;
        // Called for the sum alone; the text it returns has a rewrite per byte, which is not what
        // a terminal gets.
        ProgressText(image.Rom(), std::min(romEnd, kChecksumAt), &sum);
        const std::string start = OnTerminal(BannerText()) + "Calculating...";
        const std::string end = Hex4(sum) + "\rCalculating...Fatal I/O error 100\r\n";
        const std::string& out = run.Output();
        // Fatal on purpose: with shorter output the subtraction below would wrap around and substr
        // would throw. The middle is left unchecked, as how many sums appear there depends on the
        // buffering.
        ASSERT_GE(out.size(), start.size() + end.size());
        EXPECT_EQ(out.substr(0, start.size()), start);
        EXPECT_EQ(out.substr(out.size() - end.size()), end);
        EXPECT_EQ(dir.Read("game.gb"), file);
    }
}

TEST_F(ChecksumTest, ChecksumProgressAtATerminal) {
    if (kOnWindows) {
        GTEST_SKIP() << kNoPseudoTerminals;
    }
    // Large enough that the running sum is shown more than once, but not after every byte.
    const ImageBuilder image = ImageBuilder(1 << 20).Pattern();
    const Bytes rom = image.Rom();
    dir.Write("game.gb", image.Build());
    PtyRun run(dir, {"F", "game.gb"});
    ASSERT_TRUE(run.WaitFor(kChecksumQuestion));
    run.Type("N");
    EXPECT_EQ(run.Wait(), 10);

    const std::string& out = run.Output();
    const std::string start = OnTerminal(BannerText()) + "Calculating...";
    ASSERT_EQ(out.substr(0, start.size()), start);
    const std::string sum = Hex4(ReferenceChecksum(rom));
    const std::string end = "\rCalculated checksum : $" + sum + "\r\n" + kChecksumQuestion + "\r\n";
    ASSERT_GE(out.size(), start.size() + end.size());
    ASSERT_EQ(out.substr(out.size() - end.size()), end);

    // In between: running sums, each followed by the move back to column 15, in the order of
    // the bytes, the last one the final sum.
    const std::string shown = out.substr(start.size(), out.size() - end.size() - start.size());
    const std::string piece = "0000\rCalculating...";
    // Every rewrite is as long as this sample, whatever its digits, so the stretch in between must
    // divide evenly and can be taken apart by position.
    ASSERT_EQ(shown.size() % piece.size(), 0u);
    const std::size_t rewrites = shown.size() / piece.size();
    EXPECT_GT(rewrites, 0u);
    // For 1 MB this allows fewer than 10485 rewrites, where the display per byte would have over a
    // million.
    EXPECT_LT(rewrites, rom.size() / 100);
    // Both carry over from one rewrite to the next and only move forward, which is what checks the
    // order: a sum that belongs to earlier bytes is not found again by going back.
    unsigned running = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < rewrites; ++i) {
        const std::string value = shown.substr(i * piece.size(), 4);
        ASSERT_EQ(shown.substr(i * piece.size() + 4, piece.size() - 4), "\rCalculating...");
        // Adds bytes until the sum matches the value shown. Sums can repeat after wrapping, but
        // stopping at the first match leaves the most bytes for later values, so a correct display
        // is never rejected. If no match comes, the loop ends with the ROM and the assertion below
        // fails.
        while (next < rom.size() && Hex4(running) != value) {
            if (next != kChecksumAt && next != kChecksumAt + 1) {
                running = (running + rom[next]) & 0xFFFF;
            }
            ++next;
        }
        ASSERT_EQ(Hex4(running), value) << "rewrite " << i << " is no running sum in order";
    }
    // The display must not stop at an older sum: the last one shown equals the result printed
    // after it.
    EXPECT_EQ(shown.substr(shown.size() - piece.size(), 4), sum);
}

}  // namespace
}  // namespace cartix::fixtures
