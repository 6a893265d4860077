#pragma once

// What the POSIX side of the test support knows of the unprivileged user.

#include <sys/types.h>

#include <string>

namespace cartix::fixtures {

// The unprivileged user the tests run the program as when they run as root: "nobody" as the
// system knows it, 65534 where it has no such entry.
struct UnprivilegedUser {
    uid_t uid;
    gid_t gid;
};
UnprivilegedUser Nobody();

// Whether that user may access `path` as `mode` (access() flags: every folder on the way must
// let it through), tried in a child process that runs as that user. True when the tests do not
// run as root, since then nothing drops privileges.
bool NobodyCanAccess(const std::string& path, int mode);

// The folder scratch directories are made in.
const std::string& ScratchBase();

}  // namespace cartix::fixtures
