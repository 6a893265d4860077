// The patch creators against the decoders: for any two files, the BPS patch made from one to
// the other, checked and built by the BPS decoder, gives the second exactly, and so does the IPS
// patch, applied by the plain IPS model.
//
// Input: a byte choosing how the two files are cut from the rest, two bytes for where, then the
// bytes themselves: the source and the target apart, the target as new bytes in front of the
// source, or the source with new bytes put in at a point.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_support.hpp"
#include "ips_model.hpp"
#include "patch/bps.hpp"
#include "patch/bps_create.hpp"
#include "patch/ips_create.hpp"

namespace {

using cartix::fixtures::Bytes;
using cartix::fixtures::IpsModel;
using cartix::fixtures::SparseTarget;
using cartix::fuzzing::Require;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace cartix;
    if (size < 3) {
        return 0;
    }
    const std::span<const std::uint8_t> rest(data + 3, size - 3);
    const std::size_t cut = (std::size_t{data[1]} << 8 | data[2]) % (rest.size() + 1);
    const Bytes first(rest.begin(), rest.begin() + static_cast<long>(cut));
    const Bytes second(rest.begin() + static_cast<long>(cut), rest.end());
    Bytes source = first;
    Bytes target;
    switch (data[0] % 3) {
        case 0:
            target = second;
            break;
        case 1:
            target = second;
            target.insert(target.end(), first.begin(), first.end());
            break;
        default: {
            const std::size_t at = first.empty() ? 0 : data[0] % first.size();
            target = first;
            target.insert(target.begin() + static_cast<long>(at), second.begin(), second.end());
            break;
        }
    }

    const Bytes bps = CreateBpsPatch(source, target);
    const BpsCheck check = CheckBpsPatch(bps);
    Require(check.fault == BpsFault::None);
    Require(check.info.sourceSize == source.size() && check.info.targetSize == target.size());
    Bytes built(target.size());
    Require(BuildBpsTarget(bps, source, built) == BpsFault::None);
    Require(built == target);

    const IpsCreation ips = CreateIpsPatch(source, target);
    Require(ips.fault == IpsCreateFault::None);
    Require(ips.patch.size() >= 5);
    SparseTarget model(source);
    Require(IpsModel(std::span(ips.patch).subspan(5), model));
    Require(model.Whole() == target);
    return 0;
}
