#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "temp_dir.hpp"

namespace cartix::fixtures {

// The built program running on a pseudo-terminal of its own, as a user at a terminal runs it.
// Every wait has a timeout, so that a program that hangs fails the test instead of the suite.
// The timeout is there for a hang only: it is far longer than any run takes on a busy machine.
class PtyRun {
  public:
    static constexpr std::chrono::milliseconds kTimeout{120000};

    // Starts the program in `dir` with the given arguments (argument 1 first). A descriptor
    // given as `output` becomes its standard output in place of the terminal.
    PtyRun(const TempDir& dir, const std::vector<std::string>& args, int output = -1);
    ~PtyRun();  // kills the program if it is still running
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // Reads the terminal until `text` has appeared in the output after `from`; false on
    // timeout or when the program has closed the terminal first.
    bool WaitFor(std::string_view text, std::size_t from = 0,
                 std::chrono::milliseconds timeout = kTimeout);
    // Types the bytes, as keys (0x03 is Ctrl-C).
    void Type(std::string_view keys);
    // Sends the program a signal.
    void Signal(int signal);
    // Reads the rest of the output and waits for the program to end; its exit status, 128 +
    // the signal when a signal ended it, or -1 on timeout (the program is killed then).
    int Wait(std::chrono::milliseconds timeout = kTimeout);
    // Looks at the terminal's settings until echo is `on` or the timeout passes; returns the
    // state found last. For a change that no output of the program follows yet (a stop signal,
    // a question whose writing is held up); where the program writes after it (the question)
    // or has ended, EchoIsOn says it at once.
    bool WaitForEcho(bool on, std::chrono::milliseconds timeout = kTimeout);
    // Whether the terminal echoes now, looked at once.
    bool EchoIsOn();

    // Everything the program wrote to the terminal so far.
    const std::string& Output() const { return output_; }

  private:
    enum class ReadOutcome { Data, Nothing, Closed };
    // Reads what is there, waiting at most `timeout` for it.
    ReadOutcome ReadSome(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int master_ = -1;
    int exited_ = -1;  // the reading end of the pipe that closes when the program ends
    bool closed_ = false;
    std::string output_;
};

}  // namespace cartix::fixtures
