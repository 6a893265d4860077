// POSIX side of the file layer. All reads and writes are positioned (pread, pwrite), so the
// position lives in File alone and setting it never needs a system call.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/file_platform.hpp"

// Tells the compiler that parameter number `buffer` points to room for as many bytes as
// parameter number `size` says, so that the fortified libc calls of a hardened build check every
// write through it against that size.
#if __has_cpp_attribute(gnu::access)
#define CARTIX_OUTPUT_BUFFER(buffer, size) [[gnu::access(write_only, buffer, size)]]
#else
#define CARTIX_OUTPUT_BUFFER(buffer, size)
#endif

namespace cartix {

namespace {

// errno to the program's error numbers. Anything not listed is a general failure.
struct ErrnoMapping {
    int errnoValue;
    IoError error;
};
constexpr ErrnoMapping kErrnoMappings[] = {
    {ENOENT, kFileNotFound}, {ENOTDIR, kPathNotFound},    {ENAMETOOLONG, kPathNotFound},
    {ELOOP, kPathNotFound},  {EMFILE, kTooManyOpenFiles}, {ENFILE, kTooManyOpenFiles},
    {EACCES, kAccessDenied}, {EPERM, kAccessDenied},      {EROFS, kAccessDenied},
    {EISDIR, kAccessDenied}, {ETXTBSY, kAccessDenied},    {EBADF, kInvalidHandle},
    {ENOSPC, kShortWrite},   {EDQUOT, kShortWrite},       {EFBIG, kShortWrite},
};

IoError FromErrno(int value) {
    for (const ErrnoMapping& mapping : kErrnoMappings) {
        if (mapping.errnoValue == value) {
            return mapping.error;
        }
    }
    return kGeneralFailure;
}

int OpenRetrying(const char* name, int flags, mode_t mode = 0) {
    int fd = -1;
    do {
        fd = open(name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens without waiting: a FIFO with no writer (or, for writing, no reader) would otherwise
// block in open() itself. The flag is cleared again at once, so that reads and writes wait as
// usual.
int OpenWithoutBlocking(const char* name, int flags, mode_t mode = 0) {
    const int fd = OpenRetrying(name, flags | O_NONBLOCK, mode);
    if (fd >= 0) {
        const int status = fcntl(fd, F_GETFL);
        if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
            const int saved = errno;
            close(fd);
            errno = saved;
            return -1;
        }
    }
    return fd;
}

// Regular files and block devices can be read and written at any position.
bool IsPositional(const struct stat& info) {
    return S_ISREG(info.st_mode) || S_ISBLK(info.st_mode);
}

}  // namespace

IoError PlatformOpenExisting(const std::string& name, AccessMode mode, std::intptr_t* handle,
                             std::uint64_t* length) {
    const int flags = mode == AccessMode::ReadOnly ? O_RDONLY : O_RDWR;
    const int fd = OpenWithoutBlocking(name.c_str(), flags);
    if (fd < 0) {
        return FromErrno(errno);
    }
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        const int saved = errno;
        close(fd);
        return FromErrno(saved);
    }
    // open() accepts a directory for reading here; a directory is not a file to work on. A
    // pipe, a socket or a character device cannot be read at a position: a general failure.
    if (!IsPositional(info)) {
        close(fd);
        return S_ISDIR(info.st_mode) ? FromErrno(EISDIR) : kGeneralFailure;
    }
    // A block device reports no size of its own; its end is where a seek to the end lands.
    off_t size = info.st_size;
    if (S_ISBLK(info.st_mode)) {
        size = lseek(fd, 0, SEEK_END);
        if (size < 0) {
            const int saved = errno;
            close(fd);
            return FromErrno(saved);
        }
    }
    *handle = fd;
    *length = static_cast<std::uint64_t>(size);
    return kNoError;
}

bool PlatformIsStream(const std::string& name) {
    struct stat info {};
    return stat(name.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && !IsPositional(info);
}

IoError PlatformCreate(const std::string& name, std::intptr_t* handle) {
    const int fd = OpenWithoutBlocking(name.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0) {
        return FromErrno(errno);
    }
    *handle = fd;
    return kNoError;
}

IoError PlatformEmpty(std::intptr_t handle) {
    struct stat info {};
    if (fstat(static_cast<int>(handle), &info) != 0) {
        return FromErrno(errno);
    }
    // What O_TRUNC would have cut: only a regular file; it ignores a FIFO or a device.
    if (!S_ISREG(info.st_mode) || info.st_size == 0) {
        return kNoError;
    }
    return PlatformTruncate(handle, 0);
}

IoError PlatformIdentify(std::intptr_t handle, FileIdentity* identity) {
    struct stat info {};
    if (fstat(static_cast<int>(handle), &info) != 0) {
        return FromErrno(errno);
    }
    constexpr std::int64_t kNanoseconds = 1000000000;
    identity->device = static_cast<std::uint64_t>(info.st_dev);
    identity->index = static_cast<std::uint64_t>(info.st_ino);
    identity->length = static_cast<std::uint64_t>(info.st_size);
    identity->changeTime = static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNanoseconds +
                           static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    identity->writeTime = static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNanoseconds +
                          static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return kNoError;
}

CARTIX_OUTPUT_BUFFER(3, 4)
IoError PlatformReadAt(std::intptr_t handle, std::uint64_t position, std::uint8_t* data,
                       std::size_t size, std::size_t* got) {
    *got = 0;
    while (*got < size) {
        const ssize_t n = pread(static_cast<int>(handle), data + *got, size - *got,
                                static_cast<off_t>(position + *got));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return FromErrno(errno);
        }
        if (n == 0) {
            break;
        }
        *got += static_cast<std::size_t>(n);
    }
    return kNoError;
}

IoError PlatformWriteAt(std::intptr_t handle, std::uint64_t position, const std::uint8_t* data,
                        std::size_t size, std::size_t* stored) {
    *stored = 0;
    bool sequential = false;
    while (*stored < size) {
        // An output that cannot be written at a position (a pipe, a terminal) is written in
        // sequence: the commands that create a file write it from front to back.
        const ssize_t n = sequential
                              ? write(static_cast<int>(handle), data + *stored, size - *stored)
                              : pwrite(static_cast<int>(handle), data + *stored, size - *stored,
                                       static_cast<off_t>(position + *stored));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == ESPIPE && !sequential) {
                sequential = true;
                continue;
            }
            return FromErrno(errno);
        }
        if (n == 0) {
            return kShortWrite;
        }
        *stored += static_cast<std::size_t>(n);
    }
    return kNoError;
}

IoError PlatformTruncate(std::intptr_t handle, std::uint64_t length) {
    int result = 0;
    do {
        result = ftruncate(static_cast<int>(handle), static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    return result == 0 ? kNoError : FromErrno(errno);
}

IoError PlatformLock(std::intptr_t handle, LockKind kind) {
    // A whole-file flock: it belongs to the open file, not to the process, so the program's own
    // second opening of the same name (the probe's, the reopening for writing) neither conflicts
    // with it nor gives it up when it is closed, as a POSIX record lock would; and it can be
    // taken on a descriptor opened read-only. The web edition's file system grants it at once.
    const int operation = (kind == LockKind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    int result = 0;
    do {
        result = flock(static_cast<int>(handle), operation);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return kNoError;
    }
    switch (errno) {
        case EWOULDBLOCK:
            return kFileInUse;
        // No locks on this file system: the job goes on without one. An NFS mount turns flock
        // into a record lock, which a read-only descriptor cannot hold for writing (EBADF).
        case ENOLCK:
        case EOPNOTSUPP:
        case EINVAL:
        case ENOSYS:
        case EBADF:
            return kNoError;
        default:
            return FromErrno(errno);
    }
}

IoError PlatformClose(std::intptr_t handle) {
    // A close interrupted by a signal has still released the descriptor on Linux.
    if (close(static_cast<int>(handle)) != 0 && errno != EINTR) {
        return FromErrno(errno);
    }
    return kNoError;
}

void PlatformPrefaultMemory(std::uint8_t* data, std::size_t size) {
    // Only whole pages can be asked for. A kernel without transparent large pages, or older than
    // the request to fill pages now (5.14), refuses the request it lacks.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    if (first >= end) {
        return;
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the address came from a pointer
    [[maybe_unused]] void* const start = reinterpret_cast<void*>(first);
#ifdef MADV_HUGEPAGE
    madvise(start, end - first, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
    madvise(start, end - first, MADV_POPULATE_WRITE);
#endif
}

NameSplit PlatformSplitName(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return {slash == std::string::npos ? 0 : slash + 1, name.size()};
}

bool PlatformSameFile(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace cartix
