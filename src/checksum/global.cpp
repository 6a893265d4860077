#include "checksum/global.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "checksum/ask.hpp"
#include "checksum/checksums.hpp"
#include "common/console.hpp"
#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/file_identity.hpp"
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

// The running sum on the progress line, rewritten in place after every byte. Into a file or a
// pipe every rewrite goes out, built in bulk by the console. On a terminal, which could never
// show more than a few hundred of them a second, the bytes are summed a buffer at a time and
// the sum is shown at most once per kTerminalInterval, each time flushed at once; the value on
// the screen is brought up to date before anything follows it.
//
// A quiet display shows nothing: the sum of the check before the repair.
class RunningSumDisplay {
  public:
    enum class Shown { Always, Never };

    explicit RunningSumDisplay(Shown shown = Shown::Always)
        : quiet_(shown == Shown::Never), coalesce_(quiet_ || ConsoleIsTerminal()) {
        if (!coalesce_) {
            sums_ = TakeBuffer<std::uint16_t>(File::kBufferSize);
        }
    }

    // Adds the bytes to the sum, one after the other, and shows the sum after each of them.
    std::uint16_t Add(std::uint16_t sum, std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) {
            return sum;
        }
        if (!coalesce_) {
            sum = RunningSums(sum, bytes, sums_);
            RewriteWordsInPlace(std::span(sums_).first(bytes.size()));
            return sum;
        }
        // Only the last sum of the buffer can be shown.
        sum = BlockSum(sum, bytes);
        if (quiet_) {
            return sum;
        }
        latest_ = sum;
        stale_ = true;
        const Clock::time_point now = Clock::now();
        if (now >= nextShow_) {
            nextShow_ = now + kTerminalInterval;
            ShowLatest();
        }
        return sum;
    }

    // Shows the last value if a rewrite of it was held back.
    void ShowLatest() {
        if (stale_) {
            RewriteWordInPlace(latest_);
            FlushConsole();
            stale_ = false;
        }
    }

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kTerminalInterval = std::chrono::milliseconds(10);

    bool quiet_;
    bool coalesce_;
    std::vector<std::uint16_t> sums_;  // the running sums of one buffer, rewritten in bulk
    std::uint16_t latest_ = 0;
    bool stale_ = false;
    Clock::time_point nextShow_ = Clock::time_point::min();  // the first sum is shown at once
};

// Ends the program with a fatal I/O error, the sum so far on the screen.
[[noreturn]] void FailWith(IoError error, RunningSumDisplay& display) {
    display.ShowLatest();
    FatalIoError(error);
}

// Sums the image from its position to its end, except the two bytes at `checksumPosition`,
// which it stores in `stored`; the sum is shown after every byte. The image is read in buffers
// of the file's read-ahead size, from where reading one byte at a time would have refilled its
// read-ahead buffer, so that a failing read stops the sum at the same byte; a file that ends
// before the stored checksum is whole, or before its length (it got shorter since it was
// opened), ends the program with the short read after the last byte there is.
// `buffer` holds File::kBufferSize bytes.
std::uint16_t SumImage(File& image, std::uint64_t checksumPosition,
                       std::array<std::uint8_t, 2>& stored, RunningSumDisplay& display,
                       std::span<std::uint8_t> buffer) {
    const std::uint64_t storedEnd = checksumPosition + stored.size();
    std::uint16_t sum = 0;
    while (image.Position() < storedEnd || !image.AtEnd()) {
        const std::uint64_t at = image.Position();
        const std::size_t ask = at < image.Length()
                                    ? static_cast<std::size_t>(std::min<std::uint64_t>(
                                          buffer.size(), image.Length() - at))
                                    : buffer.size();
        const ReadResult read = image.ReadUpTo(std::span(buffer).first(ask));
        if (read.error != kNoError) {
            FailWith(read.error, display);
        }
        const std::span<const std::uint8_t> got = std::span(buffer).first(read.count);
        const std::uint64_t end = at + got.size();
        // Before the stored checksum, the stored checksum, after it.
        const auto offset = [at, end](std::uint64_t position) {
            return static_cast<std::size_t>(std::clamp(position, at, end) - at);
        };
        sum = display.Add(sum, got.first(offset(checksumPosition)));
        for (std::uint64_t position = std::max(at, checksumPosition);
             position < std::min(end, storedEnd); ++position) {
            stored[static_cast<std::size_t>(position - checksumPosition)] = got[offset(position)];
        }
        sum = display.Add(sum, got.subspan(offset(storedEnd)));
        if (read.count < ask) {
            FailWith(kShortRead, display);
        }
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
    FileIdentity checked;
    // Locked from here to the end, so that no other program writes the image between the sum
    // and the repair.
    Must(OpenLocked(image, name, LockKind::Exclusive));
    Must(image.Identify(checked));
    const std::uint32_t bias = HeaderBias(ProbeImage(name, image, ProbeChecking::Immediate));
    Must(image.SetPosition(bias));
    const std::uint64_t checksumPosition = bias + CartridgeHeader::kChecksum;

    // All the memory the command needs, before the image is opened for writing.
    std::vector<std::uint8_t> buffer = TakeBuffer<std::uint8_t>(File::kBufferSize);
    RunningSumDisplay display;
    RunningSumDisplay quiet(RunningSumDisplay::Shown::Never);

    WriteText(kCalculating);
    std::array<std::uint8_t, 2> stored{};
    const std::uint16_t sum = SumImage(image, checksumPosition, stored, display, buffer);
    display.ShowLatest();
    MoveToColumn(1);
    WriteLine(std::string(kCalculatedChecksum) + WordToHex(sum));

    // The last line comes only after the image is closed: a failure shows only its fatal error.
    std::string_view lastLine;
    bool leftCorrupt = false;
    if (StoredChecksum(stored[0], stored[1]) == sum) {
        lastLine = kNotCorrupted;
    } else if (!AskYesNo(kCorruptQuestion)) {
        leftCorrupt = true;
    } else {
        // Opened for writing only now, at the place found before, and only the file that was
        // checked; the image is not probed again, but summed once more, quietly: the value
        // goes in only when the bytes it came from are still what they were. The write goes
        // straight to the file, so that a failure ends the program before the success line.
        Must(ReopenForRepair(image, name, checked));
        Must(image.SetPosition(bias));
        std::array<std::uint8_t, 2> storedNow{};
        if (SumImage(image, checksumPosition, storedNow, quiet, buffer) != sum ||
            storedNow != stored) {
            RefuseChangedTarget();
        }
        Must(image.SetPosition(checksumPosition));
        const std::array<std::uint8_t, 2> repaired{static_cast<std::uint8_t>(sum >> 8),
                                                   static_cast<std::uint8_t>(sum & 0xFF)};
        Must(image.Write(repaired));
        lastLine = kFixed;
    }
    Must(image.Close());
    if (lastLine == kFixed) {
        WriteLineEnd();
    }
    if (!lastLine.empty()) {
        WriteLine(lastLine);
    }
    if (leftCorrupt) {
        ExitProgram(kExitLeftCorrupt);
    }
}

}  // namespace cartix
