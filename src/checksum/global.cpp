#include "checksum/global.hpp"

#include "common/console.hpp"

namespace cartix {

void FixChecksum(const CommandLine& /*commandLine*/) {
    WriteLine("This command is not built yet.");
}

}  // namespace cartix
