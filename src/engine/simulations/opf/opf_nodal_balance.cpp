/*
 * Closes the linear model at one time index by writing one row per bus and fixing the slack
 * angles. The loop reads each Pbalance as it stands, so flows, generation and loads must have been
 * added before the call; a balance that is still a plain number marks the bus as isolated.
 */
#include "engine/simulations/opf/opf_nodal_balance.h"

#include <cmath>
#include <string>

#include "utils/cancellation.h"

namespace mivo {

void add_nodal_balance(uint64_t i, const arma::uvec& slack_buses, const BusData& bus_data, BusOpfVars& bus,
                       LpModel& model, Logger& logger) {
    const std::string suffix = std::to_string(i) + "_";
    for (uint64_t k = 0; k < bus.Pbalance.cols(); ++k) {
        check_stop_every(k);
        const LpAtom& balance = bus.Pbalance.at(i, k);
        if (!balance.isNumber()) {
            model.add_cst(balance.toExp() == 0.0, "kirchhoff_" + suffix + std::to_string(k));
        } else {
            model.add_cst(bus.Va.at(i, k).toExp() == 0.0, "island_bus_" + suffix + std::to_string(k));
            const std::string name = k < bus_data.names.size() ? bus_data.names[k] : std::string();
            logger.add_warning("bus isolated", name + "@t=" + std::to_string(i));
        }
        // Both branches add exactly one row, so the last constraint is this bus's own. Another
        // add_cst placed in between would store the wrong row.
        bus.kirchhoff.at(i, k) = LpAtom(model.constraints().back());
    }
    for (const uint64_t s : slack_buses) {
        const LpAtom& va = bus.Va.at(i, s);
        // Only an angle that is a variable has bounds to set; equal lower and upper bounds then
        // pin it.
        if (!va.isVar()) continue;
        const double angle = std::arg(bus_data.Vbus(s));
        model.set_var_bounds(va.asVar(), angle, angle);
    }
}

}  // namespace mivo
