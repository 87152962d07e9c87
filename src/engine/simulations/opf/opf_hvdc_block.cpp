/*
 * Models HVDC lines in a linear OPF as a power taken from one bus and given to another. A line
 * with a set-point gets a single column, free within its rating or fixed, while a line in free
 * mode follows the angle difference of its buses. That second case is a clipped straight line,
 * which add_hvdc_droop_regions expresses with three binaries and big-M rows. The bus angle
 * variables and the balance expressions must exist before add_hvdc_flows runs, since it reads the
 * former and adds to the latter.
 */
#include "engine/simulations/opf/opf_hvdc_block.h"

#include <cmath>
#include <stdexcept>

namespace mivo {

namespace {

// Converts a droop per degree into one per radian, the unit of the angle difference it multiplies.
constexpr double kDegreesPerRadian = 57.295779513;

// a * (1 - z) as an expression
LpExp big_m_off(double M, const LpVarPtr& z) { return LpExp(z->column(), -M, M); }

}  // namespace

// Builds f = P0 + droop * (theta_f - theta_t), clipped to -Pmax..Pmax. z1 selects the lower limit,
// z2 the sloped part and z3 the upper limit. With Pmax 1, P0 0.2 and droop 2 the slope runs from
// -0.6 to 0.4: a difference of 0.1 gives f = 0.4, and 0.5 gives f = 1.
LpAtom add_hvdc_droop_regions(LpModel& model, uint64_t line_index, uint64_t i, uint64_t k,
                              const LpVarPtr& theta_f, double Pmax, double P0, double droop,
                              const LpVarPtr& theta_t, const std::string& prefix, Logger& logger) {
    // The droop is a divisor for the region limits below, so values near 0 are replaced.
    if (std::abs(droop) < 1e-5) {
        logger.add_warning("droop below threshold set to 1", "HVDC line " + std::to_string(line_index),
                           format_fixed(droop), "abs(droop) < 1e-5");
        droop = 1.0;
    }
    const std::string suffix = std::to_string(i) + "_" + std::to_string(k);
    const LpVarPtr f = model.add_var(prefix + "_flow_" + suffix, -Pmax, Pmax);
    const LpVarPtr z1 = model.add_bin(prefix + "_z1_" + suffix);
    const LpVarPtr z2 = model.add_bin(prefix + "_z2_" + suffix);
    const LpVarPtr z3 = model.add_bin(prefix + "_z3_" + suffix);
    LpExp dtheta(theta_f->column(), 1.0, 0.0);
    dtheta.add_term(theta_t->column(), -1.0);
    const double theta_lo = (-Pmax - P0) / droop;
    const double theta_hi = (Pmax - P0) / droop;
    // M has to exceed the gap of any row that is switched off, or that row would still cut into
    // the other regions. For the rows at the flow limits this gap is at most 2 * Pmax.
    const double M = 20.0 * Pmax;

    LpExp regions(z1->column(), 1.0, 0.0);
    regions.add_term(z2->column(), 1.0);
    regions.add_term(z3->column(), 1.0);
    // Together with the next row this forces exactly one region. The expression is copied here
    // because the next line moves it away.
    model.add_cst(LpExp(regions) >= 1.0, prefix + "_one_region_ge_" + suffix);
    model.add_cst(std::move(regions) <= 1.0, prefix + "_one_region_le_" + suffix);

    // side: +1 for "<= bound + M(1 - z)", -1 for ">= bound - M(1 - z)"
    const auto relax = [&](const LpExp& lhs, double bound, const LpVarPtr& z, int side, const std::string& part) {
        LpExp e = lhs;
        e.offset -= bound;
        // The slack is 0 when z is 1, so the row binds, and M when z is 0, so the row is idle.
        LpExp m = big_m_off(M, z);
        if (side > 0) {
            e -= m;
            model.add_cst(std::move(e) <= 0.0, prefix + part + suffix);
        } else {
            e += m;
            model.add_cst(std::move(e) >= 0.0, prefix + part + suffix);
        }
    };
    // At a region limit two regions are possible, but both give the same flow there, so the choice
    // does not matter.
    relax(dtheta, theta_lo, z1, +1, "_region1_le_");
    relax(dtheta, theta_lo, z2, -1, "_region2_ge_");
    relax(dtheta, theta_hi, z2, +1, "_region2_le_");
    relax(dtheta, theta_hi, z3, -1, "_region3_ge_");
    const LpExp flow(f->column(), 1.0, 0.0);
    // Each pair of _ge_ and _le_ rows acts as an equality while its binary is 1.
    relax(flow, -Pmax, z1, -1, "_power1_ge_");
    relax(flow, -Pmax, z1, +1, "_power1_le_");
    LpExp droop_gap = flow;  // f - (P0 + droop * dtheta)
    LpExp scaled = dtheta;
    scaled *= droop;
    droop_gap -= scaled;
    relax(droop_gap, P0, z2, -1, "_power2_ge_");
    relax(droop_gap, P0, z2, +1, "_power2_le_");
    relax(flow, Pmax, z3, -1, "_power3_ge_");
    relax(flow, Pmax, z3, +1, "_power3_le_");
    return LpAtom(f);
}

LpExp add_hvdc_flows(uint64_t i, const HvdcData& hvdc_data, HvdcOpfVars& hvdc, BusOpfVars& bus, LpModel& model,
                     double Sbase, Logger& logger) {
    const uint64_t n = hvdc_data.active.n_elem;
    for (uint64_t k = 0; k < n; ++k) {
        const double rate = hvdc_data.rates(k);
        // Stored for inactive lines too, and not divided by Sbase.
        hvdc.rates(i, k) = rate;
        if (hvdc_data.active(k) == 0) {
            hvdc.hvdc_flow.at(i, k) = LpAtom(0.0);
            continue;
        }
        const std::string name = "hvdc_flow_" + std::to_string(i) + "_" + std::to_string(k);
        const double Pmax = rate / Sbase;
        const HvdcControlType mode = hvdc_data.control_mode.at(k);
        const auto F = static_cast<uint64_t>(hvdc_data.F(k));
        const auto T = static_cast<uint64_t>(hvdc_data.T(k));
        if (mode == HvdcControlType::type_1_Pset) {
            if (hvdc_data.dispatchable(k) != 0) {
                hvdc.hvdc_flow.at(i, k) = LpAtom(model.add_var(name, -Pmax, Pmax));
            } else {
                // The set-point is clipped to the rating: 120 on a rating of 100 becomes 100.
                // Equal lower and upper bounds then fix the column.
                double P = hvdc_data.Pset(k);
                if (P > rate) {
                    P = rate;
                } else if (-rate > P) {
                    P = -rate;
                }
                hvdc.hvdc_flow.at(i, k) = LpAtom(model.add_var(name, P / Sbase, P / Sbase));
            }
        } else if (mode == HvdcControlType::type_0_free) {
            // With a rating of 0 the big M would be 0 too, and the rows of all three regions would
            // bind at once, so the flow is simply fixed at 0.
            if (rate == 0.0) {
                hvdc.hvdc_flow.at(i, k) = LpAtom(model.add_var(name, 0.0, 0.0));
            } else {
                double droop = kDegreesPerRadian * hvdc_data.angle_droop(k) / Sbase;
                // This value is below the threshold in add_hvdc_droop_regions, so a zero droop
                // ends up as 1 there, with a warning.
                if (droop == 0.0) droop = 1e-20;
                const LpVarPtr& theta_f = bus.Va.at(i, F).asVar();
                const LpVarPtr& theta_t = bus.Va.at(i, T).asVar();
                hvdc.hvdc_flow.at(i, k) = add_hvdc_droop_regions(model, k, i, k, theta_f, Pmax,
                                                                 hvdc_data.Pset(k) / Sbase, droop, theta_t, "hvdc",
                                                                 logger);
            }
        } else {
            throw std::runtime_error("OPF: Unknown HVDC control mode " + std::to_string(static_cast<int>(mode)));
        }
        // A positive flow leaves bus F and arrives in full at bus T, so the line has no losses in
        // the balance.
        LpAtom::addAtomToExp(bus.Pbalance.at(i, F).ensureMutableExp(), hvdc.hvdc_flow.at(i, k), -1.0);
        LpAtom::addAtomToExp(bus.Pbalance.at(i, T).ensureMutableExp(), hvdc.hvdc_flow.at(i, k), 1.0);
    }
    // HVDC flows carry no cost, so the objective part is empty.
    return LpExp();
}

}  // namespace mivo
