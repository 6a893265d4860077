// Windows counterparts of the special files: the NUL device and named pipes.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "image_builder.hpp"
#include "ips_patch.hpp"
#include "run_cartix.hpp"
#include "stream_cases.hpp"

namespace cartix::fixtures {
namespace {

// A named pipe with a few instances waiting for a client (the program opens the name more than
// once), as long as the object lives.
class NamedPipe {
  public:
    explicit NamedPipe(const std::string& name) : name_(name) {
        const std::wstring wide(name.begin(), name.end());
        for (int i = 0; i < 8; ++i) {
            const HANDLE pipe =
                CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_NOWAIT,
                                 PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
            if (pipe == INVALID_HANDLE_VALUE) {
                break;
            }
            instances_.push_back(pipe);
        }
    }
    ~NamedPipe() {
        for (const HANDLE pipe : instances_) {
            CloseHandle(pipe);
        }
    }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    const std::string& Name() const { return name_; }
    bool Ready() const { return !instances_.empty(); }

  private:
    std::string name_;
    std::vector<HANDLE> instances_;
};

class SpecialFilesTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// NUL and a pipe cannot be read at a position: every command reports an I/O failure at once
// (F its fatal I/O error), never a verdict on contents it has not read, and creates nothing.
TEST_F(SpecialFilesTest, DevicesAndPipesAreIoFailuresForEveryCommand) {
    const Bytes image = ImageBuilder().Build();
    dir.Write("game.gb", image);
    dir.Write("patch.ips", IpsPatch().Record(0x10, {1}).Build());
    const std::vector<std::string> entries = dir.List();
    const std::string pipeName =
        "\\\\.\\pipe\\cartix-test-" + std::to_string(GetCurrentProcessId());

    for (const std::string& stream : {std::string("NUL"), pipeName}) {
        // A opens its target for reading first, as C and F do: a pipe that only sends opens,
        // and is then no file to work on.
        for (const StreamCase& c : StreamCases(stream)) {
            SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
            const NamedPipe pipe(pipeName);
            ASSERT_TRUE(pipe.Ready());
            const RunResult run = RunCartix(dir, c.args, {.input = "Y"});
            EXPECT_EQ(run.out, BannerText() + c.message);
            EXPECT_EQ(run.status, c.status);
            EXPECT_EQ(dir.List(), entries);
            EXPECT_EQ(dir.Read("game.gb"), image);
        }
    }
}

// Output to NUL is written and goes nowhere, as output to /dev/null does on POSIX.
TEST_F(SpecialFilesTest, OutputToNulIsWrittenAndLost) {
    dir.Write("game.gb", ImageBuilder(65536).Pattern().Build());
    for (const char* command : {"D", "H"}) {
        SCOPED_TRACE(command);
        const RunResult run = RunCartix(dir, {command, "game.gb", "NUL"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"game.gb"});
    }
}

}  // namespace
}  // namespace cartix::fixtures
