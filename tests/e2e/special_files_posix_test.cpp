#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bps_patch.hpp"
#include "image_builder.hpp"
#include "ips_patch.hpp"
#include "run_cartix.hpp"
#include "stream_cases.hpp"

namespace cartix::fixtures {
namespace {

// A unix socket bound at `path`; closed (the name stays) when the test ends.
class BoundSocket {
  public:
    explicit BoundSocket(const std::string& path) : fd_(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ =
            fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool Bound() const { return bound_; }

  private:
    int fd_;
    bool bound_ = false;
};

// A loop device over a file, detached when the test ends. Its path is empty where the machine
// allows none (not root, no loop driver, a container without the devices).
class LoopDevice {
  public:
    explicit LoopDevice(const std::string& file) {
        if (!RunningAsRoot()) {
            return;
        }
        FILE* pipe = popen(("losetup --find --show '" + file + "' 2>/dev/null").c_str(), "r");
        if (pipe == nullptr) {
            return;
        }
        char line[256] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        if (pclose(pipe) == 0 && read) {
            path_ = line;
            path_.erase(path_.find_last_not_of('\n') + 1);
        }
    }
    ~LoopDevice() {
        if (!path_.empty()) {
            const std::string detach = "losetup --detach '" + path_ + "'";
            EXPECT_EQ(std::system(detach.c_str()), 0);
        }
    }
    LoopDevice(const LoopDevice&) = delete;
    LoopDevice& operator=(const LoopDevice&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

class SpecialFilesTest : public ::testing::Test {
  protected:
    TempDir dir;
};

// A FIFO with no writer, a socket, a character device and a pipe (as `<(cat game.gb)` gives)
// cannot be read at a position: every command reports an I/O failure at once (F its fatal I/O
// error), never a verdict on contents it has not read, and creates nothing. A FIFO must not
// make the program wait for a writer.
TEST_F(SpecialFilesTest, StreamsAreIoFailuresForEveryCommand) {
    const Bytes image = ImageBuilder().Build();
    dir.Write("game.gb", image);
    dir.Write("patch.ips", IpsPatch().Record(0x10, {1}).Build());
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    const BoundSocket socket(dir / "socket");
    ASSERT_TRUE(socket.Bound());
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], image.data(), 4096), 4096);
    const std::string pipeName = "/dev/fd/" + std::to_string(ends[0]);
    const std::vector<std::string> entries = dir.List();

    for (const std::string& stream :
         {std::string("fifo"), std::string("socket"), std::string("/dev/null"), pipeName}) {
        for (const StreamCase& c : StreamCases(stream)) {
            SCOPED_TRACE(c.args[0] + " " + c.args[1] + " " + c.args.back());
            const RunResult run = RunCartix(dir, c.args, {.input = "Y"});
            EXPECT_EQ(run.out, BannerText() + c.message);
            EXPECT_EQ(run.status, c.status);
            EXPECT_EQ(dir.List(), entries);
            EXPECT_EQ(dir.Read("game.gb"), image);
        }
    }
    close(ends[0]);
    close(ends[1]);
}

// An output that cannot be written at a position is written front to back, as every created
// output is: the dump arrives through standard output after the title. A FIFO that nobody
// reads is an output that cannot be opened, reported without waiting for a reader.
TEST_F(SpecialFilesTest, OutputToAPipeIsWrittenInSequence) {
    dir.Write("game.gb", ImageBuilder(65536).Pattern().Build());
    ASSERT_EQ(RunCartix(dir, {"D", "game.gb", "game.hex"}).status, 0);
    const Bytes dump = dir.Read("game.hex");

    const RunResult piped = RunCartix(dir, {"D", "game.gb", "/dev/stdout"});
    EXPECT_EQ(piped.out, BannerText() + std::string(dump.begin(), dump.end()));
    EXPECT_EQ(piped.status, 0);

    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    const RunResult unread = RunCartix(dir, {"D", "game.gb", "fifo"});
    EXPECT_EQ(unread.out, BannerText() + kIoErrorTrailer);
    EXPECT_EQ(unread.status, 31);
}

// A block device (here a loop device) is worked on at its real length, as a file of that
// length would be: the whole ROM is summed, dumped and copied, and patches on it and to it are
// applied.
TEST_F(SpecialFilesTest, BlockDevicesAreUsedAtTheirRealLength) {
    const Bytes image = ImageBuilder(65536).Pattern().Build();
    dir.Write("game.gb", image);
    const LoopDevice device(dir / "game.gb");
    if (device.Path().empty()) {
        GTEST_SKIP() << "no loop device can be set up here (needs root and the loop driver)";
    }
    // A device holds whole sectors: one record that ends the patch at 512 bytes, without the end
    // marker (after which the padding would be read as a new length).
    Bytes data(512 - 5 - 5);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<std::uint8_t>(i * 3 + 1);
    }
    const Bytes patch = IpsPatch().Record(0x10, data).Build();
    ASSERT_EQ(patch.size(), 512u);
    Bytes patched = image;
    std::copy(data.begin(), data.end(), patched.begin() + 0x10);
    dir.Write("patch.ips", patch);
    const LoopDevice patchDevice(dir / "patch.ips");
    ASSERT_FALSE(patchDevice.Path().empty());
    const std::string& dev = device.Path();

    RunResult run = RunCartix(dir, {"D", dev, "dev.hex"});
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(RunCartix(dir, {"D", "game.gb", "file.hex"}).status, 0);
    EXPECT_EQ(dir.Read("dev.hex"), dir.Read("file.hex"));

    run = RunCartix(dir, {"H", dev, "copy.smc"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.Read("copy.smc").size(), 512 + image.size());

    const std::uint16_t sum = ReferenceChecksum(image);
    run = RunCartix(dir, {"F", dev}, {.input = "Y"});
    EXPECT_NE(run.out.find("\rCalculated checksum : $" + Hex4(sum) + "\n"), std::string::npos);
    EXPECT_TRUE(run.out.ends_with("\nChecksum is fixed!\n"));
    EXPECT_EQ(run.status, 0);
    Bytes expected = image;
    expected[0x14E] = static_cast<std::uint8_t>(sum >> 8);
    expected[0x14F] = static_cast<std::uint8_t>(sum & 0xFF);
    EXPECT_EQ(ReadFile(dev), expected);

    std::string shown = dev;
    for (char& ch : shown) {
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    run = RunCartix(dir, {"A", "patch.ips", dev});
    EXPECT_EQ(run.out, BannerText() + "\n" + shown + " successfully patched!\n");
    std::copy(data.begin(), data.end(), expected.begin() + 0x10);
    EXPECT_EQ(ReadFile(dev), expected);

    dir.Write("other.gb", image);
    run = RunCartix(dir, {"A", patchDevice.Path(), "other.gb"});
    EXPECT_EQ(run.out, BannerText() + "\nOTHER.GB successfully patched!\n");
    EXPECT_EQ(dir.Read("other.gb"), patched);

    // A BPS result of the device's length goes onto it exactly, and the device, which cannot be
    // cut, is not cut.
    const BpsPatch rewrite = BpsPatch(expected)
                                 .SourceRead(0x200)
                                 .TargetRead(ToBytes("BLOCK"))
                                 .SourceRead(expected.size() - 0x205);
    dir.Write("hack.bps", rewrite.Build());
    run = RunCartix(dir, {"A", "hack.bps", dev});
    EXPECT_EQ(run.out, BannerText() + "\n" + shown + " successfully patched!\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(ReadFile(dev), rewrite.Target());
}

}  // namespace
}  // namespace cartix::fixtures
