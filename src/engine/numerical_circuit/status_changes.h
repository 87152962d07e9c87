#pragma once
// Device lookup by idtag over the blocks of a numerical circuit, and what
// the circuit remembers of the contingencies and remedial actions applied
// to it. The operations themselves are NumericalCircuit methods
// (build_branch_index, find_branch, set_contingencies_status,
// set_remedial_actions_status, results_matrix) defined in
// status_changes.cpp.

#include <array>
#include <complex>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace mivo {

// Kind codes of the device lookup: the block a row belongs to.
namespace device_kind {
inline constexpr int kBus = 0;
inline constexpr int kBranch = 1;  // passive branch block
inline constexpr int kHvdc = 2;
inline constexpr int kGenerator = 3;
inline constexpr int kBattery = 4;
inline constexpr int kLoad = 5;  // load-like block
inline constexpr int kShunt = 6;
inline constexpr int kVsc = 7;
inline constexpr int kNotFound = 8;
}  // namespace device_kind

inline constexpr const char* kEmptyContingency = "set_contingencies_status: a contingency is required";
inline constexpr const char* kEmptyRemedialAction = "set_remedial_actions_status: a remedial action is required";

// The lookup's record of the block shapes it was built for, and the values
// that applied changes overwrote.
struct StatusChangeMemory {
    // Rows (idtags) of each kind's block when the idtag map was built; the
    // map is rebuilt when they differ.
    std::array<uint64_t, 8> index_shape{};
    bool index_built = false;

    // (kind, row, field) -> the values overwritten by the changes applied
    // and not yet reverted, oldest first; field 0 is the in-service flag
    // (held as the real part), field 1 the power or admittance. Reverting
    // takes the newest one back, so nested changes unwind exactly.
    using Key = std::tuple<int, uint64_t, int>;
    std::map<Key, std::vector<std::complex<double>>> saved;
};

}  // namespace mivo
