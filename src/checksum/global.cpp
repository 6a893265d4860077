#include "checksum/global.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "checksum/ask.hpp"
#include "checksum/checksums.hpp"
#include "common/console.hpp"
#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/file_names.hpp"
#include "common/hex.hpp"
#include "common/io_error.hpp"
#include "common/messages.hpp"
#include "image/header.hpp"
#include "image/probe.hpp"

namespace cartix {

namespace {

constexpr std::string_view kCalculating = "Calculating...";
constexpr std::string_view kCalculatedChecksum = "Calculated checksum : $";
constexpr std::string_view kNotCorrupted = "Checksum is not corrupted!";
constexpr std::string_view kCorruptQuestion = "Checksum is corrupt! Do you want to fix it? [Y/N] ";
constexpr std::string_view kFixed = "Checksum is fixed!";

// The running sum stands right after "Calculating..." on the same line.
constexpr int kSumColumn = static_cast<int>(kCalculating.size()) + 1;

// The running sum on the progress line, rewritten in place after every byte. Into a file or a
// pipe every rewrite goes out. On a terminal, which could never show more than a few hundred
// of them a second, rewrites are shown at most once per kTerminalInterval, each flushed at
// once; the value on the screen is brought up to date before anything follows it.
class RunningSumDisplay {
  public:
    RunningSumDisplay() : coalesce_(ConsoleIsTerminal()) {}

    void Update(std::uint16_t sum) {
        if (!coalesce_) {
            Rewrite(sum);
            return;
        }
        latest_ = sum;
        stale_ = true;
        if (--untilClockCheck_ == 0) {
            untilClockCheck_ = kBytesPerClockCheck;
            const Clock::time_point now = Clock::now();
            if (now >= nextShow_) {
                nextShow_ = now + kTerminalInterval;
                ShowLatest();
            }
        }
    }

    // Shows the last value if a rewrite of it was held back.
    void ShowLatest() {
        if (stale_) {
            Rewrite(latest_);
            FlushConsole();
            stale_ = false;
        }
    }

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kTerminalInterval = std::chrono::milliseconds(10);
    // Reading the clock after every byte would cost more than the rest of the byte's work.
    static constexpr unsigned kBytesPerClockCheck = 1024;

    static void Rewrite(std::uint16_t sum) {
        const std::array<char, 4> digits = WordDigits(sum);
        WriteText(std::string_view(digits.data(), digits.size()));
        MoveToColumn(kSumColumn);
    }

    bool coalesce_;
    std::uint16_t latest_ = 0;
    bool stale_ = false;
    unsigned untilClockCheck_ = 1;  // the first byte's sum is shown at once
    Clock::time_point nextShow_ = Clock::time_point::min();
};

// Reads into `bytes`; a failure ends the program with the sum so far on the screen.
void ReadOrFail(File& image, std::span<std::uint8_t> bytes, RunningSumDisplay& display) {
    const IoError error = image.ReadExactly(bytes);
    if (error != kNoError) {
        display.ShowLatest();
        FatalIoError(error);
    }
}

// Adds one byte per read to the sum, showing it, while `more` holds. Flattened: the read, the
// rewrite and the column move made for every byte are inlined here, where a large image
// spends nearly all of its time.
template <typename More>
[[gnu::flatten]] std::uint16_t SumBytes(File& image, std::uint16_t sum, RunningSumDisplay& display,
                                        More more) {
    std::array<std::uint8_t, 1> byte{};
    while (more()) {
        ReadOrFail(image, byte, display);
        sum = AddToChecksum(sum, byte[0]);
        display.Update(sum);
    }
    return sum;
}

}  // namespace

void FixChecksum(const CommandLine& commandLine) {
    const std::string name = commandLine.Argument(2);
    if (!FileExists(name)) {
        WriteLineEnd();
        EndWithMessage(messages::kTargetfileNotFound);
    }
    File image;
    Must(image.Open(name, OpenMode));
    const std::uint32_t bias = HeaderBias(ProbeImage(name));
    if (bias != 0) {
        Must(image.SetPosition(bias));
    }
    const std::uint64_t checksumPosition = bias + CartridgeHeader::kChecksum;

    WriteText(kCalculating);
    RunningSumDisplay display;
    std::uint16_t sum =
        SumBytes(image, 0, display, [&] { return image.Position() < checksumPosition; });
    std::array<std::uint8_t, 2> stored{};
    ReadOrFail(image, stored, display);
    sum = SumBytes(image, sum, display, [&] { return !image.AtEnd(); });
    display.ShowLatest();
    MoveToColumn(1);
    WriteLine(std::string(kCalculatedChecksum) + WordToHex(sum));

    if (StoredChecksum(stored[0], stored[1]) == sum) {
        WriteLine(kNotCorrupted);
    } else if (AskYesNo(kCorruptQuestion)) {
        // Opened for writing only now, at the place found before; the image is not probed
        // again. The write goes straight to the file, so that a failure ends the program
        // before the success line.
        OpenMode = AccessMode::ReadWrite;
        Must(image.Open(name, OpenMode, WriteBuffering::Off));
        Must(image.SetPosition(checksumPosition));
        const std::array<std::uint8_t, 2> repaired{static_cast<std::uint8_t>(sum >> 8),
                                                   static_cast<std::uint8_t>(sum & 0xFF)};
        Must(image.Write(repaired));
        WriteLineEnd();
        WriteLine(kFixed);
    }
    Must(image.Close());
}

}  // namespace cartix
