#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.hpp"

namespace cartix::fixtures {

struct RunOptions {
    std::string input;            // what the program reads on standard input
    bool dropPrivileges = false;  // run as an unprivileged user when the tests run as root
    // When set: the largest file the program may write, in bytes (0: no file may grow); a
    // write beyond it fails (as on a full disk) instead of raising a signal.
    std::optional<std::size_t> fileSizeLimit = std::nullopt;
};

struct RunResult {
    std::string out;  // standard output, byte for byte
    int status = -1;  // exit status, or -1 when the program did not exit normally
};

// Runs the built program in `dir` with the given arguments (argument 1 first).
RunResult RunCartix(const TempDir& dir, const std::vector<std::string>& args,
                    const RunOptions& options = {});

// The same for another program, looked up on PATH like a shell does.
RunResult RunProgram(const TempDir& dir, const std::string& program,
                     const std::vector<std::string>& args, const RunOptions& options = {});

// Why the program cannot be run with dropped privileges here, for a test that needs such a run
// to skip with; empty when it can (always when the tests do not run as root).
std::string WhyUnprivilegedRunsFail();

// The title lines as the program writes them on a console that is not code page 437.
std::string BannerText();

}  // namespace cartix::fixtures
