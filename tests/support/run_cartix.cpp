#include "run_cartix.hpp"

namespace cartix::fixtures {

std::string BannerText() {
    std::string rule;
    for (int i = 0; i < 49; ++i) {
        rule += "\u2550";
    }
    return "\u2554" + rule + "\u2557\n" + "\u2551  CARTIX 1.2" + std::string(37, ' ') + "\u2551\n" +
           "\u255A" + rule + "\u255D\n";
}

}  // namespace cartix::fixtures
