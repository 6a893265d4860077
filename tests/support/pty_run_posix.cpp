/*
 * Runs the program as a child on a pseudo-terminal and lets a test read, type, signal and wait
 * through the master side. ReadSome is the one place that takes bytes from the terminal; it
 * appends them to output_, where WaitFor searches, and sets closed_ for good at the end. Wait
 * resets pid_ once the child is reaped, which keeps Signal and the destructor from reaching
 * another process. WaitFor, Wait and WaitForEcho turn the timeout into a steady-clock deadline, so
 * that short reads do not restart it.
 */
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>  // struct winsize
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// forkpty's header, as the build found it.
#if defined(CARTIX_HAVE_PTY_H)
#include <pty.h>
#elif defined(CARTIX_HAVE_UTIL_H)
#include <util.h>
#elif defined(CARTIX_HAVE_LIBUTIL_H)
#include <libutil.h>
#endif

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <thread>

#include "pty_run.hpp"

namespace cartix::fixtures {

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

PtyRun::PtyRun(const TempDir& dir, const std::vector<std::string>& args, int output) {
    // Build everything the child needs before forking.
    std::string program = CARTIX_BINARY;
    // execv wants writable char pointers, so argv points into these copies, which must not be
    // changed afterwards.
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
        throw std::runtime_error("forkpty failed");
    }
    if (pid_ == 0) {
        // This runs after forkpty has put the terminal on descriptors 0 to 2, so only standard
        // output is replaced.
        if (output >= 0 && dup2(output, STDOUT_FILENO) < 0) {
            _exit(126);
        }
        if (chdir(dir.Path().c_str()) != 0) {
            _exit(126);
        }
        // A signal that dumps core (SIGQUIT) leaves no core file behind.
        const struct rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        setenv("LC_ALL", "C", 1);
        execv(program.c_str(), argv.data());
        // Reached only when execv failed; _exit keeps the child from running the test's exit
        // handlers.
        _exit(127);
    }
}

PtyRun::~PtyRun() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (master_ >= 0) {
        close(master_);
    }
}

PtyRun::ReadOutcome PtyRun::ReadSome(std::chrono::milliseconds timeout) {
    if (closed_) {
        return ReadOutcome::Closed;
    }
    struct pollfd wait {};
    wait.fd = master_;
    wait.events = POLLIN;
    // A timeout and an interrupted poll both count as Nothing; WaitFor and Wait then check their
    // own deadline.
    if (poll(&wait, 1, static_cast<int>(timeout.count())) <= 0) {
        return ReadOutcome::Nothing;
    }
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
        output_.append(buffer, static_cast<std::size_t>(n));
        return ReadOutcome::Data;
    }
    if (n < 0 && errno == EINTR) {
        return ReadOutcome::Nothing;
    }
    // EIO: the program has closed its side of the terminal.
    closed_ = true;
    return ReadOutcome::Closed;
}

bool PtyRun::WaitFor(std::string_view text, std::size_t from, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        // Searching again from `from` each time finds a text that arrived split over two reads.
        if (output_.size() >= from && output_.find(text, from) != std::string::npos) {
            return true;
        }
        const int left = RemainingMs(deadline);
        if (left == 0 || ReadSome(std::chrono::milliseconds(left)) == ReadOutcome::Closed) {
            return output_.size() >= from && output_.find(text, from) != std::string::npos;
        }
    }
}

void PtyRun::Signal(int signal) {
    // After Wait pid_ is -1, and kill with -1 would signal every process this user may signal.
    if (pid_ > 0) {
        kill(pid_, signal);
    }
}

void PtyRun::Type(std::string_view keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
        throw std::runtime_error("cannot type on the terminal");
    }
}

int PtyRun::Wait(std::chrono::milliseconds timeout) {
    if (pid_ < 0) {
        return -1;
    }
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        int status = 0;
        // WNOHANG lets the loop keep emptying the terminal, as a program blocked on a full one
        // would never end.
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            pid_ = -1;
            // What the program wrote last may still wait in the terminal: read up to the end,
            // which comes once the terminal has given it all.
            while (ReadSome(kTimeout) == ReadOutcome::Data) {
            }
            if (WIFEXITED(status)) {
                return WEXITSTATUS(status);
            }
            // A run ended by SIGINT, for example, gives 128 + 2 = 130.
            return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        }
        const int left = RemainingMs(deadline);
        if (left == 0) {
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
            return -1;
        }
        // Waits at most 20 ms per read, so that the program's end is noticed soon even when it
        // writes nothing.
        if (ReadSome(std::chrono::milliseconds(std::min(left, 20))) == ReadOutcome::Closed) {
            // A closed terminal answers at once, so the pause keeps this loop from spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
}

bool PtyRun::EchoIsOn() {
    struct termios settings {};
    // On the master side this gives the settings of the terminal the program uses.
    return tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

bool PtyRun::WaitForEcho(bool on, std::chrono::milliseconds timeout) {
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        const bool echo = EchoIsOn();
        // The state is read before the deadline is checked, so even a zero timeout gets one look.
        if (echo == on || RemainingMs(deadline) == 0) {
            return echo;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace cartix::fixtures
