/*
 * Each call adds the columns and rows of one time index to the linear program and links them to
 * the index before through the atoms stored in row i - 1. The indices therefore have to be built
 * in ascending order, since the energy chain, the ramps and the commitment rows read what the
 * previous call wrote. Powers and energies are in per unit of Sbase, and the returned expression
 * is the batteries' part of the objective.
 */
#include "engine/simulations/opf/opf_battery_block.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/simulations/opf/opf_block_helpers.h"

namespace mivo {

namespace {

// An E0 shorter than the battery list ends the run at the first battery past its end, even one out
// of service, because carry_energy also reads it at i = 0.
double initial_energy(const arma::vec& E0, uint64_t k) {
    if (k >= E0.n_elem) throw std::out_of_range("Mat::operator(): index out of bounds");
    return E0(k);
}

}  // namespace

double first_step_hours(const arma::vec& time_array, uint64_t t) {
    const auto usable = [](double seconds) { return std::isfinite(seconds) && seconds > 0.0; };
    if (t < time_array.n_elem) {
        // The gap behind t wins over the one ahead. With stamps 0, 3600 and 5400 s, t = 2 gives
        // 0.5 h and t = 0, which has nothing behind it, gives 1 h.
        if (t > 0 && usable(time_array(t) - time_array(t - 1))) return (time_array(t) - time_array(t - 1)) / 3600.0;
        if (t + 1 < time_array.n_elem && usable(time_array(t + 1) - time_array(t))) {
            return (time_array(t + 1) - time_array(t)) / 3600.0;
        }
    }
    return 1.0;
}

LpExp add_batteries(uint64_t i, const arma::vec& time_stamps, BusOpfVars& bus, const BatteryData& bd,
                    BatteryOpfVars& bv, double Sbase, LpModel& model, bool unit_commitment, bool ramp_constraints,
                    bool skip_generation_limits, const arma::vec& E0, double first_hours, Logger& logger) {
    LpExp result;
    const uint64_t nbat = bd.bus_idx.n_elem;
    const std::string stem = std::to_string(i) + "_";
    const double dt = i > 0 ? (time_stamps(i) - time_stamps(i - 1)) / 3600.0 : first_hours;
    for (uint64_t k = 0; k < nbat; ++k) {
        const std::string suffix = stem + std::to_string(k);
        const int64_t b = bd.bus_idx(k);
        // The stored energy passes unchanged through an index at which the
        // battery takes no part in the dispatch.
        const auto carry_energy = [&]() {
            bv.batt_e.at(i, k) = i == 0 ? LpAtom(initial_energy(E0, k) / Sbase) : bv.batt_e.at(i - 1, k);
        };
        // The skip on a negative bus must come before the index is cast to unsigned for the bus
        // sums below.
        if (bd.active(k) == 0 || b < 0) {
            bv.batt_p.at(i, k) = LpAtom(0.0);
            carry_energy();
            continue;
        }
        // Signed power is split into two non-negative columns because discharging and charging
        // have different efficiencies and only discharging is priced. The bounds stay open here
        // and are narrowed below.
        const LpVarPtr ppos = add_nonneg_var(model, "batt_ppos_" + suffix, kOpfUnbounded);
        const LpVarPtr pneg = add_nonneg_var(model, "batt_pneg_" + suffix, kOpfUnbounded);
        LpExp power(ppos->column(), 1.0, 0.0);
        power.add_term(pneg->column(), -1.0);
        bv.batt_p.at(i, k) = LpAtom(power);
        // The objective is cost / Sbase: c1 multiplies a per-unit power, so only c0 is divided.
        // With c1 = 10, c0 = 50, Sbase = 100 and 30 MW, 10 * 0.3 + 0.5 = 3.5, which is 350 / 100.
        const double c1 = bd.cost_1(k);
        const double c0 = bd.cost_0(k) / Sbase;

        if (bd.dispatchable(k) == 0) {
            const double Pn = bd.p(k) / Sbase;
            result.add_term(ppos->column(), c1);
            result.offset += c0;
            if (Pn != 0.0) {
                // The bound |Pn| lets shedding bring the power to zero but not reverse it. With s
                // = 0.1, a set-point of 0.4 gives 0.3 and one of -0.4 gives -0.3.
                const LpVarPtr s = add_nonneg_var(model, "bat_shedding_" + suffix, std::abs(Pn));
                bv.bat_shedding.at(i, k) = LpAtom(s);
                LpExp row = power;
                // batt_p - (Pn - s) for a discharging set-point, batt_p - (s + Pn) for a charging one
                row.add_term(s->column(), Pn > 0.0 ? 1.0 : -1.0);
                row.offset -= Pn;
                model.add_cst(std::move(row) == 0.0,
                              (Pn > 0.0 ? "batt_eq_PB_minus_slack_" : "batt_eq_PB_plus_slack_") + suffix);
                result.add_term(s->column(), c1);
            } else {
                // Without a set-point there is nothing to shed, so fixing both columns at zero
                // replaces the balance row.
                model.set_var_bounds(ppos, 0.0, 0.0);
                model.set_var_bounds(pneg, 0.0, 0.0);
            }
            bv.bat_producing.at(i, k) = LpAtom(1.0);
            bv.bat_shutting_down.at(i, k) = LpAtom(0.0);
            bv.bat_starting_up.at(i, k) = LpAtom(0.0);
            carry_energy();
        } else {
            if (!unit_commitment) {
                result.add_term(ppos->column(), c1);
                result.offset += c0;
                if (!skip_generation_limits) {
                    model.set_var_bounds(ppos, 0.0, bd.pmax(k) / Sbase);
                    // pmin is negative for a battery that can charge: -50 MW at Sbase 100 allows
                    // pneg up to 0.5.
                    model.set_var_bounds(pneg, 0.0, -bd.pmin(k) / Sbase);
                }
            } else {
                const LpVarPtr v = model.add_bin("bat_starting_up_" + suffix);
                bv.bat_starting_up.at(i, k) = LpAtom(v);
                const LpVarPtr u = model.add_bin("bat_producing_" + suffix);
                bv.bat_producing.at(i, k) = LpAtom(u);
                const LpVarPtr w = model.add_bin("bat_shutting_down_" + suffix);
                bv.bat_shutting_down.at(i, k) = LpAtom(w);
                result.add_term(ppos->column(), c1);
                result.add_term(u->column(), c0);
                result.add_term(v->column(), bd.startup_cost(k) / Sbase);
                if (!skip_generation_limits) {
                    // Both limits scale with u, so the net power is forced to 0 while the unit is
                    // off.
                    LpExp low = power;
                    low.add_term(u->column(), -bd.pmin(k) / Sbase);
                    model.add_cst(std::move(low) >= 0.0, "batt_geq_Pmin_" + suffix);
                    LpExp high = power;
                    high.add_term(u->column(), -bd.pmax(k) / Sbase);
                    model.add_cst(std::move(high) <= 0.0, "batt_leq_Pmax_" + suffix);
                }
                // The battery counts as on before the first index. Being on there costs no
                // start-up, while being off forces w = 1.
                add_commitment_transition_rows(model, v, u, w,
                                               i == 0 ? LpAtom(1.0) : bv.bat_producing.at(i - 1, k), i == 0,
                                               "binary_bat_", suffix);
            }
            // Ramp rows are added when both ramp limits lie below pmax. A limit of 20 MW/h over
            // half an hour at Sbase 100 allows a step of 0.1.
            if (i > 0 && ramp_constraints && bd.ramp_up(k) < bd.pmax(k) && bd.ramp_down(k) < bd.pmax(k)) {
                LpExp step = power;
                LpAtom::addAtomToExp(step, bv.batt_p.at(i - 1, k), -1.0);
                model.add_cst(LpExp(step) >= -bd.ramp_down(k) / Sbase * dt, "batt_ramp_dn_" + suffix);
                model.add_cst(std::move(step) <= bd.ramp_up(k) / Sbase * dt, "batt_ramp_up_" + suffix);
            }
            const double eta_d = bd.discharge_efficiency(k);
            const bool can_discharge = std::isfinite(eta_d) && eta_d > 0.0;
            // This has to follow the power limits above, which would otherwise open ppos again.
            if (!can_discharge) {
                logger.add_error(kBatteryDischargeEfficiencyError, name_at(bd.names, k), std::to_string(eta_d));
                model.set_var_bounds(ppos, 0.0, 0.0);
            }
            // E(i) = E(i - 1) + dt * (charge_efficiency * pneg - ppos / eta_d), from E0 at the first
            // index: a battery cannot deliver at any index energy it does not hold. One that starts
            // the group below its minimum (above its maximum) has that start energy as its floor
            // (ceiling) for the group: it may charge (discharge) and never goes further out, so the
            // group stays feasible. (Only binaries could also keep it from giving back, before it
            // reaches its band, what it charged in the group: the floor is the LP's nearest.)
            const double start = initial_energy(E0, k) / Sbase;
            const LpAtom before = i == 0 ? LpAtom(start) : bv.batt_e.at(i - 1, k);
            // With a band of 20 to 80 MWh, a start of 10 MWh and Sbase 100, the bounds become 0.1
            // and 0.8.
            const LpVarPtr E = model.add_var("batt_e_" + suffix, std::min(bd.e_min(k) / Sbase, start),
                                             std::max(bd.e_max(k) / Sbase, start));
            // Losses act on both ways through the store. Over one hour, charging 0.2 at efficiency
            // 0.9 adds 0.18, and discharging 0.2 at efficiency 0.8 removes 0.25.
            LpExp row(E->column(), 1.0, 0.0);
            LpAtom::addAtomToExp(row, before, -1.0);
            row.add_term(pneg->column(), -dt * bd.charge_efficiency(k));
            if (can_discharge) row.add_term(ppos->column(), dt / eta_d);
            model.add_cst(std::move(row) == 0.0, "batt_energy_" + suffix);
            bv.batt_e.at(i, k) = LpAtom(E);
        }
        add_power_to_bus(bus, i, static_cast<uint64_t>(b), bv.batt_p.at(i, k));
    }
    return result;
}

}  // namespace mivo
