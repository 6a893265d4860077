/*
 * Makes the expected title box and starts the fault-injecting program through RunProgram.
 */
#include "run_cartix.hpp"

namespace cartix::fixtures {

std::string BannerText() {
    std::string rule;
    for (int i = 0; i < 49; ++i) {
        rule += "\u2550";
    }
    // The text's 12 columns and the 37 spaces match the 49 of the rule.
    return "\u2554" + rule + "\u2557\n" + "\u2551  CARTIX 1.2" + std::string(37, ' ') + "\u2551\n" +
           "\u255A" + rule + "\u255D\n";
}

RunResult RunCartixWithFaults(const TempDir& dir, const std::string& plan,
                              const std::vector<std::string>& args, const RunOptions& options) {
    // The plan becomes argument 1, ahead of the caller's own arguments.
    std::vector<std::string> planFirst = {plan};
    planFirst.insert(planFirst.end(), args.begin(), args.end());
    return RunProgram(dir, CARTIX_FAULTS_BINARY, planFirst, options);
}

}  // namespace cartix::fixtures
