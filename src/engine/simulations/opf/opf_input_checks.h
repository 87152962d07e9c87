#pragma once
// The device data the optimal power flows check at each compiled time index
// before they use it. Each problem is logged as an error naming the device,
// its class, the property and the value.

#include "engine/numerical_circuit/branch_data.h"
#include "engine/numerical_circuit/generator_data.h"
#include "utils/logger.h"

namespace mivo {

namespace opf_messages {
inline constexpr const char* kNonFiniteCost = "Cost is not a finite number: the device is left out of the OPF";
inline constexpr const char* kPminAbovePmax = "Pmin is above Pmax";
inline constexpr const char* kNegativeRate = "Rate is negative";
}  // namespace opf_messages

// A generator (or battery: device_class names which) in service whose Cost,
// Cost2 or Cost0 is not a finite number is taken out of service in gd, so no
// such cost reaches the objective. A dispatchable one with Pmin above Pmax is
// only logged, when generation_limits (the limits are used): the study then
// reports the problem it cannot solve as not converged.
void check_opf_injections(GeneratorData& gd, const char* device_class, Logger& logger, bool generation_limits);

// A monitored branch in service with a negative rate is logged; the study
// then reports the limits it cannot meet as not converged.
void check_opf_branch_rates(const PassiveBranchData& branches, Logger& logger);

}  // namespace mivo
