#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "common/io_error.hpp"

namespace cartix {

// Whether small writes are gathered in memory. Callers that write a byte at a time (patching,
// hex text) turn it on; callers that must learn of a failed write before they report success
// (the checksum repairs) leave it off.
enum class WriteBuffering { Off, On };

// What a read that may come up short delivered.
struct ReadResult {
    std::size_t count = 0;
    IoError error = kNoError;
};

// A byte file with a current position. Every operation reports its error number (0 for
// success); an operation on a file that is not open does nothing and reports kFileNotOpen.
// Small reads are served from a read-ahead buffer, so a caller that reads one byte at a time
// costs one system call per buffer, not per byte; contents, positions and failures are what
// unbuffered operations would give.
class File {
  public:
    static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
    // Reads of at least this size bypass the read-ahead buffer.
    static constexpr std::size_t kDirectReadSize = 4096;

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file (not a directory) at position 0; an open file is closed first.
    IoError Open(const std::string& name, AccessMode mode,
                 WriteBuffering buffering = WriteBuffering::Off);
    // Creates the file, or truncates an existing one, for writing at position 0.
    IoError Create(const std::string& name, WriteBuffering buffering = WriteBuffering::Off);

    // Reads buffer.size() bytes; fewer is kShortRead, with the bytes read stored and counted
    // in the position.
    IoError ReadExactly(std::span<std::uint8_t> buffer) {
        if (IsBuffered(buffer.size())) {
            TakeBuffered(buffer);
            return kNoError;
        }
        return ReadExactlySlow(buffer);
    }
    // Reads up to buffer.size() bytes; a short count is no failure.
    ReadResult ReadUpTo(std::span<std::uint8_t> buffer);

    // Writes all bytes at the position; fewer stored is kShortWrite.
    IoError Write(std::span<const std::uint8_t> bytes) {
        // Gathered: anywhere inside the window from its start up to the end of what it holds.
        if (windowActive_ && position_ >= windowStart_ &&
            position_ - windowStart_ <= windowFilled_ &&
            position_ - windowStart_ + bytes.size() <= kBufferSize && !bytes.empty()) {
            PutInWindow(bytes);
            return kNoError;
        }
        return WriteSlow(bytes);
    }

    // Sets the position; beyond the end is allowed (a write there fills the gap with zeros).
    IoError SetPosition(std::uint64_t position);
    std::uint64_t Position() const { return IsOpen() ? position_ : 0; }
    std::uint64_t Length() const { return IsOpen() ? length_ : 0; }
    bool AtEnd() const { return Position() >= Length(); }
    // Makes the file end at the position.
    IoError CutHere();
    IoError Close();
    bool IsOpen() const { return handle_ != kNoHandle; }

  private:
    static constexpr std::intptr_t kNoHandle = -1;

    bool IsBuffered(std::size_t size) const {
        return position_ >= readStart_ && position_ - readStart_ + size <= readSize_;
    }
    void TakeBuffered(std::span<std::uint8_t> buffer) {
        std::memcpy(buffer.data(), readBuffer_.get() + (position_ - readStart_), buffer.size());
        position_ += buffer.size();
    }
    IoError ReadExactlySlow(std::span<std::uint8_t> buffer);
    IoError WriteSlow(std::span<const std::uint8_t> bytes);
    IoError WriteDirect(std::span<const std::uint8_t> bytes);
    void PutInWindow(std::span<const std::uint8_t> bytes) {
        const auto at = static_cast<std::size_t>(position_ - windowStart_);
        std::memcpy(writeBuffer_.get() + at, bytes.data(), bytes.size());
        windowFilled_ = std::max(windowFilled_, at + bytes.size());
        position_ += bytes.size();
        length_ = std::max(length_, position_);
        readSize_ = 0;
    }
    IoError FlushWrites();
    void Reset();

    std::intptr_t handle_ = kNoHandle;
    std::uint64_t position_ = 0;
    std::uint64_t length_ = 0;
    std::unique_ptr<std::uint8_t[]> readBuffer_;
    std::uint64_t readStart_ = 0;
    std::size_t readSize_ = 0;
    // Buffered writes gather in a window of the file that starts at windowStart_. Its first
    // windowFilled_ bytes are what the file is to hold there; from windowBase_ on (when
    // windowBaseRead_), the rest of the window holds the file's present bytes, read once, so
    // that records a little apart can share the window and go out in one write.
    std::unique_ptr<std::uint8_t[]> writeBuffer_;
    bool windowActive_ = false;
    std::uint64_t windowStart_ = 0;
    std::size_t windowFilled_ = 0;
    bool windowBaseRead_ = false;
};

// True when both names denote the same existing file (the same file reached by another
// spelling, or through a link).
bool SameExistingFile(const std::string& first, const std::string& second);

}  // namespace cartix
