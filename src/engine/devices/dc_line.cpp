/*
 * Passes the common branch data to BranchParent and computes the temperature-corrected resistance.
 */
#include "engine/devices/dc_line.h"

namespace mivo {

DcLine::DcLine(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_DC_LINE_FIELDS))
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   false, rate_, contingency_factor_, protection_rating_factor_, monitor_loading_, mttf_, mttr_,
                   build_status_, capex_, opex_, cost_, DeviceType::DCLineDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_DC_LINE_FIELDS) {}

double DcLine::get_r_corrected(uint64_t t_idx) const {
    // R = 0.01, alpha = 0.0033, 75 °C operating and 20 °C base give 0.01 · 1.1815 = 0.011815.
    return R * (1.0 + alpha * (temp_oper.get(t_idx) - temp_base));
}

}  // namespace mivo
