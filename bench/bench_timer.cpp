// Runs one or more commands one after the other and prints the wall time they took together,
// in nanoseconds, from a monotonic clock. Steps are separated by "::"; each step may start with
//   -i FILE   standard input from FILE (default /dev/null)
//   -o FILE   standard output to FILE, created or truncated (default /dev/null)
// Standard error is inherited. Starting the programs (posix_spawn) and waiting for them is
// inside the timed part, as it is for any command a user types; the benchmark script's own work
// is not.
//   bench_timer -i answer cartix F target.gb :: dd if=a of=b status=none

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Step {
    std::string input = "/dev/null";
    std::string output = "/dev/null";
    std::vector<char*> argv;
};

bool ParseSteps(int argc, char** argv, std::vector<Step>& steps) {
    steps.emplace_back();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        Step& step = steps.back();
        if (arg == "::") {
            if (step.argv.empty()) {
                return false;
            }
            steps.emplace_back();
        } else if (step.argv.empty() && (arg == "-i" || arg == "-o")) {
            if (++i == argc) {
                return false;
            }
            if (arg == "-i") {
                step.input = argv[i];
            } else {
                step.output = argv[i];
            }
        } else {
            step.argv.push_back(argv[i]);
        }
    }
    return !steps.back().argv.empty();
}

// Starts one step and waits for it. False when it cannot start or does not end with status 0.
bool RunStep(Step& step) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, step.input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, step.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0666);
    step.argv.push_back(nullptr);
    pid_t pid = 0;
    const int failed =
        posix_spawnp(&pid, step.argv[0], &actions, nullptr, step.argv.data(), environ);
    step.argv.pop_back();
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        std::fprintf(stderr, "bench_timer: cannot start %s: %s\n", step.argv[0],
                     std::strerror(failed));
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            std::perror("bench_timer: waitpid");
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_timer: %s ended with %s %d\n", step.argv[0],
                     WIFEXITED(status) ? "status" : "signal",
                     WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<Step> steps;
    if (!ParseSteps(argc, argv, steps)) {
        std::fprintf(stderr,
                     "usage: bench_timer [-i FILE] [-o FILE] PROGRAM [ARG...] "
                     "[:: STEP...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    for (Step& step : steps) {
        if (!RunStep(step)) {
            return 1;
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    return 0;
}
