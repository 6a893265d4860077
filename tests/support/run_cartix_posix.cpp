// POSIX side of the test runner: fork, a pipe for standard output, a file for standard input,
// and the unprivileged user for the runs that drop privileges.

#include <fcntl.h>
#include <grp.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "run_cartix.hpp"
#include "unprivileged_posix.hpp"

namespace cartix::fixtures {

namespace {

// The program as the unprivileged user starts it: the built one when that user can reach it;
// otherwise (a checkout in a folder only its owner may enter, such as root's home) a copy in a
// scratch folder of its own, made once and removed at exit.
struct NobodysProgram {
    std::unique_ptr<TempDir> dir;
    std::string path;     // empty when no copy that user can run could be made
    std::string problem;  // then why
};

const NobodysProgram& ProgramForNobody() {
    static const NobodysProgram program = [] {
        NobodysProgram found;
        if (NobodyCanAccess(CARTIX_BINARY, X_OK)) {
            found.path = CARTIX_BINARY;
            return found;
        }
        found.dir = std::make_unique<TempDir>();
        const std::string copy = *found.dir / "cartix";
        std::error_code error;
        std::filesystem::copy_file(CARTIX_BINARY, copy, error);
        if (error || chmod(copy.c_str(), 0755) != 0 || !NobodyCanAccess(copy, X_OK)) {
            found.problem = "the unprivileged user cannot reach the program, and a copy of it in " +
                            found.dir->Path() + " could not be made for that user";
            return found;
        }
        found.path = copy;
        return found;
    }();
    return program;
}

}  // namespace

std::string WhyUnprivilegedRunsFail() {
    if (!RunningAsRoot()) {
        return "";
    }
    if (!NobodyCanAccess(ScratchBase(), X_OK)) {
        return "the unprivileged user cannot enter the scratch folder " + ScratchBase();
    }
    return ProgramForNobody().problem;
}

RunResult RunCartix(const TempDir& dir, const std::vector<std::string>& args,
                    const RunOptions& options) {
    const bool dropPrivileges = options.dropPrivileges && RunningAsRoot();
    const std::string program = dropPrivileges ? ProgramForNobody().path : CARTIX_BINARY;
    if (program.empty()) {
        throw std::runtime_error(WhyUnprivilegedRunsFail());
    }
    return RunProgram(dir, program, args, options);
}

RunResult RunProgram(const TempDir& dir, const std::string& program,
                     const std::vector<std::string>& args, const RunOptions& options) {
    const bool dropPrivileges = options.dropPrivileges && RunningAsRoot();
    const UnprivilegedUser nobody = Nobody();
    // Standard input comes from a file, so that any amount of it is there without a reader.
    char inputName[] = "/tmp/cartix-stdin-XXXXXX";
    const int inputFd = mkstemp(inputName);
    if (inputFd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    unlink(inputName);
    if (!options.input.empty() && write(inputFd, options.input.data(), options.input.size()) !=
                                      static_cast<ssize_t>(options.input.size())) {
        throw std::runtime_error("cannot write standard input");
    }
    lseek(inputFd, 0, SEEK_SET);

    int outPipe[2];
    if (pipe(outPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        dup2(inputFd, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        close(outPipe[0]);
        if (chdir(dir.Path().c_str()) != 0) {
            _exit(126);
        }
        if (dropPrivileges) {
            if (setgroups(0, nullptr) != 0 || setgid(nobody.gid) != 0 || setuid(nobody.uid) != 0) {
                _exit(126);
            }
        }
        if (options.fileSizeLimit) {
            // A write beyond the limit then fails with EFBIG instead of ending the run.
            const rlimit limit = {*options.fileSizeLimit, *options.fileSizeLimit};
            if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(126);
            }
        }
        setenv("LC_ALL", "C", 1);
        std::vector<char*> argv;
        std::string programCopy = program;
        argv.push_back(programCopy.data());
        std::vector<std::string> copies(args);
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(inputFd);
    RunResult result;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(outPipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    close(outPipe[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace cartix::fixtures
