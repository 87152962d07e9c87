/*
 * Builds a converter, fills its starting series and puts its terminals in DC-to-AC order.
 */
#include "engine/devices/vsc.h"

#include <stdexcept>

#include "engine/devices/branch_errors.h"
#include "utils/console.h"

namespace mivo {

Vsc::Vsc(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_VSC_FIELDS))
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   false, rate_, contingency_factor_, protection_rating_factor_, true, mttf_, mttr_, build_status_,
                   capex_, opex_, overload_cost_, DeviceType::VscDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_VSC_FIELDS) {
    contingency_enabled.fill(contingency_enabled_);
    cost.fill(cost_);
    // The default of 0 counts as no design rate given and leaves the series as it was constructed.
    if (design_rate_ > 0.0) design_rate.fill(design_rate_);

    // The converter runs from its DC bus to its AC bus.
    if (bus_from && bus_to) {
        // Equal flags mean two DC or two AC buses; while either terminal is empty, nothing is
        // checked or swapped.
        if (bus_from->is_dc == bus_to->is_dc) throw std::invalid_argument(branch_errors::kVscTerminals);
        if (!bus_from->is_dc) {
            std::swap(bus_from, bus_to);
            write_stdout(std::string(branch_errors::kVscCorrected) + name + "\n");
        }
    }
}

}  // namespace mivo
