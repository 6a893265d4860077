// Runs one or more commands one after the other and prints the wall time they took together,
// in nanoseconds, from a monotonic clock. Steps are separated by "::"; each step may start with
//   -i FILE   standard input from FILE (default /dev/null)
//   -o FILE   standard output to FILE, created or truncated (default /dev/null)
//   -t FILE   standard output to a pseudo-terminal of its own, as at a terminal; what the
//             program shows there is copied to FILE (use /dev/null to drop it)
// Standard error is inherited. Starting the programs (posix_spawn) and waiting for them is
// inside the timed part, as it is for any command a user types; the benchmark script's own work
// is not.
//   bench_timer -i answer cartix F target.gb :: dd if=a of=b status=none

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

struct Step {
    std::string input = "/dev/null";
    std::string output = "/dev/null";
    bool terminal = false;
    std::vector<char*> argv;
};

// The master side of a pseudo-terminal, read empty by a thread of its own until the program
// and everything else that holds the terminal have closed it, so that the program never waits
// for its output to be taken.
class Terminal {
  public:
    bool Open() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            return false;
        }
        const char* name = ptsname(master_);
        if (name == nullptr) {
            return false;
        }
        slaveName_ = name;
        return true;
    }
    const std::string& SlaveName() const { return slaveName_; }
    // Starts copying what the program shows to `output`.
    void Drain(const std::string& output) {
        reader_ = std::thread([this, output] {
            FILE* copy = std::fopen(output.c_str(), "wb");
            char buffer[65536];
            for (;;) {
                const ssize_t n = read(master_, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;  // EIO once every side of the terminal is closed
                }
                if (copy != nullptr) {
                    std::fwrite(buffer, 1, static_cast<std::size_t>(n), copy);
                }
            }
            if (copy != nullptr) {
                std::fclose(copy);
            }
        });
    }
    void Finish() {
        if (reader_.joinable()) {
            reader_.join();
        }
        if (master_ >= 0) {
            close(master_);
        }
    }

  private:
    int master_ = -1;
    std::string slaveName_;
    std::thread reader_;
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
        } else if (step.argv.empty() && (arg == "-i" || arg == "-o" || arg == "-t")) {
            if (++i == argc) {
                return false;
            }
            if (arg == "-i") {
                step.input = argv[i];
            } else {
                step.output = argv[i];
                step.terminal = arg == "-t";
            }
        } else {
            step.argv.push_back(argv[i]);
        }
    }
    return !steps.back().argv.empty();
}

// Starts one step and waits for it. False when it cannot start or does not end with status 0.
// A step on a terminal leaves the terminal's reader to be finished after the timed part.
bool RunStep(Step& step, Terminal& terminal) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, step.input.c_str(), O_RDONLY, 0);
    if (step.terminal) {
        if (!terminal.Open()) {
            std::perror("bench_timer: pseudo-terminal");
            return false;
        }
        terminal.Drain(step.output);
        posix_spawn_file_actions_addopen(&actions, 1, terminal.SlaveName().c_str(), O_RDWR, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, step.output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0666);
    }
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
                     "usage: bench_timer [-i FILE] [-o FILE | -t FILE] PROGRAM [ARG...] "
                     "[:: STEP...]\n");
        return 2;
    }
    std::vector<Terminal> terminals(steps.size());
    const auto start = std::chrono::steady_clock::now();
    bool ran = true;
    for (std::size_t i = 0; i < steps.size() && ran; ++i) {
        ran = RunStep(steps[i], terminals[i]);
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    for (Terminal& terminal : terminals) {
        terminal.Finish();
    }
    if (!ran) {
        return 1;
    }
    std::printf("%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    return 0;
}
