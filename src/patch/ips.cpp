#include "patch/ips.hpp"

#include "common/console.hpp"

namespace cartix {

void ApplyIpsPatch(const CommandLine& /*commandLine*/) {
    WriteLine("This command is not built yet.");
}

}  // namespace cartix
