#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/file_identity.hpp"
#include "common/io_error.hpp"

namespace cartix {

// Whether writes are kept in memory and written back later. A caller that writes small pieces
// all over a file (patching) turns it on; callers that must learn of a failed write before they
// report success (the checksum repairs), or that write large blocks anyway, leave it off.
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
//
// With WriteBuffering::On, writes go to a write-back cache of whole windows of the file
// (kWindowSize bytes each, at multiples of it). A window is filled from the file when a write
// first touches it (only from the part of the file that exists; the rest is zeros) and holds
// what the file is to hold there; the bytes that writes changed in it are written back, in
// offset order, when the cache is full (then every window goes), before a read and at the
// close. As long as the writes only move forward, each window is written back as soon as a
// write goes past it, so that a file written front to back holds one window in memory. The cache
// holds at most writeCacheBytes, 32 MB unless the constructor is given less, so memory use does not
// depend on the file's size. Cutting the file drops the windows past the cut and zeros the rest of
// the one it falls in, so no byte from beyond a cut comes back.
class File {
  public:
    static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
    // Reads of at least this size bypass the read-ahead buffer.
    static constexpr std::size_t kDirectReadSize = 4096;
    static constexpr std::size_t kWindowSize = std::size_t{64} * 1024;
    static constexpr std::size_t kWriteCacheBytes = std::size_t{32} << 20;

    explicit File(std::size_t writeCacheBytes = kWriteCacheBytes)
        : cacheLimit_(std::max<std::size_t>(1, writeCacheBytes / kWindowSize)) {}
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file at position 0; an open file is closed first. Only a regular file
    // or a block device opens: a directory is refused as kAccessDenied, anything that cannot
    // be read at a position (a pipe, a socket, a character device) as kGeneralFailure.
    IoError Open(const std::string& name, AccessMode mode,
                 WriteBuffering buffering = WriteBuffering::Off);
    // Creates the file, or truncates an existing one, for writing at position 0. An output
    // that cannot be written at a position (a pipe) takes the bytes in the order written.
    IoError Create(const std::string& name, WriteBuffering buffering = WriteBuffering::Off);
    // Creates the file, or opens an existing one for writing, at position 0, without cutting
    // it: a command that must not write over its input compares the two (SameFileAs) before
    // it empties the output (Empty).
    IoError CreateUncut(const std::string& name);
    // Cuts the file to length 0, as creating it with truncation would: a pipe or a device
    // stays as it is.
    IoError Empty();

    // What the system tells of the open file now: which file it is, its length, its last change.
    IoError Identify(FileIdentity& identity) const;
    // True when both are open on the same file, by whatever names they were opened.
    bool SameFileAs(const File& other) const;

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
    ReadResult ReadUpTo(std::span<std::uint8_t> buffer) {
        if (IsBuffered(buffer.size())) {
            TakeBuffered(buffer);
            return {buffer.size(), kNoError};
        }
        return ReadUpToSlow(buffer);
    }

    // Writes all bytes at the position; fewer stored is kShortWrite.
    IoError Write(std::span<const std::uint8_t> bytes) {
        // Cached: inside the window the last write went to.
        if (current_ != nullptr && position_ >= current_->start &&
            position_ - current_->start + bytes.size() <= kWindowSize && !bytes.empty()) {
            PutInWindow(*current_, bytes);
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

    // One window of the write-back cache: the file's bytes from `start` on, of which
    // [dirtyFrom, dirtyTo) have been written since the window was filled.
    struct Window {
        std::uint64_t start = 0;
        std::size_t dirtyFrom = kWindowSize;
        std::size_t dirtyTo = 0;
        std::uint8_t* bytes = nullptr;
    };

    bool IsBuffered(std::size_t size) const {
        return position_ >= readStart_ && position_ - readStart_ + size <= readSize_;
    }
    void TakeBuffered(std::span<std::uint8_t> buffer) {
        std::memcpy(buffer.data(), readBuffer_.get() + (position_ - readStart_), buffer.size());
        position_ += buffer.size();
    }
    IoError ReadExactlySlow(std::span<std::uint8_t> buffer);
    ReadResult ReadUpToSlow(std::span<std::uint8_t> buffer);
    IoError WriteSlow(std::span<const std::uint8_t> bytes);
    IoError WriteDirect(std::span<const std::uint8_t> bytes);
    void PutInWindow(Window& window, std::span<const std::uint8_t> bytes) {
        const auto at = static_cast<std::size_t>(position_ - window.start);
        std::memcpy(window.bytes + at, bytes.data(), bytes.size());
        window.dirtyFrom = std::min(window.dirtyFrom, at);
        window.dirtyTo = std::max(window.dirtyTo, at + bytes.size());
        position_ += bytes.size();
        length_ = std::max(length_, position_);
        readSize_ = 0;
    }
    // The cached window that starts at `start`, filled from the file first if it is not cached;
    // a full cache is written back first. Null when the file cannot be read there; `error`
    // then, or after a failed write-back, holds the failure.
    Window* TouchWindow(std::uint64_t start, IoError& error);
    // Memory for one more window: a free one, or the next of the arena.
    std::uint8_t* TakeWindowMemory();
    // The first cached window that starts at or after `start`.
    std::vector<Window>::iterator FirstWindowFrom(std::uint64_t start);
    // Writes back every window, in offset order, and empties the cache; the first failure.
    IoError FlushWrites();
    void Reset();

    std::intptr_t handle_ = kNoHandle;
    std::uint64_t position_ = 0;
    std::uint64_t length_ = 0;
    std::unique_ptr<std::uint8_t[]> readBuffer_;
    std::uint64_t readStart_ = 0;
    std::size_t readSize_ = 0;
    // The write-back cache, in offset order, at most cacheLimit_ windows; current_ is the
    // window written last (found again after the cache changes). fileLength_ is what the file
    // itself holds, which is less than length_ while grown parts are still cached; lengthKnown_ is
    // false for a file whose length the system does not tell (a device), which is then read whole
    // windows at a time.
    bool caching_ = false;
    std::size_t cacheLimit_;
    std::vector<Window> cache_;
    Window* current_ = nullptr;
    // The windows' memory: one block of cacheLimit_ windows, taken on the first write. Of its
    // windows, arenaUsed_ have been handed out; those not in the cache now are in freeWindows_.
    // The block is asked for its pages a chunk of kPrefaultWindows windows (2 MB) at a time, as
    // the chunk's first window is handed out: in one request rather than one page fault at a
    // time, and as one large page where the system has them (the chunks start at multiples of
    // their size), which saves the processor a page-table walk for most writes of a patch whose
    // records land all over the file. While forwardOnly_, no write has gone below the furthest
    // window written (furthestStart_), and each new window writes back the ones behind it.
    static constexpr std::size_t kPrefaultWindows = 32;
    std::unique_ptr<std::uint8_t[]> arena_;
    std::uint8_t* arenaStart_ = nullptr;  // the first chunk's start in arena_
    std::size_t arenaUsed_ = 0;
    std::vector<std::uint8_t*> freeWindows_;
    bool forwardOnly_ = true;
    std::uint64_t furthestStart_ = 0;
    std::uint64_t fileLength_ = 0;
    bool lengthKnown_ = true;
};

// True when the name is there but is no file that can be read at a position: a pipe, a socket
// or a character device.
bool IsStream(const std::string& name);

// True when both names denote the same existing file (the same file reached by another
// spelling, or through a link).
bool SameExistingFile(const std::string& first, const std::string& second);

}  // namespace cartix
