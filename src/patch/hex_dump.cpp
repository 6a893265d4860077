#include "patch/hex_dump.hpp"

#include "common/console.hpp"

namespace cartix {

void CreateHexDump(const CommandLine& /*commandLine*/) {
    WriteLine("This command is not built yet.");
}

}  // namespace cartix
