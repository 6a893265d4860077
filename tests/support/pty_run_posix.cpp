#include <fcntl.h>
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
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    argv.push_back(program.data());
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    // The end of the program shows as the end of a pipe whose writing end only the program
    // holds: it closes when the program ends, however it ends, and Wait sees that in the same
    // poll as the terminal's output, without looking at the program again and again.
    int exitPipe[2] = {-1, -1};
    if (pipe(exitPipe) != 0) {
        throw std::runtime_error("pipe failed");
    }
    fcntl(exitPipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(exitPipe[1], F_SETFD, FD_CLOEXEC);
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) {
        close(exitPipe[0]);
        close(exitPipe[1]);
        throw std::runtime_error("forkpty failed");
    }
    if (pid_ == 0) {
        close(exitPipe[0]);
        if (fcntl(exitPipe[1], F_SETFD, 0) != 0) {
            _exit(126);
        }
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
        _exit(127);
    }
    close(exitPipe[1]);
    exited_ = exitPipe[0];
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
    if (exited_ >= 0) {
        close(exited_);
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
    // One poll on the terminal (while the program has it open) and on the pipe that closes
    // when the program ends; what the terminal gives meanwhile is read, so that the program
    // never waits for room there.
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        struct pollfd waits[2] = {{exited_, POLLIN, 0}, {closed_ ? -1 : master_, POLLIN, 0}};
        const int left = RemainingMs(deadline);
        const int ready = poll(waits, 2, left);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready == 0 && left == 0) {
            int status = 0;
            kill(pid_, SIGKILL);
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
            return -1;
        }
        if (waits[1].revents != 0) {
            ReadSome(std::chrono::milliseconds(0));
        }
        if (waits[0].revents != 0) {
            break;
        }
    }
    // The program has ended: its status is there, or comes as soon as the system has taken
    // down the rest of it.
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // What the program wrote last may still wait in the terminal: read up to the end, which
    // comes once the terminal has given it all.
    while (ReadSome(kTimeout) == ReadOutcome::Data) {
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

bool PtyRun::EchoIsOn() {
    struct termios settings {};
    // On the master side this gives the settings of the terminal the program uses.
    return tcgetattr(master_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

bool PtyRun::WaitForEcho(bool on, std::chrono::milliseconds timeout) {
    // A change of the terminal's settings gives the master side nothing to poll for (no byte,
    // no event), so this looks again every 5 ms until the state is there. That is a wait for a
    // state, not a sleep in place of one: the test goes on as soon as the state is seen, never
    // on the strength of time gone by, and the timeout is for a hang only.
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
