/*
 * Builds an HVDC link by handing its ratings and costs to BranchParent, with load monitoring
 * switched on.
 */
#include "engine/devices/hvdc_line.h"

namespace mivo {

HvdcLine::HvdcLine(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_HVDC_LINE_FIELDS))
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   false, rate_, contingency_factor_, protection_rating_factor_, true, mttf_, mttr_, build_status_,
                   capex_, opex_, overload_cost_, DeviceType::HVDCLineDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_HVDC_LINE_FIELDS) {
    // Zero, the default, leaves the design rate as BranchParent set it; 500 is written to the
    // whole profile.
    if (design_rate_ > 0.0) design_rate.fill(design_rate_);
}

}  // namespace mivo
