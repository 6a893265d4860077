#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace cartix::fixtures {

// Where the program's standard output goes.
enum class Output {
    Captured,    // a pipe that the test reads to its end: RunResult::out
    Closed,      // nowhere: the program starts without descriptor 1
    FullDisk,    // the full device, on which every write fails for want of space
    ClosedPipe,  // a pipe whose reader has gone before the program starts
};

struct RunOptions {
    std::string input;            // what the program reads on standard input
    bool dropPrivileges = false;  // run as an unprivileged user when the tests run as root
    // When set: the largest file the program may write, in bytes (0: no file may grow). The
    // program itself has to turn the signal that a write beyond it raises into a failed write.
    std::optional<std::size_t> fileSizeLimit = std::nullopt;
    // When set: the program's stack, and all the memory it may map (its code, its libraries,
    // its heap and stack), in bytes, as `ulimit -s` and `ulimit -v` set them in a shell.
    std::optional<std::size_t> stackLimit = std::nullopt;
    std::optional<std::size_t> memoryLimit = std::nullopt;
    bool closeInput = false;  // start without descriptor 0 (`input` is not used then)
    Output output = Output::Captured;
    bool closeError = false;  // start without descriptor 2
};

struct RunResult {
    std::string out;  // standard output, byte for byte
    std::string err;  // standard error, byte for byte
    int status = -1;  // exit status, or -1 when the program did not exit normally
};

// Runs the built program in `dir` with the given arguments (argument 1 first).
RunResult RunCartix(const TempDir& dir, const std::vector<std::string>& args,
                    const RunOptions& options = {});

// The same for the program built with a file layer that fails chosen calls, as `plan` says:
// steps such as "read@70000=5" (a read reaching offset 70000 fails with error 5), "write#2=101"
// (the second write fails) or "open#2:rename:a:b"; the list is in faults/cartix_faults.cpp.
RunResult RunCartixWithFaults(const TempDir& dir, const std::string& plan,
                              const std::vector<std::string>& args, const RunOptions& options = {});

// The same for another program, looked up on PATH like a shell does.
RunResult RunProgram(const TempDir& dir, const std::string& program,
                     const std::vector<std::string>& args, const RunOptions& options = {});

// Why the program cannot be run with dropped privileges here, for a test that needs such a run
// to skip with; empty when it can (always when the tests do not run as root).
std::string WhyUnprivilegedRunsFail();

// The title lines as the program writes them on a console that is not code page 437.
std::string BannerText();

// What a command writes last when a file operation failed.
inline const std::string kIoErrorTrailer = "\nError:  I/O error reported from DOS!\n";

}  // namespace cartix::fixtures
