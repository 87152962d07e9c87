/*
 * Adds a bounded flow variable per active converter, enters it in the power balances of its two
 * buses and notes whether an active converter holds the DC voltage. Converters add no cost, so the
 * returned expression is empty.
 */
#include "engine/simulations/opf/opf_vsc_block.h"

#include <string>

namespace mivo {

LpExp add_vsc_flows(uint64_t i, const VscData& vsc_data, VscOpfVars& vsc, BusOpfVars& bus, LpModel& model,
                    double Sbase, Logger& logger) {
    const uint64_t n = vsc_data.active.n_elem;
    bool dc_slack = false;
    for (uint64_t k = 0; k < n; ++k) {
        const double rate = vsc_data.rates(k);
        vsc.rates(i, k) = rate;
        // An inactive converter keeps its rating in the results but has a constant zero flow and
        // cannot act as DC slack.
        if (vsc_data.active(k) == 0) {
            vsc.vsc_flow.at(i, k) = LpAtom(0.0);
            continue;
        }
        const LpVarPtr f =
            model.add_var("vsc_flow_" + std::to_string(i) + "_" + std::to_string(k), -rate / Sbase, rate / Sbase);
        vsc.vsc_flow.at(i, k) = LpAtom(f);
        const auto F = static_cast<uint64_t>(vsc_data.F(k));
        const auto T = static_cast<uint64_t>(vsc_data.T(k));
        // A positive flow leaves F and enters T; a rate of 200 with Sbase 100 keeps it between -2
        // and 2.
        bus.Pbalance.at(i, F).ensureMutableExp().add_term(f->column(), -1.0);
        bus.Pbalance.at(i, T).ensureMutableExp().add_term(f->column(), 1.0);
        // The size checks allow control lists shorter than the converter count.
        const bool controls_vdc =
            (k < vsc_data.control1.size() && vsc_data.control1[k] == ConverterControlType::Vm_dc) ||
            (k < vsc_data.control2.size() && vsc_data.control2[k] == ConverterControlType::Vm_dc);
        if (controls_vdc) {
            bus.Vm.at(i, F) = LpAtom(1.0);
            dc_slack = true;
        }
    }
    // Inactive converters count in n, so a grid with all of them switched off warns too.
    if (n > 0 && !dc_slack) logger.add_warning(kNoDcSlackWarning);
    return LpExp();
}

}  // namespace mivo
