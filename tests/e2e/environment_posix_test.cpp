// The program started the way a script, a service or a careless shell may start it on a POSIX
// system: with standard descriptors closed, under a file-size limit, with a console that takes
// no text, with a signal or a key arriving at a question on a terminal. (Not built on Windows,
// which has none of these.)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "image_builder.hpp"
#include "ips_patch.hpp"
#include "pty_run.hpp"
#include "run_cartix.hpp"

namespace cartix::fixtures {
namespace {

constexpr std::size_t kComplementAt = 0x14D;
constexpr std::size_t kChecksumAt = 0x14E;
const std::string kWriteError = "cartix: write error on standard output\n";
const std::string kComplementQuestion =
    "Complement checksum is corrupt! Do you want to fix it? [Y/N] ";
const std::string kChecksumQuestion = "Checksum is corrupt! Do you want to fix it? [Y/N] ";

// An image whose complement and global checksum are both wrong, with a Y as its first byte:
// a program that read its answer from the image would find one there at once.
Bytes Corrupt() {
    return ImageBuilder().Title("TEST").Set(0, 'Y').Build();
}

// The image as C repairs it (one byte) and as F repairs it (two bytes).
Bytes RepairedBy(const std::string& letter) {
    Bytes image = Corrupt();
    if (letter == "C") {
        image[kComplementAt] = ReferenceComplement(image);
    } else {
        const std::uint16_t sum = ReferenceChecksum(image);
        image[kChecksumAt] = static_cast<std::uint8_t>(sum >> 8);
        image[kChecksumAt + 1] = static_cast<std::uint8_t>(sum & 0xFF);
    }
    return image;
}

Bytes Concat(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class EnvironmentTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// A closed standard descriptor is opened on the null device before any file: no console text
// goes into a file the program opens, and no byte of a file is taken for a key.
TEST_F(EnvironmentTest, ClosedStandardDescriptorsAtARepair) {
    const struct {
        const char* name;
        const char* letter;
        RunOptions options;
        int status;
        bool repaired;
    } cases[] = {
        {"C, output closed, Y", "C", {.input = "Y", .output = Output::Closed}, 0, true},
        {"F, output closed, Y", "F", {.input = "Y", .output = Output::Closed}, 0, true},
        {"C, input closed", "C", {.input = "", .closeInput = true}, 255, false},
        {"F, input closed", "F", {.input = "", .closeInput = true}, 255, false},
        {"C, all closed",
         "C",
         {.input = "", .closeInput = true, .output = Output::Closed, .closeError = true},
         255,
         false},
        {"F, output and error closed, Y",
         "F",
         {.input = "Y", .output = Output::Closed, .closeError = true},
         0,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("game.gb", Corrupt());
        const RunResult run = RunCartix(dir, {c.letter, "game.gb"}, c.options);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(dir.Read("game.gb"), c.repaired ? RepairedBy(c.letter) : Corrupt());
        if (c.options.output == Output::Captured) {
            EXPECT_EQ(run.out.substr(run.out.size() - 6), "[Y/N] ") << "no answer after it";
        }
    }
}

TEST_F(EnvironmentTest, CopiesWithEveryStandardDescriptorClosed) {
    const Bytes bare = ImageBuilder(65536).Pattern().Build();
    Bytes header(512, 0x00);
    header[0] = 8;
    const RunOptions closed = {
        .input = "", .closeInput = true, .output = Output::Closed, .closeError = true};
    const struct {
        const char* command;
        Bytes input;
        Bytes output;
    } cases[] = {
        {"S", Concat(header, bare), bare},
        {"H", bare, Concat(header, bare)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        dir.Write("in.gb", c.input);
        const RunResult run = RunCartix(dir, {c.command, "in.gb", "out.gb"}, closed);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.Read("in.gb"), c.input);
        EXPECT_EQ(dir.Read("out.gb"), c.output);
    }
}

// Past a file-size limit a write fails like one on a full disk: the command ends with its I/O
// error message and the number of a write that could not be stored.
TEST_F(EnvironmentTest, FileSizeLimitIsAFailedWrite) {
    constexpr std::uint64_t kLimit = 16384;
    const Bytes bare = ImageBuilder(65536).Pattern().Build();
    const Bytes copier = ImageBuilder(65536).Pattern().CopierHeader().Build();
    const Bytes target(0x200, 0x11);
    const struct {
        std::vector<std::string> args;
        Bytes input;
    } cases[] = {
        {{"H", "in.gb", "out.gb"}, bare},
        {{"S", "in.gb", "out.gb"}, copier},
        {{"D", "in.gb", "out.gb"}, bare},
        // A record past the limit grows the target.
        {{"A", "in.gb", "out.gb"}, IpsPatch().Record(0x8000, {1, 2, 3}).End().Build()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        dir.Write("in.gb", c.input);
        dir.Write("out.gb", target);
        const RunResult run = RunCartix(dir, c.args, {.input = "", .fileSizeLimit = kLimit});
        ASSERT_GE(run.out.size(), kIoErrorTrailer.size());
        EXPECT_EQ(run.out.substr(run.out.size() - kIoErrorTrailer.size()), kIoErrorTrailer);
        EXPECT_EQ(run.status, 101);
        EXPECT_EQ(dir.Read("in.gb"), c.input);
        EXPECT_LE(dir.Read("out.gb").size(), kLimit);
    }
}

// The file work is done as ever; the lost report shows in one line on standard error and in
// the exit status of a write that could not be stored, unless a status of its own applies.
TEST_F(EnvironmentTest, ConsoleThatCannotBeWritten) {
    const Bytes patch = IpsPatch().Record(0x10, {0xAA, 0xBB}).End().Build();
    Bytes patched = Corrupt();
    patched[0x10] = 0xAA;
    patched[0x11] = 0xBB;
    const struct {
        const char* name;
        std::vector<std::string> args;
        Output output;
        std::string input;
        int status;
        Bytes image;  // game.gb afterwards
    } cases[] = {
        {"report on a full disk", {"I", "game.gb"}, Output::FullDisk, "", 101, Corrupt()},
        {"report to a closed pipe", {"I", "game.gb"}, Output::ClosedPipe, "", 101, Corrupt()},
        {"repair on a full disk", {"C", "game.gb"}, Output::FullDisk, "Y", 101, RepairedBy("C")},
        {"answer N to a closed pipe", {"F", "game.gb"}, Output::ClosedPipe, "N", 10, Corrupt()},
        {"patch to a closed pipe",
         {"A", "patch.ips", "game.gb"},
         Output::ClosedPipe,
         "",
         101,
         patched},
        // A refusal, the answer N and the end of input keep their own statuses.
        {"refusal on a full disk", {"I", "none.gb"}, Output::FullDisk, "", 1, Corrupt()},
        {"no answer on a full disk", {"C", "game.gb"}, Output::FullDisk, "", 255, Corrupt()},
    };
    // The full device is Linux's and FreeBSD's; elsewhere the closed pipe stands for it.
    const bool fullDevice = access("/dev/full", W_OK) == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.output == Output::FullDisk && !fullDevice) {
            continue;
        }
        dir.Write("game.gb", Corrupt());
        dir.Write("patch.ips", patch);
        const RunResult run = RunCartix(dir, c.args, {.input = c.input, .output = c.output});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.status == 101 ? kWriteError : "");
        EXPECT_EQ(dir.Read("game.gb"), c.image);
        EXPECT_EQ(dir.Read("patch.ips"), patch);
    }
}

// Echo goes off before the question is written, so a key typed while it is on its way is not
// echoed. Standard output is a pipe that the banner fills, so the question cannot be written
// until the test reads; echo must be off all the same, and the key typed then is not shown.
TEST_F(EnvironmentTest, KeyTypedWhileTheQuestionIsOnItsWayIsNotEchoed) {
    const Bytes image = ImageBuilder().Title("TEST").Build();
    dir.Write("game.gb", image);
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    fcntl(pipeEnds[1], F_SETPIPE_SZ, 4096);
    const int capacity = fcntl(pipeEnds[1], F_GETPIPE_SZ);
    const std::string before = BannerText() + "\n";
    ASSERT_GT(capacity, static_cast<int>(before.size()));
    const std::string filler(static_cast<std::size_t>(capacity) - before.size(), '.');
    ASSERT_EQ(write(pipeEnds[1], filler.data(), filler.size()),
              static_cast<ssize_t>(filler.size()));

    PtyRun run(dir, {"C", "game.gb"}, pipeEnds[1]);
    close(pipeEnds[1]);
    EXPECT_FALSE(run.WaitForEcho(false));
    run.Type("n");
    std::string piped;
    char buffer[4096];
    for (ssize_t n = 0; (n = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            piped.append(buffer, static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(pipeEnds[0]);
    EXPECT_EQ(run.Wait(), 10);
    EXPECT_EQ(piped, filler + before + kComplementQuestion + "\n");
    EXPECT_EQ(run.Output(), "") << "the key was echoed";
    EXPECT_EQ(dir.Read("game.gb"), image);
}

// SIGTERM, SIGHUP and SIGQUIT at the question put the terminal back, then end the program as
// the signal does, so that whoever started it sees that signal.
TEST_F(EnvironmentTest, EndingSignalAtTheQuestion) {
    const Bytes image = ImageBuilder().Title("TEST").Build();
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
        for (const auto& [letter, question] :
             {std::pair{"C", kComplementQuestion}, std::pair{"F", kChecksumQuestion}}) {
            SCOPED_TRACE(std::string(letter) + " " + strsignal(signal));
            dir.Write("game.gb", image);
            PtyRun run(dir, {letter, "game.gb"});
            ASSERT_TRUE(run.WaitFor(question));
            EXPECT_FALSE(run.EchoIsOn());
            run.Signal(signal);
            EXPECT_EQ(run.Wait(), 128 + signal);
            EXPECT_TRUE(run.EchoIsOn());
            EXPECT_EQ(dir.Read("game.gb"), image);
        }
    }
}

// Under a small stack (ulimit -s 64) S and H copy as ever: their buffer is on the heap. Under
// a small address space (ulimit -v 3000) the commands that need large buffers take them before
// they create or open anything for writing, and refuse when they cannot have them: an empty
// line, the message, status 1, no abort, and the existing output or target as it was.
TEST_F(EnvironmentTest, SmallStackAndMemory) {
    if (kSanitized) {
        GTEST_SKIP() << "the sanitizers' own memory does not fit in these limits";
    }
    constexpr std::size_t kStack = 64 * 1024;
    constexpr std::size_t kMemory = 3000 * 1024;
    // A build whose libraries alone take more (the shared libc++) is not tried in so little.
    const bool startsInMemory =
        RunCartix(dir, {}, {.input = "", .memoryLimit = kMemory}).status == 0;
    const Bytes bare = ImageBuilder(65536).Pattern().Build();
    const Bytes copier = ImageBuilder(65536).Pattern().CopierHeader().Build();
    // A patch whose runs write 4 MB of pages, which A holds twice: as they are and as they become.
    IpsPatch spread;
    for (std::uint32_t at = 0; at < 0x400000; at += 0x10000) {
        spread.Run(at, 0xFFFF, 0x5A);
    }
    const Bytes patch = spread.End().Build();
    const Bytes old = ToBytes("an old output");
    const std::string kNoMemory = "\nError:  Not enough memory!\n";
    std::string progress;  // the copy of 8 blocks
    for (int block = 0; block < 8; ++block) {
        progress += "\rReading \rWritting";
    }
    const struct {
        std::vector<std::string> args;
        Bytes input;
        RunOptions options;
        std::string out;  // after the title
        int status;
        Bytes output;  // out.gb afterwards
    } cases[] = {
        {{"S", "in.gb", "out.gb"},
         copier,
         {.input = "", .stackLimit = kStack},
         progress + "\rHeader successfully removed!\n",
         0,
         bare},
        {{"H", "in.gb", "out.gb"},
         bare,
         {.input = "", .stackLimit = kStack},
         progress + "\rHeader successfully added!\n",
         0,
         copier},
        {{"D", "in.gb", "out.gb"}, bare, {.input = "", .memoryLimit = kMemory}, kNoMemory, 1, old},
        {{"A", "in.gb", "out.gb"}, patch, {.input = "", .memoryLimit = kMemory}, kNoMemory, 1, old},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        if (c.options.memoryLimit && !startsInMemory) {
            continue;
        }
        dir.Write("in.gb", c.input);
        dir.Write("out.gb", old);
        const RunResult run = RunCartix(dir, c.args, c.options);
        EXPECT_EQ(run.out, BannerText() + c.out);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(dir.Read("in.gb"), c.input);
        EXPECT_EQ(dir.Read("out.gb"), c.output);
    }
}

// Ctrl-Z at the question gives the terminal back as the program found it before the program
// stops; going on sets the question's mode again and writes the question anew, over itself,
// since the shell has written its lines meanwhile. A SIGSTOP cannot be caught: the shell puts
// the terminal back then, and going on works the same. (The test's program is in a process
// group of its own, which the system never stops for a SIGTSTP: the stop itself is skipped,
// but everything the program does around it shows.)
TEST_F(EnvironmentTest, StopAndGoOnAtTheQuestion) {
    for (const int stop : {SIGTSTP, SIGSTOP}) {
        for (const auto& [letter, question] :
             {std::pair{"C", kComplementQuestion}, std::pair{"F", kChecksumQuestion}}) {
            SCOPED_TRACE(std::string(letter) + " " + strsignal(stop));
            dir.Write("game.gb", Corrupt());
            PtyRun run(dir, {letter, "game.gb"});
            ASSERT_TRUE(run.WaitFor(question));
            EXPECT_FALSE(run.EchoIsOn());
            const std::size_t asked = run.Output().size();
            run.Signal(stop);
            if (stop == SIGTSTP) {
                EXPECT_TRUE(run.WaitForEcho(true));
            }
            run.Signal(SIGCONT);
            ASSERT_TRUE(run.WaitFor("\r" + question, asked));
            EXPECT_FALSE(run.EchoIsOn());
            run.Type("y");
            EXPECT_EQ(run.Wait(), 0);
            EXPECT_EQ(run.Output().substr(asked, question.size() + 3), "\r" + question + "\r\n");
            EXPECT_TRUE(run.EchoIsOn());
            EXPECT_EQ(dir.Read("game.gb"), RepairedBy(letter));
        }
    }
}

// A title or a file name that holds control bytes (an escape sequence that sets the terminal's
// title, a bell) reaches a terminal in caret form, so that the terminal shows them instead of
// obeying them; NUL stays. Into a pipe every byte goes as it is.
TEST_F(EnvironmentTest, ControlBytesReachATerminalInCaretForm) {
    const std::string name = "e\x1B]0;pwned\x07.gb";
    const std::string title =
        "A\x1B[2J\x07\x7F"
        "B";
    const std::string padding(16 - title.size(), '\0');
    dir.Write(name, ImageBuilder().Title(title).Build());

    PtyRun run(dir, {"I", name});
    EXPECT_EQ(run.Wait(), 0);
    const std::string& shown = run.Output();
    EXPECT_EQ(shown.find_first_of("\x1B\x07\x7F"), std::string::npos);
    EXPECT_NE(shown.find("Filename                  : E^[]0;PWNED^G.GB\r\n"), std::string::npos);
    EXPECT_NE(shown.find("Game title                : A^[[2J^G^?B" + padding + "\r\n"),
              std::string::npos);

    const RunResult piped = RunCartix(dir, {"I", name});
    EXPECT_EQ(piped.status, 0);
    EXPECT_NE(piped.out.find("Filename                  : E\x1B]0;PWNED\x07.GB\n"),
              std::string::npos);
    EXPECT_NE(piped.out.find("Game title                : " + title + padding + "\n"),
              std::string::npos);
}

}  // namespace
}  // namespace cartix::fixtures
