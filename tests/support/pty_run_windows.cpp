// Windows has no pseudo-terminals: the tests that need one are skipped there before they start
// a run, so this only keeps them linking.

#include <stdexcept>

#include "pty_run.hpp"

namespace cartix::fixtures {

PtyRun::PtyRun(const TempDir& /*dir*/, const std::vector<std::string>& /*args*/, int /*output*/) {
    throw std::logic_error("pseudo-terminals are POSIX-only");
}

PtyRun::~PtyRun() = default;

bool PtyRun::WaitFor(std::string_view /*text*/, std::size_t /*from*/,
                     std::chrono::milliseconds /*timeout*/) {
    return false;
}

void PtyRun::Type(std::string_view /*keys*/) {}

void PtyRun::Signal(int /*signal*/) {}

int PtyRun::Wait(std::chrono::milliseconds /*timeout*/) {
    return -1;
}

bool PtyRun::WaitForEcho(bool /*on*/, std::chrono::milliseconds /*timeout*/) {
    return false;
}

bool PtyRun::EchoIsOn() {
    return false;
}

PtyRun::ReadOutcome PtyRun::ReadSome(std::chrono::milliseconds /*timeout*/) {
    return ReadOutcome::Closed;
}

}  // namespace cartix::fixtures
