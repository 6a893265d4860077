#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "common/file_identity.hpp"
#include "common/io_error.hpp"

namespace cartix {

// What a read that may come up short delivered.
struct ReadResult {
    std::size_t count = 0;
    IoError error = kNoError;
};

// A byte file with a current position. Every operation reports its error number (0 for
// success); an operation on a file that is not open does nothing and reports kFileNotOpen.
// Small reads are served from a read-ahead buffer, so a caller that reads one byte at a time
// costs one system call per buffer, not per byte; contents, positions and failures are what
// unbuffered operations would give. Writes go to the file at once.
class File {
  public:
    static constexpr std::size_t kBufferSize = std::size_t{64} * 1024;
    // Reads of at least this size bypass the read-ahead buffer.
    static constexpr std::size_t kDirectReadSize = 4096;

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file at position 0; an open file is closed first, its lock given up.
    // Only a regular file or a block device opens: a directory is refused as kAccessDenied,
    // anything that cannot be read at a position (a pipe, a socket, a character device) as
    // kGeneralFailure.
    IoError Open(const std::string& name, AccessMode mode);
    // Creates the file, or truncates an existing one, for writing at position 0. An output
    // that cannot be written at a position (a pipe) takes the bytes in the order written.
    IoError Create(const std::string& name);
    // Creates the file, or opens an existing one for writing, at position 0, without cutting
    // it: a command that must not write over its input compares the two (SameFileAs) before
    // it empties the output (Empty).
    IoError CreateUncut(const std::string& name);
    // Cuts the file to length 0, as creating it with truncation would: a pipe or a device
    // stays as it is.
    IoError Empty();

    // Opens the file of that name again, in place of the open one, keeping the lock taken on
    // it: the handle that holds the lock stays open, for nothing else, until Close. Without a
    // lock it is Open.
    IoError Reopen(const std::string& name, AccessMode mode);
    // Takes a lock of the kind on the open file, without waiting, until Close: kFileInUse when
    // another program holds one that conflicts. Where the file system has no locks, none is
    // taken and the file works as before.
    IoError Lock(LockKind kind);

    // What the system tells of the open file now: which file it is, its length, its last change.
    IoError Identify(FileIdentity& identity) const;
    // Whether both are open on the same file, by whatever names they were opened. When the
    // identity of either cannot be had, that failure is returned and `same` is left alone: a
    // caller that cannot tell must not go on as if they were two files.
    IoError SameFileAs(const File& other, bool& same) const;

    // Reads buffer.size() bytes; fewer is kShortRead, with the bytes read stored and counted
    // in the position.
    IoError ReadExactly(std::span<std::uint8_t> buffer) {
        if (IsBuffered(buffer.size())) {
            TakeBuffered(buffer);
            return kNoError;
        }
        return ReadExactlySlow(buffer);
    }
    // Reads up to buffer.size() bytes; a short count is no failure. The count is what was
    // delivered, a failed read's included (the bytes before the failure), and the position
    // moves by it.
    ReadResult ReadUpTo(std::span<std::uint8_t> buffer) {
        if (IsBuffered(buffer.size())) {
            TakeBuffered(buffer);
            return {buffer.size(), kNoError};
        }
        return ReadUpToSlow(buffer);
    }

    // Writes all bytes at the position; fewer stored is kShortWrite, and the position moves
    // by what was stored.
    IoError Write(std::span<const std::uint8_t> bytes);

    // Sets the position; beyond the end is allowed (a write there fills the gap with zeros).
    IoError SetPosition(std::uint64_t position);
    std::uint64_t Position() const { return IsOpen() ? position_ : 0; }
    std::uint64_t Length() const { return IsOpen() ? length_ : 0; }
    bool AtEnd() const { return Position() >= Length(); }
    // Makes the file end at the position.
    IoError CutHere();
    // Closes the file, and the handle that holds its lock if Reopen kept one.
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
    ReadResult ReadUpToSlow(std::span<std::uint8_t> buffer);
    // Opens the name into this file, its position 0 and its read-ahead empty; the handle it
    // had is closed or kept aside by the caller.
    IoError OpenHandle(const std::string& name, AccessMode mode);
    void Reset();

    std::intptr_t handle_ = kNoHandle;
    bool locked_ = false;                   // handle_ holds the lock
    std::intptr_t lockHolder_ = kNoHandle;  // or this one, kept open by Reopen
    std::uint64_t position_ = 0;
    std::uint64_t length_ = 0;
    std::unique_ptr<std::uint8_t[]> readBuffer_;
    std::uint64_t readStart_ = 0;
    std::size_t readSize_ = 0;
};

// True when the name is there but is no file that can be read at a position: a pipe, a socket
// or a character device.
bool IsStream(const std::string& name);

// True when both names denote the same existing file (the same file reached by another
// spelling, or through a link).
bool SameExistingFile(const std::string& first, const std::string& second);

}  // namespace cartix
