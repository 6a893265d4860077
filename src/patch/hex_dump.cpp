#include "patch/hex_dump.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/console.hpp"
#include "common/exit.hpp"
#include "common/file.hpp"
#include "common/file_names.hpp"
#include "common/io_error.hpp"
#include "common/messages.hpp"
#include "image/probe.hpp"
#include "patch/hex_record.hpp"

namespace cartix {

namespace {

constexpr std::string_view kHexExtension = ".HEX";
constexpr std::string_view kInputTooLarge = "Error:  Inputfile is larger than 4 GB!";

// ROM bytes are read, and their records put, this many records at a time: 64 KB of ROM, one
// address segment, so a piece holds at most one Extended Linear Address record, at its start.
constexpr std::size_t kPieceRecords = 4096;
constexpr std::size_t kPieceBytes = kPieceRecords * kHexRecordDataSize;

// The dump's text goes to the file in blocks of this size, each at a multiple of it, and the rest
// when the dump ends or stops. Large writes at aligned places cost the system markedly less than
// writes of the pieces' uneven lengths (on Linux with ext4, a sixth of the dump's time).
constexpr std::size_t kTextBlockSize = std::size_t{512} * 1024;

// A data record's line, its line end included.
constexpr std::size_t kDataLineSize = std::tuple_size_v<HexDataLine>;

// Writes text to the hex file. Like console text, it is dropped from the first pending failure
// on, so the file stops where the failure struck.
void WriteHexText(File& output, std::span<const char> text) {
    if (PendingIoError != kNoError) {
        return;
    }
    Defer(output.Write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}));
}

// The dump's text on its way to the file: what waits is less than a block, and the buffer has
// room after the block for the line that completes it.
class HexText {
  public:
    HexText(File& output, std::vector<char>& text) : output_(output), text_(text) {}

    // Puts the data records for `data` from `offset` on, a run at a time: the records up to the
    // one that reaches the end of the block, which is then written.
    void PutRecords(std::uint32_t offset, std::span<const std::uint8_t> data) {
        while (!data.empty()) {
            const std::size_t records = std::min(data.size() / kHexRecordDataSize,
                                                 (kTextBlockSize - size_) / kDataLineSize + 1);
            const std::size_t bytes = records * kHexRecordDataSize;
            Took(PutDataLines(text_.data() + size_, offset, data.first(bytes)));
            offset += static_cast<std::uint32_t>(bytes);
            data = data.subspan(bytes);
        }
    }
    // Puts a line, or the start of one, that is no data record.
    void Put(std::span<const char> line) {
        Took(std::copy(line.begin(), line.end(), text_.data() + size_));
    }
    // Writes all the text that waits.
    void Flush() {
        WriteHexText(output_, std::span(text_).first(size_));
        size_ = 0;
    }

  private:
    // Takes the text put up to `end`, and writes the block it completes.
    void Took(const char* end) {
        size_ = static_cast<std::size_t>(end - text_.data());
        if (size_ >= kTextBlockSize) {
            WriteHexText(output_, std::span(text_).first(kTextBlockSize));
            size_ -= kTextBlockSize;
            std::copy_n(text_.begin() + kTextBlockSize, size_, text_.begin());
        }
    }

    File& output_;
    std::vector<char>& text_;
    std::size_t size_ = 0;
};

}  // namespace

HexDumpMemory TakeHexDumpMemory() {
    return {TakeBuffer<std::uint8_t>(kPieceBytes),
            TakeBuffer<char>(kTextBlockSize + kDataLineSize)};
}

void WriteHexRecords(File& input, File& output, HexDumpMemory& memory) {
    // One data record per 16 ROM bytes, written as a record-by-record dump writes them: the
    // first 9 characters of a record before its bytes are read, so a ROM that ends inside a
    // record (or a read that fails) leaves them as the file's last text. The bytes are read a
    // piece at a time, and the text goes to the file in blocks; the pieces start where the
    // per-record reads would have refilled a 64 KB read-ahead buffer, so a failing read stops
    // the text at the same record. A write that fails leaves in the file what fitted of the
    // same text. The loop ends at the end of the input and at any failure, after which nothing
    // more would reach the file.
    std::vector<std::uint8_t>& data = memory.data;
    HexText text(output, memory.text);
    std::uint32_t offset = 0;
    while (!input.AtEnd() && PendingIoError == kNoError) {
        // Whole records up to the first at or past the end, as the per-record end test reads.
        const std::uint64_t left = input.Length() - input.Position();
        const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(
            kPieceBytes,
            (left + kHexRecordDataSize - 1) / kHexRecordDataSize * kHexRecordDataSize));
        const ReadResult read = input.ReadUpTo(std::span(data).first(ask));
        // A read that failed, or found fewer bytes than a whole record: the record it was for
        // has its start written, and the failure ends the dump. The text before this piece is
        // written first, on its own: when that write fails, the dump ends with its failure, as
        // it would have before this read.
        const bool cut = read.error != kNoError || read.count < ask;
        if (cut) {
            text.Flush();
            if (PendingIoError != kNoError) {
                break;
            }
        }
        // A piece is one segment: its address record, if it needs one, comes first.
        if (StartsAddressSegment(offset)) {
            text.Put(ExtendedAddressLine(offset));
        }
        const std::size_t records = read.error == kNoError ? read.count / kHexRecordDataSize : 0;
        text.PutRecords(offset, std::span(data).first(records * kHexRecordDataSize));
        offset += static_cast<std::uint32_t>(records * kHexRecordDataSize);
        if (cut) {
            text.Put(DataRecordPrefix(offset));
            text.Flush();
            Defer(read.error != kNoError ? read.error : kShortRead);
        }
    }
    text.Put(kHexEndOfFileLine);
    text.Flush();
}

void WriteHexRecords(File& input, File& output) {
    HexDumpMemory memory = TakeHexDumpMemory();
    WriteHexRecords(input, output, memory);
}

void CreateHexDump(const CommandLine& commandLine) {
    const std::string inputName = commandLine.Argument(2);
    if (!FileExists(inputName)) {
        WriteLineEnd();
        EndWithMessage(messages::kInputfileNotFound);
    }
    std::string outputName = commandLine.Argument(3);
    if (outputName.empty()) {
        outputName = DefaultOutputName(inputName, kHexExtension);
    }
    OutputNameCheck(inputName, outputName);

    File input;
    Defer(OpenLocked(input, inputName, LockKind::Shared));
    // Probed before the output is created: a file that is refused leaves no output behind and
    // never empties an existing file of the output's name.
    const bool headerPresent = ProbeImage(inputName, input);
    if (input.Length() - HeaderBias(headerPresent) > kHexAddressSpace) {
        WriteLineEnd();
        EndWithMessage(kInputTooLarge);
    }
    HexDumpMemory memory = TakeHexDumpMemory();
    File output;
    CreateOutput(output, outputName, input);
    if (headerPresent) {
        Defer(input.SetPosition(HeaderBias(headerPresent)));
    }

    WriteHexRecords(input, output, memory);

    Defer(input.Close());
    Defer(output.Close());
    FinishWithIoCheck();
}

}  // namespace cartix
