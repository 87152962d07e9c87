/*
 * Implements the rating rules and nominal-voltage taps of two-terminal branches, and the set-up of
 * the tap changer for controllable ones. Constructors refuse non-positive ratings and factors,
 * while the rate setters turn a non-positive rate into the unlimited value. The sparse profile
 * check lets set_rate decide without expanding the profile.
 */
#include "engine/devices/branch_parent.h"

#include <stdexcept>

#include "engine/devices/branch_errors.h"

namespace mivo {

namespace {

// True when some step of the profile reads 0 or less: any dense value, or
// for a sparse profile a stored value, or its default unless every step has
// an entry of its own (an empty profile reads only its default).
bool has_non_positive(const Profile<double>& p) {
    if (p.is_sparse()) {
        const auto& sparse = p.sparse_array();
        size_t covered = 0;
        for (const auto& [index, value] : sparse.data()) {
            if (value <= 0.0) return true;
            // An entry past the end covers no step, so it is not counted, although its value was
            // checked above. With size 3, default 0 and the value 50 stored at steps 0, 1 and 2,
            // the default is never read and the profile passes; without step 2, covered is 2 and
            // the default 0 makes it fail.
            if (index < sparse.size()) ++covered;
        }
        const bool every_step_stored = sparse.size() > 0 && covered == sparse.size();
        return !every_step_stored && sparse.default_value() <= 0.0;
    }
    for (double v : p.dense_array())
        if (v <= 0.0) return true;
    return false;
}

}  // namespace

BranchParent::BranchParent(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_BRANCH_PARENT_FIELDS))
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), device_type_, "", BuildStatus::Commissioned)
          MIVO_MEMBER_INITIALISERS(MIVO_BRANCH_PARENT_FIELDS) {
    if (rate_default_ <= 0.0) throw std::invalid_argument(branch_errors::kRateNotPositive + name);
    if (contingency_factor_ <= 0.0) throw std::invalid_argument(branch_errors::kContingencyFactorNotPositive + name);
    if (protection_rating_factor_ <= 0.0)
        throw std::invalid_argument(branch_errors::kProtectionFactorNotPositive + name);
}

std::pair<double, double> BranchParent::get_virtual_taps() const {
    if (bus_from && bus_to) {
        const double vf = bus_from->Vnom;
        const double vt = bus_to->Vnom;
        // A 220 kV to 110 kV branch gives (1, 2). Requiring positive voltages also rules out a
        // division by zero.
        if (vf != vt && vf > 0.0 && vt > 0.0) return {1.0, vf / vt};
    }
    return {1.0, 1.0};
}

void BranchParent::set_rate(const Profile<double>& value) {
    // Both outcomes change rate alone; design_rate keeps its values.
    if (has_non_positive(value))
        rate.fill(kUnlimitedRate);
    else
        rate = value;
}

void BranchParent::set_rate_or_unlimited(double value) { rate.fill(value <= 0.0 ? kUnlimitedRate : value); }

void BranchParent::set_contingency_factor_val(double value) {
    if (value <= 0.0) throw std::invalid_argument(branch_errors::kContingencyFactorNotPositive + name);
    contingency_factor.fill(value);
}

ControllableBranchParent::ControllableBranchParent(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_CONTROLLABLE_BRANCH_PARENT_FIELDS))
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   reducible_, rate_, contingency_factor_, protection_rating_factor_, monitor_loading_, mttf_, mttr_,
                   build_status_, capex_, opex_, Cost_, device_type_)
          MIVO_MEMBER_INITIALISERS(MIVO_CONTROLLABLE_BRANCH_PARENT_FIELDS) {
    // The base constructor has already checked the rate and factors here. The type comes before
    // the step and angle, unlike in the field table.
    tap_changer.initialize(tc_total_positions_, tc_neutral_position_, tc_normal_position_, tc_type_, tc_dV_,
                           tc_asymmetry_angle_);
}

}  // namespace mivo
