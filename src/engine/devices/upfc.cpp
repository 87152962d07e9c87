/*
 * Builds the controller by handing the terminal, rating, reliability and cost arguments to
 * BranchParent and storing the converter impedances and set-points itself.
 */
#include "engine/devices/upfc.h"

namespace mivo {

Upfc::Upfc(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_UPFC_FIELDS))
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   false, rate_, contingency_factor_, protection_rating_factor_, monitor_loading_, mttf_, mttr_,
                   build_status_, capex_, opex_, cost_, DeviceType::UpfcDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_UPFC_FIELDS) {}

}  // namespace mivo
