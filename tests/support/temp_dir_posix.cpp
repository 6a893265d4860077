// POSIX side of the scratch directories and of the unprivileged user.

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "temp_dir.hpp"
#include "unprivileged_posix.hpp"

namespace cartix::fixtures {

TempDir::TempDir() {
    std::string pattern = ScratchBase() + "/cartix-test-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs a writable buffer, and the string holds
    // the final name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
    // Readable by everyone, so that a run with dropped privileges can reach its files.
    chmod(path_.c_str(), 0755);
}

bool RunningAsRoot() {
    return geteuid() == 0;
}

UnprivilegedUser Nobody() {
    constexpr uid_t kFallback = 65534;
    const struct passwd* entry = getpwnam("nobody");
    return entry != nullptr ? UnprivilegedUser{entry->pw_uid, entry->pw_gid}
                            : UnprivilegedUser{kFallback, kFallback};
}

bool NobodyCanAccess(const std::string& path, int mode) {
    if (!RunningAsRoot()) {
        return true;
    }
    const UnprivilegedUser nobody = Nobody();
    // Dropping root cannot be undone, so a child does it and reports back through its exit status.
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        // Groups go first: once setuid has given up root, the other two calls would be refused.
        if (setgroups(0, nullptr) != 0 || setgid(nobody.gid) != 0 || setuid(nobody.uid) != 0) {
            // _exit skips the exit handlers and stream buffers inherited from the test process.
            _exit(2);
        }
        _exit(access(path.c_str(), mode) == 0 ? 0 : 1);
    }
    int status = 0;
    // A signal can interrupt the wait, which is then repeated.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A failed drop (status 2) or a killed child counts as no access.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const std::string& ScratchBase() {
    // Worked out once, so the probe does not fork for each directory.
    static const std::string base = [] {
        const std::string system = std::filesystem::temp_directory_path().string();
        if (NobodyCanAccess(system, X_OK)) {
            return system;
        }
        const std::string fallback = "/tmp";
        return NobodyCanAccess(fallback, X_OK) ? fallback : system;
    }();
    return base;
}

}  // namespace cartix::fixtures
