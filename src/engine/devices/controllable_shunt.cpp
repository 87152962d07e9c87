/*
 * Sets up switched shunts and derives their susceptance limits. The full constructor turns a step
 * count and a per-step value into cumulative tables, and the limit getters later search the
 * susceptance table whenever no explicit limit is stored.
 */
#include "engine/devices/controllable_shunt.h"

#include <stdexcept>
#include <utility>

#include "utils/sparse_array.h"

namespace mivo {

namespace {

// Cumulative step table: entry k is the value reached with k + 1 steps in.
std::vector<double> cumulative_steps(int number_of_steps, double per_step) {
    // Checked before the cast, which would turn a negative count into a huge size.
    if (number_of_steps < 0) throw std::length_error(kVectorTooLarge);
    std::vector<double> steps(static_cast<size_t>(number_of_steps));
    // Three steps of 0.5 give 0.5, 1.0 and 1.5. Multiplying instead of summing keeps rounding
    // errors from piling up.
    for (size_t k = 0; k < steps.size(); ++k) steps[k] = per_step * static_cast<double>(k + 1);
    return steps;
}

}  // namespace

ControllableShunt::ControllableShunt(uint64_t nt_, std::shared_ptr<Bus> bus_, std::string name_,
                                     const std::string& idtag_, std::string code_, std::shared_ptr<Bus> control_bus_)
    : ShuntParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), true, 1e-20, 1e-20, 1e-20, 1e-20,
                  1200.0, 0.0, 0.0, 0.0, 0.0, BuildStatus::Commissioned, DeviceType::ControllableShuntDevice),
      g_steps{0.0},
      b_steps{0.0},
      step(nt_, 1),
      Vset(nt_, 1.0),
      Vmin(0.9),
      Vmax(1.1),
      control_bus(nt_, std::move(control_bus_)),
      control_mode(ShuntControlMode::Continuous),
      G1(nt_, 0.0),
      G2(nt_, 0.0),
      G3(nt_, 0.0),
      B1(nt_, 0.0),
      B2(nt_, 0.0),
      B3(nt_, 0.0),
      gmin(0.0),
      gmax(0.0),
      bmin(0.0),
      bmax(0.0) {}

// The base is initialised first and takes name_, code_ and bus_ by move, so no table initialiser
// may read those.
ControllableShunt::ControllableShunt(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_CONTROLLABLE_SHUNT_FIELDS))
    : ShuntParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, G_, B_, G0_, B0_, Cost_,
                  mttf_, mttr_, capex_, opex_, build_status_, DeviceType::ControllableShuntDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_CONTROLLABLE_SHUNT_FIELDS) {}

// Searches the whole table because its order depends on the sign of the step: -2, -4, -6 has its
// minimum last.
double ControllableShunt::get_bmin() const {
    if (bmin != 0.0) return bmin;  // NaN counts as set
    if (b_steps.empty()) return -9999.0;
    double lowest = b_steps.front();
    for (double b : b_steps)
        if (b < lowest) lowest = b;
    return lowest;
}

double ControllableShunt::get_bmax() const {
    if (bmax != 0.0) return bmax;
    // Reached when the table was built with zero steps.
    if (b_steps.empty()) return 9999.0;
    double highest = b_steps.front();
    for (double b : b_steps)
        if (b > highest) highest = b;
    return highest;
}

}  // namespace mivo
