#pragma once

#include <cstdint>
#include <string>

namespace cartix::fixtures {

// A lock that the test process holds on a file while the program runs, as another program
// would, until it is destroyed: on POSIX a whole-file flock, on Windows a LockFileEx over the
// whole file (offset 0, every byte there can be), the way programs lock a file they work on.
// DenyWrite is Windows's other way: the file held open with a share mode that lets others
// read it, but not write it (there is no such thing on POSIX).
class HeldLock {
  public:
    enum class Kind { Shared, Exclusive, DenyWrite };

    HeldLock(const std::string& path, Kind kind);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

  private:
    std::intptr_t handle_;
};

}  // namespace cartix::fixtures
