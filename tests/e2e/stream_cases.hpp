#pragma once

#include <string>
#include <vector>

#include "run_cartix.hpp"

namespace cartix::fixtures {

// What every command gives when a file it is to read or patch is something that cannot be read
// at a position (a pipe, a socket, a character device): an I/O failure at once, F its fatal I/O
// error, never a verdict on contents it has not read. The same on every platform.
struct StreamCase {
    std::vector<std::string> args;
    std::string message;
    int status;
};

inline std::vector<StreamCase> StreamCases(const std::string& stream) {
    const std::string& ioError = kIoErrorTrailer;
    return {
        {{"I", stream}, ioError, 31},
        {{"S", stream, "out.bin"}, ioError, 31},
        {{"H", stream, "out.gb"}, ioError, 31},
        {{"C", stream}, ioError, 31},
        {{"F", stream}, "Fatal I/O error 31\n", 31},
        {{"D", stream, "out.hex"}, ioError, 31},
        {{"A", stream, "game.gb"}, ioError, 31},
        // The patch (patch.ips) is read through; the target's failed opening is the cause, not
        // the steps on the file it left unopened.
        {{"A", "patch.ips", stream}, ioError, 31},
    };
}

}  // namespace cartix::fixtures
