// POSIX side of the console: the standard descriptors, the terminal's settings for reading a
// key without echo, and the signal handlers that end the program.

#include "common/console.hpp"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/console_sink.hpp"
#include "common/exit.hpp"
#include "common/io_error.hpp"

namespace cartix {

namespace {

// The terminal's settings from before the question, kept where the signal handlers can reach
// them, so that a signal in the middle of a read leaves the terminal as it found it.
struct termios savedTerminal;
struct termios quietTerminal;  // the question's settings, as PlatformQuietInput made them
volatile std::sig_atomic_t terminalChanged = 0;
// Set when the program goes on after a stop while the question waits: the key read then asks
// for the question to be shown again.
volatile std::sig_atomic_t continuedAtQuestion = 0;

void RestoreTerminal() {
    if (terminalChanged != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
        terminalChanged = 0;
    }
}

extern "C" void OnBreak(int /*signal*/) {
    if (terminalChanged != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    }
    _exit(kExitBreak);
}

// SIGTERM, SIGHUP and SIGQUIT. Installed with SA_RESETHAND and SA_NODEFER, so the default
// action is back and the signal unblocked here: raising it again ends the program as the
// signal would have, and the parent sees that signal.
extern "C" void OnEndingSignal(int signal) {
    if (terminalChanged != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    }
    raise(signal);
}

// SIGTSTP (Ctrl-Z): the terminal goes back to the user's settings, then the program stops as
// the signal would stop it. When it goes on, the handler is set again for the next stop.
extern "C" void OnStop(int signal) {
    const int savedErrno = errno;
    if (terminalChanged != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    }
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signal);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(signal);
    action.sa_handler = OnStop;
    sigaction(signal, &action, nullptr);
    errno = savedErrno;
}

// SIGCONT (fg, bg, or a SIGCONT after a SIGSTOP): at the question, the terminal gets the
// question's settings again, which the stop or the shell has undone, once the program is in
// the foreground (in the background it would be stopped for touching the terminal; it is,
// anyway, when it reads the key, and the SIGCONT of the next fg comes here again).
extern "C" void OnContinue(int /*signal*/) {
    const int savedErrno = errno;
    if (terminalChanged != 0 && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        tcsetattr(STDIN_FILENO, TCSANOW, &quietTerminal);
        continuedAtQuestion = 1;
    }
    errno = savedErrno;
}

// A signal that the parent has set to be ignored (nohup, a background job) stays ignored.
void HandleUnlessIgnored(int signal, void (*handler)(int), int flags) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Opens the closed standard descriptor `fd` on the null device. The descriptors below it are
// open by then, so the lowest free one, which open gives, is this one.
void OpenInPlace(int fd) {
    int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) {
        // No null device (a bare chroot): the root directory holds the place instead; it
        // gives no key and takes no text.
        opened = open("/", O_RDONLY | O_DIRECTORY);
    }
    if (opened < 0) {
        _exit(kGeneralFailure);  // any file opened now could take the console's place
    }
    if (opened != fd) {
        dup2(opened, fd);
        close(opened);
    }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor that whoever started the program left non-blocking: wait until it
            // takes more.
            struct pollfd wait {};
            wait.fd = fd;
            wait.events = POLLOUT;
            if (poll(&wait, 1, -1) < 0 && errno != EINTR) {
                return false;
            }
            continue;
        }
        if (written <= 0) {
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char ca = (a[i] >= 'a' && a[i] <= 'z') ? static_cast<char>(a[i] - 0x20) : a[i];
        const char cb = (b[i] >= 'a' && b[i] <= 'z') ? static_cast<char>(b[i] - 0x20) : b[i];
        if (ca != cb) {
            return false;
        }
    }
    return true;
}

bool IsCp437Name(std::string_view codeset) {
    return EqualsIgnoringCase(codeset, "CP437") || EqualsIgnoringCase(codeset, "IBM437") ||
           EqualsIgnoringCase(codeset, "437");
}

// The name of the locale that decides the character set, looked up as the C library does for
// setlocale(LC_CTYPE, ""): the first of LC_ALL, LC_CTYPE and LANG that is set and not empty.
std::string_view CharacterSetLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

// False when the locale's name alone settles that its character set is not code page 437:
// the C and POSIX locales, and a name that states another code set (language_TERRITORY.codeset
// with an optional @modifier). Such runs, nearly all of them, load no locale data at all.
bool MayUseCp437(std::string_view name) {
    if (name.empty() || name == "C" || name == "POSIX") {
        return false;
    }
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) {
        return true;
    }
    const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
    return IsCp437Name(codeset);
}

}  // namespace

void PlatformStartProcess() {
    // One call tells which of the three are closed: poll marks a closed descriptor POLLNVAL.
    struct pollfd standard[3] = {
        {STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}};
    if (poll(standard, 3, 0) > 0) {
        for (const struct pollfd& entry : standard) {
            if ((entry.revents & POLLNVAL) != 0) {
                OpenInPlace(entry.fd);
            }
        }
    }
    // Past a file-size limit (ulimit -f) a write then fails with EFBIG, which the file layer
    // reports as a write that could not be stored, instead of the signal killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
}

void PlatformInitConsole() {
    struct sigaction action {};
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
        HandleUnlessIgnored(signal, OnEndingSignal, SA_RESETHAND | SA_NODEFER);
    }
    // Job control. The key read waits in pselect, which a handled signal always interrupts.
    HandleUnlessIgnored(SIGTSTP, OnStop, 0);
    HandleUnlessIgnored(SIGCONT, OnContinue, 0);
    // A reader that has closed the pipe on standard output must not kill the program in the
    // middle of a write to a file: the console write fails instead, and the exit step says so.
    std::signal(SIGPIPE, SIG_IGN);
}

bool PlatformWriteOut(const char* data, std::size_t size) {
    return WriteAll(STDOUT_FILENO, data, size);
}

void PlatformWriteError(const char* data, std::size_t size) {
    WriteAll(STDERR_FILENO, data, size);
}

void PlatformQuietInput() {
    // Not a terminal: tcgetattr fails, and keys are bytes as they come.
    if (terminalChanged != 0 || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) {
        return;
    }
    quietTerminal = savedTerminal;
    quietTerminal.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quietTerminal.c_cc[VMIN] = 1;
    quietTerminal.c_cc[VTIME] = 0;
    terminalChanged = 1;  // before the change, so that a handler never misses it
    tcsetattr(STDIN_FILENO, TCSANOW, &quietTerminal);
}

namespace {

// At the question on a terminal: waits until a key is there, or until the program has gone on
// after a stop (true then). SIGCONT is let through only while pselect waits, so that one that
// comes just before the wait is not missed: it is then taken at once inside the wait.
bool WaitForKeyOrContinue() {
    sigset_t cont;
    sigset_t others;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    sigprocmask(SIG_BLOCK, &cont, &others);
    sigdelset(&others, SIGCONT);
    bool continued = false;
    for (;;) {
        if (continuedAtQuestion != 0) {
            continuedAtQuestion = 0;
            continued = true;
            break;
        }
        fd_set keys;
        FD_ZERO(&keys);
        FD_SET(STDIN_FILENO, &keys);
        if (pselect(STDIN_FILENO + 1, &keys, nullptr, nullptr, nullptr, &others) >= 0 ||
            errno != EINTR) {
            break;  // a key, or a failure that the read will meet as well
        }
    }
    sigprocmask(SIG_UNBLOCK, &cont, nullptr);
    return continued;
}

}  // namespace

int PlatformReadKey() {
    if (terminalChanged != 0 && WaitForKeyOrContinue()) {
        return kKeyAfterContinue;
    }
    unsigned char key = 0;
    ssize_t got = 0;
    do {
        got = read(STDIN_FILENO, &key, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? key : -1;
}

void PlatformRestoreConsole() {
    RestoreTerminal();
}

bool PlatformStdoutIsTerminal() {
    return isatty(STDOUT_FILENO) != 0;
}

bool PlatformUsesCp437() {
    // The character set of the user's locale, as LC_ALL, LC_CTYPE or LANG name it.
    if (!MayUseCp437(CharacterSetLocaleName())) {
        return false;
    }
    const char* previous = std::setlocale(LC_CTYPE, nullptr);
    const std::string saved = previous != nullptr ? previous : "C";
    if (std::setlocale(LC_CTYPE, "") == nullptr) {
        return false;
    }
    const char* codeset = nl_langinfo(CODESET);
    const bool cp437 = codeset != nullptr && IsCp437Name(codeset);
    std::setlocale(LC_CTYPE, saved.c_str());
    return cp437;
}

}  // namespace cartix
