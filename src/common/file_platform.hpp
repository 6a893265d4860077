#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_identity.hpp"
#include "common/io_error.hpp"

namespace cartix {

// The operating system's file calls, implemented once per platform. Handles are plain
// integers; positions are absolute.

// Opens an existing file that can be read and written at a position (a regular file or a block
// device, whose length is its size) without waiting for anything; a directory is refused as
// access denied, and anything else (a pipe, a socket, a character device) as a general failure.
IoError PlatformOpenExisting(const std::string& name, AccessMode mode, std::intptr_t* handle,
                             std::uint64_t* length);
// True when the name is there but is neither a directory nor a file that can be read at a
// position: a pipe, a socket or a character device.
bool PlatformIsStream(const std::string& name);
// Creates the file, or opens an existing one for writing without cutting it, without waiting for
// anything (a FIFO with no reader fails). PlatformEmpty cuts it afterwards.
IoError PlatformCreate(const std::string& name, std::intptr_t* handle);
// Cuts a file opened by PlatformCreate to length 0 where a file can be cut (a regular file); a
// pipe or a device stays as it is, as opening it with truncation would leave it.
IoError PlatformEmpty(std::intptr_t handle);
// What the system tells of the open file now.
IoError PlatformIdentify(std::intptr_t handle, FileIdentity* identity);
// Reads until `size` bytes are in or the file ends; `got` tells how many.
IoError PlatformReadAt(std::intptr_t handle, std::uint64_t position, std::uint8_t* data,
                       std::size_t size, std::size_t* got);
// Writes all `size` bytes, or reports why not; `stored` tells how many went in. An output that
// cannot be written at a position (a pipe) is written in sequence, the position unused.
IoError PlatformWriteAt(std::intptr_t handle, std::uint64_t position, const std::uint8_t* data,
                        std::size_t size, std::size_t* stored);
IoError PlatformTruncate(std::intptr_t handle, std::uint64_t length);
// Takes a lock of the kind on the open file without waiting, held by this handle until it is
// closed. A lock that conflicts with another program's is kFileInUse; a file system that has no
// locks (some network file systems) gives no lock and no failure.
IoError PlatformLock(std::intptr_t handle, LockKind kind);
IoError PlatformClose(std::intptr_t handle);
bool PlatformSameFile(const std::string& first, const std::string& second);
// Asks the system to give the whole pages of this memory of the process their frames now, in
// one request instead of one page fault at a time at first touch, as large pages where it has
// them. Only a hint: where the system has no such request, or refuses it, nothing happens and the
// pages come at first touch as usual.
void PlatformPrefaultMemory(std::uint8_t* data, std::size_t size);

// The calls File makes to the system, as one table, so that a test program can put its own in
// their place. The program's table (file_calls.cpp) holds the platform's functions above; the
// test program that injects faults links a table of its own instead, whose entries fail chosen
// calls and pass the others on to these.
struct FileCalls {
    decltype(&PlatformOpenExisting) openExisting;
    decltype(&PlatformCreate) create;
    decltype(&PlatformEmpty) empty;
    decltype(&PlatformIdentify) identify;
    decltype(&PlatformLock) lock;
    decltype(&PlatformReadAt) readAt;
    decltype(&PlatformWriteAt) writeAt;
    decltype(&PlatformTruncate) truncate;
    decltype(&PlatformClose) close;
};
extern const FileCalls kFileCalls;

// How this platform's file system reads a name: the file-name part starts at `fileStart`,
// after the folders (and drive) before it, and counts up to `fileEnd`; what follows is
// ignored by the system (trailing dots and blanks on Windows).
struct NameSplit {
    std::size_t fileStart;
    std::size_t fileEnd;
};
NameSplit PlatformSplitName(const std::string& name);

}  // namespace cartix
