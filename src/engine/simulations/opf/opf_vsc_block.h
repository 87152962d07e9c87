#pragma once
// VSC converters of the linear OPF at one local time index: a lossless
// transfer between the DC (from) bus and the AC (to) bus within the rating;
// a converter that controls the DC voltage fixes its DC bus at 1 p.u.

#include <cstdint>

#include "engine/numerical_circuit/vsc_data.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"
#include "utils/logger.h"

namespace mivo {

inline constexpr const char* kNoDcSlackWarning = "No DC Slack! set Vm_dc in any of the converters";

// Writes row i of vsc, adds the flows to the balances of both buses and
// warns once when converters exist but none controls the DC voltage.
LpExp add_vsc_flows(uint64_t i, const VscData& vsc_data, VscOpfVars& vsc, BusOpfVars& bus, LpModel& model,
                    double Sbase, Logger& logger);

}  // namespace mivo
