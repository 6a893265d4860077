#pragma once

#include <cstdint>

namespace cartix {

// Error numbers of file operations. The operating system's codes are mapped onto the
// classic DOS meanings (see the tables in the platforms' file.cpp); three numbers
// belong to the file layer itself.
using IoError = std::uint16_t;

inline constexpr IoError kNoError = 0;
inline constexpr IoError kFileNotFound = 2;
inline constexpr IoError kPathNotFound = 3;
inline constexpr IoError kTooManyOpenFiles = 4;
inline constexpr IoError kAccessDenied = 5;
inline constexpr IoError kInvalidHandle = 6;
inline constexpr IoError kGeneralFailure = 31;
// Another program holds the file: a lock, or on Windows a share mode, that conflicts with ours.
inline constexpr IoError kFileInUse = 32;
inline constexpr IoError kShortRead = 100;
inline constexpr IoError kShortWrite = 101;
inline constexpr IoError kFileNotOpen = 103;

// How an existing file is opened.
enum class AccessMode { ReadOnly, ReadWrite };

// The lock a command holds on a file it works on: shared while it only reads it, exclusive on a
// file it may write into, so that no two programs write one file at a time.
enum class LockKind { Shared, Exclusive };

// The mode in which existing files are opened: read/write at start, read-only from the first
// FileExists call on, read/write again where a command writes into an existing file.
extern AccessMode OpenMode;

}  // namespace cartix
