#include "common/file.hpp"

#include <algorithm>

#include "common/file_platform.hpp"

namespace cartix {

File::~File() {
    if (IsOpen() || lockHolder_ != kNoHandle) {
        Close();
    }
}

void File::Reset() {
    // readBuffer_ is kept, so that a File opened again reuses its memory; readSize_ at 0 keeps the
    // old file's bytes from being served.
    handle_ = kNoHandle;
    position_ = 0;
    length_ = 0;
    readStart_ = 0;
    readSize_ = 0;
}

IoError File::Open(const std::string& name, AccessMode mode) {
    if (IsOpen() || lockHolder_ != kNoHandle) {
        Close();
    }
    return OpenHandle(name, mode);
}

IoError File::Reopen(const std::string& name, AccessMode mode) {
    if (!locked_) {
        return Open(name, mode);
    }
    // On Windows a lock is the handle's, and on POSIX the open file's: closing the handle would
    // give it up, so it is kept aside.
    lockHolder_ = handle_;
    locked_ = false;
    return OpenHandle(name, mode);
}

IoError File::OpenHandle(const std::string& name, AccessMode mode) {
    Reset();
    std::intptr_t handle = kNoHandle;
    std::uint64_t length = 0;
    const IoError error = kFileCalls.openExisting(name, mode, &handle, &length);
    if (error != kNoError) {
        return error;
    }
    handle_ = handle;
    length_ = length;
    return kNoError;
}

IoError File::Lock(LockKind kind) {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    const IoError error = kFileCalls.lock(handle_, kind);
    if (error == kNoError) {
        locked_ = true;
    }
    return error;
}

IoError File::Create(const std::string& name) {
    if (const IoError error = CreateUncut(name); error != kNoError) {
        return error;
    }
    const IoError emptied = Empty();
    if (emptied != kNoError) {
        // The result of this close is dropped, so that the caller gets the error of the emptying,
        // with the File left closed.
        kFileCalls.close(handle_);
        Reset();
    }
    return emptied;
}

IoError File::CreateUncut(const std::string& name) {
    if (IsOpen() || lockHolder_ != kNoHandle) {
        Close();
    }
    Reset();
    std::intptr_t handle = kNoHandle;
    const IoError error = kFileCalls.create(name, &handle);
    if (error != kNoError) {
        return error;
    }
    // The length stays 0 until Empty makes it so: the command that takes the file uncut
    // writes nothing into it before.
    handle_ = handle;
    return kNoError;
}

IoError File::Empty() {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    if (const IoError error = kFileCalls.empty(handle_); error != kNoError) {
        return error;
    }
    position_ = 0;
    length_ = 0;
    readSize_ = 0;
    return kNoError;
}

IoError File::Identify(FileIdentity& identity) const {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    return kFileCalls.identify(handle_, &identity);
}

IoError File::SameFileAs(const File& other, bool& same) const {
    FileIdentity mine;
    FileIdentity theirs;
    if (const IoError error = Identify(mine); error != kNoError) {
        return error;
    }
    if (const IoError error = other.Identify(theirs); error != kNoError) {
        return error;
    }
    same = mine.SameFile(theirs);
    return kNoError;
}

ReadResult File::ReadUpToSlow(std::span<std::uint8_t> buffer) {
    if (!IsOpen()) {
        return {0, kFileNotOpen};
    }
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::span<std::uint8_t> rest = buffer.subspan(done);
        // With a window of 65536 bytes from 0, a 10-byte read at 65530 takes 6 bytes here; the
        // next pass refills the window from 65536 and the one after takes the other 4.
        if (position_ >= readStart_ && position_ < readStart_ + readSize_) {
            const std::size_t take =
                std::min(rest.size(), static_cast<std::size_t>(readStart_ + readSize_ - position_));
            TakeBuffered(rest.first(take));
            done += take;
            continue;
        }
        std::size_t got = 0;
        // Measured on what is still missing: a 5000-byte read with 1000 bytes in the window has
        // 4000 left and goes through the buffer.
        if (rest.size() >= kDirectReadSize) {
            // Block-sized requests go straight to the caller's buffer: one read per block.
            const IoError error =
                kFileCalls.readAt(handle_, position_, rest.data(), rest.size(), &got);
            position_ += got;
            done += got;
            return {done, error};
        }
        if (readBuffer_ == nullptr) {
            readBuffer_ = std::make_unique<std::uint8_t[]>(kBufferSize);
        }
        // The window is dropped before its memory is overwritten, so a failed read cannot leave it
        // describing bytes that are gone.
        readSize_ = 0;
        // Asking for no more than the file holds saves the read that would only find its end.
        const std::size_t ask = position_ < length_
                                    ? static_cast<std::size_t>(
                                          std::min<std::uint64_t>(kBufferSize, length_ - position_))
                                    : kBufferSize;
        const IoError error = kFileCalls.readAt(handle_, position_, readBuffer_.get(), ask, &got);
        if (error != kNoError) {
            // What the failed read got is not kept: a later read asks for it again.
            return {done, error};
        }
        readStart_ = position_;
        readSize_ = got;
        if (got == 0) {
            break;
        }
    }
    return {done, kNoError};
}

IoError File::ReadExactlySlow(std::span<std::uint8_t> buffer) {
    const ReadResult result = ReadUpToSlow(buffer);
    if (result.error != kNoError) {
        return result.error;
    }
    return result.count < buffer.size() ? kShortRead : kNoError;
}

IoError File::Write(std::span<const std::uint8_t> bytes) {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    if (bytes.empty()) {
        return kNoError;
    }
    // Dropped even if the write fails, since part of it may have been stored over bytes the window
    // holds.
    readSize_ = 0;
    std::size_t stored = 0;
    const IoError error =
        kFileCalls.writeAt(handle_, position_, bytes.data(), bytes.size(), &stored);
    position_ += stored;
    length_ = std::max(length_, position_);
    return error;
}

IoError File::SetPosition(std::uint64_t position) {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    position_ = position;
    return kNoError;
}

IoError File::CutHere() {
    if (!IsOpen()) {
        return kFileNotOpen;
    }
    readSize_ = 0;
    const IoError error = kFileCalls.truncate(handle_, position_);
    if (error != kNoError) {
        return error;
    }
    length_ = position_;
    return kNoError;
}

IoError File::Close() {
    // The handle written through first, then the one that holds the lock; the first failure
    // is the one to report.
    IoError closed = IsOpen() ? kFileCalls.close(handle_) : kFileNotOpen;
    if (lockHolder_ != kNoHandle) {
        const IoError released = kFileCalls.close(lockHolder_);
        closed = closed != kNoError ? closed : released;
        lockHolder_ = kNoHandle;
    }
    locked_ = false;
    Reset();
    return closed;
}

bool IsStream(const std::string& name) {
    return PlatformIsStream(name);
}

bool SameExistingFile(const std::string& first, const std::string& second) {
    return PlatformSameFile(first, second);
}

}  // namespace cartix
