// POSIX side of the test runner: fork, a pipe for standard output (or the full device, or no
// descriptor), files for standard input and error, and the unprivileged user for the runs that
// drop privileges.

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
#include <optional>
#include <stdexcept>
#include <utility>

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

// An unnamed scratch file for one of the program's standard streams, at position 0.
int ScratchFile(const std::string& contents) {
    char name[] = "/tmp/cartix-stream-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        throw std::runtime_error("mkstemp failed");
    }
    unlink(name);
    if (!contents.empty() &&
        write(fd, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size())) {
        throw std::runtime_error("cannot write a scratch file");
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string ReadToEnd(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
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
    // Standard input and error are files, so that any amount of either is there without a
    // reader or a writer on the other side.
    const int inputFd = ScratchFile(options.input);
    const int errorFd = ScratchFile("");
    int outPipe[2];
    if (pipe(outPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    if (options.output == Output::ClosedPipe) {
        close(outPipe[0]);  // no reader is left before the program starts
        outPipe[0] = -1;
    }
    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        dup2(inputFd, STDIN_FILENO);
        if (options.output == Output::FullDisk) {
            const int full = open("/dev/full", O_WRONLY);
            if (full < 0 || dup2(full, STDOUT_FILENO) < 0) {
                _exit(126);
            }
            close(full);
        } else {
            dup2(outPipe[1], STDOUT_FILENO);
        }
        dup2(errorFd, STDERR_FILENO);
        // Nothing else of the test's stays open in the program.
        for (const int fd : {inputFd, errorFd, outPipe[0], outPipe[1]}) {
            if (fd > STDERR_FILENO) {
                close(fd);
            }
        }
        if (chdir(dir.Path().c_str()) != 0) {
            _exit(126);
        }
        if (dropPrivileges) {
            if (setgroups(0, nullptr) != 0 || setgid(nobody.gid) != 0 || setuid(nobody.uid) != 0) {
                _exit(126);
            }
        }
        if (options.fileSizeLimit) {
            // With the signal's default action, as a shell leaves it: a write beyond the limit
            // ends the run unless the program itself sees to it.
            const rlimit limit = {*options.fileSizeLimit, *options.fileSizeLimit};
            if (signal(SIGXFSZ, SIG_DFL) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(126);
            }
        }
        for (const auto& [resource, bytes] : {std::pair{RLIMIT_STACK, options.stackLimit},
                                              std::pair{RLIMIT_AS, options.memoryLimit}}) {
            const rlimit limit = {bytes.value_or(RLIM_INFINITY), bytes.value_or(RLIM_INFINITY)};
            if (bytes && setrlimit(resource, &limit) != 0) {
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
        if (options.closeInput) {
            close(STDIN_FILENO);
        }
        if (options.output == Output::Closed) {
            close(STDOUT_FILENO);
        }
        if (options.closeError) {
            close(STDERR_FILENO);
        }
        execvp(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(inputFd);
    RunResult result;
    if (outPipe[0] >= 0) {
        result.out = ReadToEnd(outPipe[0]);
        close(outPipe[0]);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    lseek(errorFd, 0, SEEK_SET);
    result.err = ReadToEnd(errorFd);
    close(errorFd);
    return result;
}

}  // namespace cartix::fixtures
