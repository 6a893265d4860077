// Windows side of the file layer. Names arrive in UTF-8 and are opened in their UTF-16 form;
// all reads and writes are positioned (an OVERLAPPED offset on a synchronous handle), so the
// position lives in File alone, as on POSIX.
//
// Long names: a name too long for the plain form (MAX_PATH, 260 characters, less the 12 that
// a folder's name must leave free) is opened in the "\\?\" form of its full path, which the
// system takes up to 32767 characters long. The full path comes from GetFullPathNameW, which
// does what the system does with any other name first ("/" to "\", "." and ".." resolved,
// trailing dots and blanks dropped), so a long name means the same file as it would if it were
// short.

#include <windows.h>

#include <algorithm>
#include <string>

#include "common/file_platform.hpp"
#include "common/wide_text.hpp"

namespace cartix {

namespace {

// GetLastError codes to the program's error numbers. 2 to 6 (file not found, path not found,
// too many open files, access denied, invalid handle) are the same numbers already; these are
// the others that mean one of them. Anything not listed is a general failure (31).
struct SystemErrorMapping {
    DWORD code;
    IoError error;
};
constexpr SystemErrorMapping kSystemErrorMappings[] = {
    {ERROR_FILE_NOT_FOUND, kFileNotFound},           // 2
    {ERROR_PATH_NOT_FOUND, kPathNotFound},           // 3
    {ERROR_TOO_MANY_OPEN_FILES, kTooManyOpenFiles},  // 4
    {ERROR_ACCESS_DENIED, kAccessDenied},            // 5
    {ERROR_INVALID_HANDLE, kInvalidHandle},          // 6
    {ERROR_INVALID_DRIVE, kPathNotFound},            // 15: no such drive letter
    {ERROR_WRITE_PROTECT, kAccessDenied},            // 19: write-protected medium
    {ERROR_SHARING_VIOLATION, kFileInUse},           // 32: another program holds the file
    {ERROR_LOCK_VIOLATION, kAccessDenied},           // 33: a locked range
    {ERROR_HANDLE_DISK_FULL, kShortWrite},           // 39
    {ERROR_DISK_FULL, kShortWrite},                  // 112
    {ERROR_INVALID_NAME, kPathNotFound},             // 123: a character no name may hold
    {ERROR_BAD_PATHNAME, kPathNotFound},             // 161
    {ERROR_FILENAME_EXCED_RANGE, kPathNotFound},     // 206: a name too long even so
    {ERROR_DIRECTORY, kPathNotFound},                // 267: a file where a folder should be
};

IoError FromSystemError(DWORD code) {
    for (const SystemErrorMapping& mapping : kSystemErrorMappings) {
        if (mapping.code == code) {
            return mapping.error;
        }
    }
    return kGeneralFailure;
}

IoError LastError() {
    return FromSystemError(GetLastError());
}

HANDLE ToHandle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

// The UTF-16 name to hand to the system: as typed, or in the "\\?\" form when it is too long
// for the plain one.
std::wstring SystemName(const std::string& name) {
    std::wstring wide = WideFromUtf8(name);
    if (wide.size() < MAX_PATH - 12) {
        return wide;
    }
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return wide;
    }
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) {
        return wide;
    }
    full.resize(length);
    if (full.rfind(L"\\\\?\\", 0) == 0 || full.rfind(L"\\\\.\\", 0) == 0) {
        return full;
    }
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
    }
    return L"\\\\?\\" + full;
}

HANDLE OpenHandle(const std::string& name, DWORD access, DWORD disposition, DWORD flags) {
    return CreateFileW(SystemName(name).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       flags, nullptr);
}

// Each call moves at most this much, since the counts are 32-bit.
constexpr std::size_t kMaxTransfer = std::size_t{1} << 30;

OVERLAPPED At(std::uint64_t position) {
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(position >> 32);
    return overlapped;
}

}  // namespace

IoError PlatformOpenExisting(const std::string& name, AccessMode mode, std::intptr_t* handle,
                             std::uint64_t* length) {
    const DWORD access = mode == AccessMode::ReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    // Without FILE_FLAG_BACKUP_SEMANTICS a folder cannot be opened: access denied, as wanted.
    const HANDLE file = OpenHandle(name, access, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    // A pipe or a character device (NUL, CON, a serial port) cannot be read at a position.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return kGeneralFailure;
    }
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file, &size) == 0) {
        const IoError error = LastError();
        CloseHandle(file);
        return error;
    }
    *handle = reinterpret_cast<std::intptr_t>(file);
    *length = static_cast<std::uint64_t>(size.QuadPart);
    return kNoError;
}

bool PlatformIsStream(const std::string& name) {
    // Opened for no access at all, only to learn what the name is.
    const HANDLE file = OpenHandle(name, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD type = GetFileType(file);
    CloseHandle(file);
    return type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR;
}

IoError PlatformCreate(const std::string& name, std::intptr_t* handle) {
    const HANDLE file = OpenHandle(name, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
    if (file == INVALID_HANDLE_VALUE) {
        return LastError();
    }
    *handle = reinterpret_cast<std::intptr_t>(file);
    return kNoError;
}

IoError PlatformEmpty(std::intptr_t handle) {
    // A file on a disk is cut; a pipe or a device (NUL, CON) is left as it is.
    if (GetFileType(ToHandle(handle)) != FILE_TYPE_DISK) {
        return kNoError;
    }
    return PlatformTruncate(handle, 0);
}

IoError PlatformIdentify(std::intptr_t handle, FileIdentity* identity) {
    // An output may be NUL or a pipe, which has no volume and no index to tell.
    SetLastError(NO_ERROR);
    const DWORD type = GetFileType(ToHandle(handle));
    if (type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR) {
        return LastError();
    }
    if (type != FILE_TYPE_DISK) {
        *identity = FileIdentity{};
        identity->stream = true;
        return kNoError;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO times{};
    if (GetFileInformationByHandle(ToHandle(handle), &info) == 0 ||
        GetFileInformationByHandleEx(ToHandle(handle), FileBasicInfo, &times, sizeof times) == 0) {
        return LastError();
    }
    identity->device = info.dwVolumeSerialNumber;
    identity->index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity->length = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity->changeTime = times.ChangeTime.QuadPart;
    identity->writeTime = times.LastWriteTime.QuadPart;
    return kNoError;
}

IoError PlatformReadAt(std::intptr_t handle, std::uint64_t position, std::uint8_t* data,
                       std::size_t size, std::size_t* got) {
    *got = 0;
    while (*got < size) {
        OVERLAPPED overlapped = At(position + *got);
        const auto ask = static_cast<DWORD>(std::min(size - *got, kMaxTransfer));
        DWORD n = 0;
        if (ReadFile(ToHandle(handle), data + *got, ask, &n, &overlapped) == 0) {
            const DWORD code = GetLastError();
            if (code == ERROR_HANDLE_EOF) {
                break;  // a read at or past the end, as the system reports it with an offset
            }
            return FromSystemError(code);
        }
        if (n == 0) {
            break;
        }
        *got += n;
    }
    return kNoError;
}

IoError PlatformWriteAt(std::intptr_t handle, std::uint64_t position, const std::uint8_t* data,
                        std::size_t size, std::size_t* stored) {
    *stored = 0;
    while (*stored < size) {
        OVERLAPPED overlapped = At(position + *stored);
        const auto ask = static_cast<DWORD>(std::min(size - *stored, kMaxTransfer));
        DWORD n = 0;
        if (WriteFile(ToHandle(handle), data + *stored, ask, &n, &overlapped) == 0) {
            return LastError();
        }
        if (n == 0) {
            return kShortWrite;
        }
        *stored += n;
    }
    return kNoError;
}

IoError PlatformTruncate(std::intptr_t handle, std::uint64_t length) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    if (SetFileInformationByHandle(ToHandle(handle), FileEndOfFileInfo, &end, sizeof end) == 0) {
        return LastError();
    }
    return kNoError;
}

// The byte that the program's locks cover: far past any file's data. Locks here are
// mandatory and the handle's own: one over the data would also stop the program's own writes
// through its second handle, the one a repair opens for writing after the answer Y, and the
// reads of the probe's. One byte no file reaches conflicts with every lock another program
// takes over the whole file (the usual way) and with ours in another run, and with nothing
// that reads or writes data. (ReOpenFile would give a second handle all the same, and opening
// read/write from the start would refuse a read-only image that is only checked.)
constexpr std::uint64_t kLockedByte = (std::uint64_t{1} << 63) - 2;

IoError PlatformLock(std::intptr_t handle, LockKind kind) {
    OVERLAPPED overlapped = At(kLockedByte);
    const DWORD flags =
        (kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
    if (LockFileEx(ToHandle(handle), flags, 0, 1, 0, &overlapped) != 0) {
        return kNoError;
    }
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION) {
        return kFileInUse;
    }
    // No locks on this file system (some network shares): the job goes on without one.
    if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) {
        return kNoError;
    }
    return FromSystemError(code);
}

IoError PlatformClose(std::intptr_t handle) {
    return CloseHandle(ToHandle(handle)) != 0 ? kNoError : LastError();
}

void PlatformPrefaultMemory(std::uint8_t* /*data*/, std::size_t /*size*/) {
    // The pages come at first touch, as they always do here.
}

NameSplit PlatformSplitName(const std::string& name) {
    // Folders end at "\" or "/"; a drive letter and its colon ("C:", "C:name") end a prefix
    // too. The system drops the dots and blanks that end a name, unless nothing else is left
    // (".", "..").
    const std::size_t separator = name.find_last_of("\\/");
    std::size_t start = separator == std::string::npos ? 0 : separator + 1;
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    if (drive && start < 2) {
        start = 2;
    }
    std::size_t end = name.size();
    while (end > start && (name[end - 1] == '.' || name[end - 1] == ' ')) {
        --end;
    }
    return {start, end > start ? end : name.size()};
}

bool PlatformSameFile(const std::string& first, const std::string& second) {
    // The volume's serial number and the file's index on it name one file, however it is
    // spelled: another letter case, a trailing dot, a short 8.3 name, a link.
    BY_HANDLE_FILE_INFORMATION info[2]{};
    const std::string* names[2] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        const HANDLE file = OpenHandle(*names[i], 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
        if (file == INVALID_HANDLE_VALUE) {
            return false;
        }
        const BOOL known = GetFileInformationByHandle(file, &info[i]);
        CloseHandle(file);
        if (known == 0) {
            return false;
        }
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
}

}  // namespace cartix
