/*
 * Takes a flock on a descriptor of its own, which the destructor closes to let the lock go.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>

#include "held_lock.hpp"

namespace cartix::fixtures {

// Without O_CLOEXEC a program started meanwhile would inherit the descriptor and keep the lock.
HeldLock::HeldLock(const std::string& path, Kind kind)
    : handle_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (handle_ < 0 || kind == Kind::DenyWrite ||
        flock(static_cast<int>(handle_), kind == Kind::Shared ? LOCK_SH : LOCK_EX) != 0) {
        throw std::runtime_error("cannot lock " + path);
    }
}

HeldLock::~HeldLock() {
    close(static_cast<int>(handle_));
}

}  // namespace cartix::fixtures
