/*
 * Declines both hashes without touching the state, so that the caller runs its portable rounds.
 */
#include "verify/sha_hardware.hpp"

namespace cartix {

bool Sha1Hardware(std::array<std::uint32_t, 5>&, const std::uint8_t*, std::size_t) {
    return false;
}

bool Sha256Hardware(std::array<std::uint32_t, 8>&, const std::uint8_t*, std::size_t) {
    return false;
}

}  // namespace cartix
