#include "checksum/complement.hpp"

#include "common/console.hpp"

namespace cartix {

void FixComplementChecksum(const CommandLine& /*commandLine*/) {
    WriteLine("This command is not built yet.");
}

}  // namespace cartix
