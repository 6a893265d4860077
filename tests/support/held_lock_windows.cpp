/*
 * Opens the file and, except for DenyWrite, locks its bytes with LockFileEx; the open handle
 * carries the hold until the destructor closes it.
 */
#include <windows.h>

#include <stdexcept>

#include "common/wide_text.hpp"
#include "held_lock.hpp"

namespace cartix::fixtures {

HeldLock::HeldLock(const std::string& path, Kind kind) {
    // The other kinds share everything, so that only the byte lock stands in another program's
    // way.
    const DWORD share = kind == Kind::DenyWrite
                            ? FILE_SHARE_READ
                            : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_READ, share, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED whole{};
    // Flags of 0 ask for a shared lock; without LOCKFILE_FAIL_IMMEDIATELY the call waits while a
    // conflicting lock is held.
    const DWORD flags = kind == Kind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
    if (file == INVALID_HANDLE_VALUE ||
        (kind != Kind::DenyWrite && LockFileEx(file, flags, 0, MAXDWORD, MAXDWORD, &whole) == 0)) {
        throw std::runtime_error("cannot lock " + path);
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
}

HeldLock::~HeldLock() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace cartix::fixtures
