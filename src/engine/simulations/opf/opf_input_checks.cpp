#include "engine/simulations/opf/opf_input_checks.h"

#include <cmath>
#include <string>

#include "engine/simulations/opf/opf_block_helpers.h"

namespace mivo {

void check_opf_injections(GeneratorData& gd, const char* device_class, Logger& logger, bool generation_limits) {
    for (arma::uword k = 0; k < gd.active.n_elem; ++k) {
        if (gd.active(k) == 0) continue;
        const std::string& name = name_at(gd.names, k);
        const struct {
            const char* property;
            double value;
        } costs[] = {{"Cost", gd.cost_1(k)}, {"Cost2", gd.cost_2(k)}, {"Cost0", gd.cost_0(k)}};
        for (const auto& c : costs) {
            if (std::isfinite(c.value)) continue;
            logger.add_error(opf_messages::kNonFiniteCost, name, format_fixed(c.value), "a finite number",
                             device_class, c.property);
            gd.active(k) = 0;
            break;
        }
        if (gd.active(k) != 0 && generation_limits && gd.dispatchable(k) != 0 && gd.pmin(k) > gd.pmax(k)) {
            logger.add_error(opf_messages::kPminAbovePmax, name, gd.pmin(k), gd.pmax(k), device_class, "Pmin");
        }
    }
}

void check_opf_branch_rates(const PassiveBranchData& branches, Logger& logger) {
    for (arma::uword k = 0; k < branches.active.n_elem; ++k) {
        if (branches.active(k) != 0 && branches.monitor_loading(k) != 0 && branches.rates(k) < 0.0) {
            logger.add_error(opf_messages::kNegativeRate, name_at(branches.names, k), branches.rates(k), 0.0,
                             "Branch", "rate");
        }
    }
}

}  // namespace mivo
