// Injection steps of compile: load-like devices, shunts, generators and
// batteries. A device given in kW (use_kw) is converted to MW before any of
// its values is written or summed into the bus columns; its cost
// coefficients per kW become per MW.

#include <complex>
#include <numbers>

#include "engine/numerical_circuit/compile_steps.h"
#include "engine/numerical_circuit/voltage_control.h"

namespace mivo::compile_steps {

namespace {

using cx = std::complex<double>;

// Writes the devices that inject at a bus into their blocks and, in the same pass, adds their
// effect to the columns of that bus. Fixed reactive power, current and susceptance go to the fixed
// sums, while units that hold a voltage add a weight to the shared sum by which reactive power is
// later divided. Voltage set points pass through set_bus_voltage_control and the flags in the
// context, so the first device registered at a bus wins and the order of calls decides which one
// that is. Rows follow list positions, and null devices keep an empty row.
constexpr double kKw = 1e-3;  // kW -> MW
constexpr double kNoShuntLimit = 9999.0;  // MVAr, a controllable shunt's limit when it has none

// Factor for powers and power-like values: 500 kW * 1e-3 = 0.5 MW.
double power_scale(const InjectionParent& d) { return d.use_kw ? kKw : 1.0; }
// The inverse of the power factor, so the cost itself does not change: 0.05 per kW becomes 50 per
// MW.
double linear_cost_scale(const InjectionParent& d) { return d.use_kw ? 1e3 : 1.0; }
// The power enters squared, so the factor is squared too. With 1e-6 per kW squared, 2000 kW cost
// 4; the converted coefficient is 1, and 2 MW squared again give 4.
double quadratic_cost_scale(const InjectionParent& d) { return d.use_kw ? 1e6 : 1.0; }

// Bus j of a voltage control as the registration takes it.
uint64_t regulated(int64_t c) { return c < 0 ? kNoBus : static_cast<uint64_t>(c); }

// The slack bus b of an external grid in VD mode holds the grid's voltage at
// the time index: its magnitude is registered as any set point (the first
// one at a bus stands, a different later one is logged), and when it stands
// the bus takes the grid's angle too.
void hold_slack_voltage(uint64_t b, const ExternalGrid& ext, BusData& bd, Context& ctx) {
    const uint64_t t = ctx.options.t_idx;
    // Taken before the call, because afterwards a set point of this grid looks the same as one
    // that was there already.
    const bool held_before = ctx.bus_vset_set.at(b);
    set_bus_voltage_control(b, kNoBus, false, ext.bus->name, ctx.bus_vset_set, bd, ext.Vm.get(t),
                            ctx.options.use_stored_guess, ctx.logger, ext.name, &ctx.bus_vset_holder);
    // True only when this very call registered the set point, so a grid that came second cannot
    // turn the angle of the first.
    if (!held_before && ctx.bus_vset_set[b]) {
        // Va is in degrees, so 30 becomes about 0.5236 rad. The magnitude is whatever the bus
        // holds after the registration.
        bd.Vbus(b) = std::polar(std::abs(bd.Vbus(b)), ext.Va.get(t) * std::numbers::pi / 180.0);
        // Tells start_slack_angles to leave this angle alone.
        ctx.bus_angle_held.at(b) = true;
    }
}

}  // namespace

// ------------------------------------------------------------------ loads

void compile_loads(LoadData& ld, BusData& bd, Context& ctx) {
    const MultiCircuit& grid = ctx.grid;
    const uint64_t t = ctx.options.t_idx;
    // One counter runs through all four lists, so static generators follow the loads, then come
    // external grids and current injections. With 5 loads, the first static generator is row 5.
    uint64_t r = 0;

    for (const auto& load : grid.loads) {
        const uint64_t row = r++;
        const int64_t b = load ? injection_position(ctx.bus_index_map, *load, t) : -1;
        if (b < 0) {
            ld.bus_idx[row] = -1;  // a row without a bus: inactive, at no bus
            continue;
        }
        const double s = power_scale(*load);
        if (ctx.options.fill_names) {
            ld.names[row] = load->name;
            ld.idtag[row] = load->idtag;
        }
        ld.bus_idx[row] = b;
        ld.mttf[row] = load->mttf;
        ld.mttr[row] = load->mttr;
        ld.S[row] += s * cx(load->P.get(t), load->Q.get(t));
        ld.I[row] += s * cx(load->Ir.get(t), load->Ii.get(t));
        ld.Y[row] += s * cx(load->G.get(t), load->B.get(t));
        ld.active[row] = load->active.get(t) ? 1 : 0;
        ld.cost[row] = load->cost.get(t) * linear_cost_scale(*load);
        if (ctx.options.fill_three_phase) ld.fill_three_phase_row(row, *load, t, s);
        // An inactive load keeps its values in the row but must not weigh on the bus.
        if (ld.active[row] == 1 && b >= 0) {
            // Loads draw from the bus, so their imaginary parts are subtracted from the injection
            // sums: a Q of 20 lowers q_fixed by 20. The generating devices further down add
            // theirs.
            bd.q_fixed(b) -= ld.S[row].imag();
            bd.ii_fixed(b) -= ld.I[row].imag();
            bd.b_fixed(b) -= ld.Y[row].imag();
        }
    }

    for (const auto& gen : grid.static_generators) {
        const uint64_t row = r++;
        const int64_t b = gen ? injection_position(ctx.bus_index_map, *gen, t) : -1;
        if (b < 0) {
            ld.bus_idx[row] = -1;
            continue;
        }
        ld.bus_idx[row] = b;
        if (ctx.options.fill_names) {
            ld.names[row] = gen->name;
            ld.idtag[row] = gen->idtag;
        }
        ld.S[row] += power_scale(*gen) * cx(gen->P.get(t), gen->Q.get(t));
        ld.active[row] = gen->active.get(t) ? 1 : 0;
        ld.cost[row] = gen->cost.get(t) * linear_cost_scale(*gen);
        // Takes only the row number, so the power of the row is written first.
        if (ctx.options.fill_three_phase) ld.fill_balanced_three_phase_row(row);
        if (ld.active[row] == 1 && b >= 0) bd.q_fixed(b) += ld.S[row].imag();
    }

    for (const auto& ext : grid.external_grids) {
        const uint64_t row = r++;
        const int64_t b = ext ? injection_position(ctx.bus_index_map, *ext, t) : -1;
        if (b < 0) {
            ld.bus_idx[row] = -1;
            continue;
        }
        ld.bus_idx[row] = b;
        if (ctx.options.fill_names) {
            ld.names[row] = ext->name;
            ld.idtag[row] = ext->idtag;
        }
        switch (ext->mode) {
            case ExternalGridMode::VD:
                // The bus becomes slack before its voltage is registered, so that the voltage is
                // applied to a bus already in its final role.
                bd.set_bus_as_slack(static_cast<uint64_t>(b));
                hold_slack_voltage(static_cast<uint64_t>(b), *ext, bd, ctx);
                ld.slack_source[row] = 1;
                break;
            case ExternalGridMode::PV:
                // Holds the magnitude at its own bus: there is no remote bus and the remote flag
                // is off. The angle stays free, unlike in VD mode.
                set_bus_voltage_control(static_cast<uint64_t>(b), kNoBus, false, ext->bus->name, ctx.bus_vset_set, bd,
                                        ext->Vm.get(t), ctx.options.use_stored_guess, ctx.logger, ext->name,
                                        &ctx.bus_vset_holder);
                break;
            // Other modes hold no voltage and act purely through the P and Q written below.
            default:
                break;
        }
        ld.S[row] += power_scale(*ext) * cx(ext->P.get(t), ext->Q.get(t));
        ld.active[row] = ext->active.get(t) ? 1 : 0;
        if (ctx.options.fill_three_phase) ld.fill_balanced_three_phase_row(row);
        if (ld.active[row] == 1 && b >= 0) {
            bd.q_fixed(b) += ld.S[row].imag();
            bd.ii_fixed(b) += ld.I[row].imag();
            bd.b_fixed(b) += ld.Y[row].imag();
        }
    }

    for (const auto& inj : grid.current_injections) {
        const uint64_t row = r++;
        if (!inj) {
            ld.bus_idx[row] = -1;
            continue;
        }
        // Unlike in the loops above, a present device without a usable bus still gets its row
        // filled here. The sum at the end therefore has to test b before using it as an index.
        const int64_t b = injection_position(ctx.bus_index_map, *inj, t);
        ld.bus_idx[row] = b;
        if (ctx.options.fill_names) {
            ld.names[row] = inj->name;
            ld.idtag[row] = inj->idtag;
        }
        ld.mttf[row] = inj->mttf;
        ld.mttr[row] = inj->mttr;
        ld.I[row] += power_scale(*inj) * cx(inj->Ir.get(t), inj->Ii.get(t));
        ld.active[row] = inj->active.get(t) ? 1 : 0;
        ld.cost[row] = inj->cost.get(t) * linear_cost_scale(*inj);
        if (ctx.options.fill_three_phase) ld.fill_balanced_three_phase_row(row);
        if (b >= 0 && ld.active[row] == 1) bd.ii_fixed(b) += ld.I[row].imag();
    }
}

// ------------------------------------------------------------------ shunts

void compile_shunts(ShuntData& sd, BusData& bd, Context& ctx) {
    const MultiCircuit& grid = ctx.grid;
    const uint64_t t = ctx.options.t_idx;
    // Fixed shunts take the first rows and controllable ones follow; the counter is not reset
    // between the two loops.
    uint64_t r = 0;

    // Columns common to both kinds.
    auto write_common = [&](uint64_t row, const ShuntParent& d, int64_t b) {
        const double s = power_scale(d);
        if (ctx.options.fill_names) {
            sd.names[row] = d.name;
            sd.idtag[row] = d.idtag;
        }
        sd.bus_idx[row] = b;
        sd.mttf[row] = d.mttf;
        sd.mttr[row] = d.mttr;
        sd.active[row] = d.active.get(t) ? 1 : 0;
        sd.Y[row] = s * cx(d.G.get(t), d.B.get(t));
        sd.cost[row] = d.cost.get(t) * linear_cost_scale(d);
        if (ctx.options.fill_three_phase) sd.fill_three_phase_row(row, d, t, s);
    };

    for (const auto& shunt : grid.shunts) {
        const uint64_t row = r++;
        const int64_t b = shunt ? injection_position(ctx.bus_index_map, *shunt, t) : -1;
        if (b < 0) {
            sd.bus_idx[row] = -1;  // a row without a bus: inactive, at no bus
            continue;
        }
        write_common(row, *shunt, b);
        // Uses the value from the row, which write_common has already converted to MVAr.
        if (sd.active[row] == 1 && b >= 0) bd.b_fixed(b) += sd.Y[row].imag();
    }

    for (const auto& shunt : grid.controllable_shunts) {
        const uint64_t row = r++;
        const int64_t b = shunt ? injection_position(ctx.bus_index_map, *shunt, t) : -1;
        if (b < 0) {
            sd.bus_idx[row] = -1;
            sd.controllable_bus_idx[row] = -1;
            continue;
        }
        const double s = power_scale(*shunt);
        // Must precede the control logic, which reads the active flag and Y back from the row.
        write_common(row, *shunt, b);
        const bool continuous = shunt->control_mode == ShuntControlMode::Continuous;
        sd.controllable[row] = continuous ? 1 : 0;
        sd.control_mode[row] = shunt->control_mode;
        sd.step[row] = shunt->step.get(t);
        sd.g_steps[row] = shunt->g_steps;
        sd.b_steps[row] = shunt->b_steps;
        // The steps were copied as given, so the factor is applied to the row's values one by one;
        // the device's own steps are left for the limits below, which apply s themselves.
        for (double& v : sd.g_steps[row]) v *= s;
        for (double& v : sd.b_steps[row]) v *= s;
        sd.Vmin[row] = shunt->Vmin;
        sd.Vmax[row] = shunt->Vmax;
        sd.vset[row] = shunt->Vset.get(t);
        // The "no limit" fill-ins are MVAr already: only given values are scaled from kW.
        const std::vector<double>& steps = shunt->b_steps;
        // A zero bmin or bmax counts as not given, and then the first or last step is the limit.
        // In kW, a bmin of -20000 gives -20; with bmin = 0 and steps from -5000 it gives -5; with
        // no steps at all it is -9999.
        sd.qmin[row] = shunt->bmin != 0.0 ? s * shunt->bmin : (steps.empty() ? -kNoShuntLimit : s * steps.front());
        sd.qmax[row] = shunt->bmax != 0.0 ? s * shunt->bmax : (steps.empty() ? kNoShuntLimit : s * steps.back());

        const bool active = sd.active[row] == 1;
        bool add_to_bus = active && b >= 0;
        if (continuous && active) {
            if (b < 0) continue;
            const auto control_bus = shunt->control_bus.get(t);
            const int64_t c = control_bus ? position(ctx.bus_index_map, control_bus) : -1;
            // Remote control needs both a control bus and the option; otherwise the shunt
            // regulates its own bus.
            const bool remote = control_bus ? ctx.options.control_remote_voltage : false;
            sd.controllable_bus_idx[row] = c;
            // The name is for the messages of the registration: that of the control bus when it is
            // really used and known, else that of the shunt's own bus.
            const std::string& regulated_name = remote && c >= 0 ? control_bus->name : shunt->bus->name;
            if (!set_bus_voltage_control(static_cast<uint64_t>(b), regulated(c), remote, regulated_name,
                                         ctx.bus_vset_set, bd, shunt->Vset.get(t), ctx.options.use_stored_guess,
                                         ctx.logger, shunt->name, &ctx.bus_vset_holder)) {
                // It cannot hold a slack bus: a locked shunt.
                sd.controllable[row] = 0;
                sd.control_mode[row] = ShuntControlMode::Locked;
                sd.controllable_bus_idx[row] = -1;
            }
            add_to_bus = true;
        }
        if (add_to_bus) {
            const double w = sd.Y[row].imag();
            // Tests the row and not the device's mode, because a refused control has just cleared
            // the flag; such a shunt then counts as fixed susceptance.
            if (sd.controllable[row] == 1) {
                // The susceptance serves as the weight of the shunt in the sharing: two of 10 and
                // 30 at one bus make a total of 40, of which they hold a quarter and three
                // quarters.
                bd.q_shared_total(b) += w;
                sd.q_share[row] = w;
            } else {
                bd.b_fixed(b) += w;
            }
        }
    }
}

// ------------------------------------------------------ generators, batteries

namespace {

// Generator columns of row r of a generator or battery block; `kind` names
// the device in errors (a battery's own kind is not its Generator part's).
void compile_generator_row(uint64_t r, const Generator& g, DeviceType kind, GeneratorData& gd, BusData& bd,
                           Context& ctx) {
    const uint64_t t = ctx.options.t_idx;
    const int64_t b = injection_position(ctx.bus_index_map, g, kind, t);
    if (b < 0) {  // a row without a bus: inactive, at no bus
        gd.bus_idx[r] = -1;
        gd.controllable_bus_idx[r] = -1;
        return;
    }
    const double s = power_scale(g);
    const bool voltage_mode = g.control_mode == GeneratorControlMode::V;
    // Kept in the unit of the device, because the reactive power curve below expects that unit;
    // gd.p holds the converted value.
    const double P = g.P.get(t);

    if (ctx.options.fill_names) {
        gd.names[r] = g.name;
        gd.idtag[r] = g.idtag;
    }
    gd.bus_idx[r] = b;
    gd.mttf[r] = g.mttf;
    gd.mttr[r] = g.mttr;
    // Provisional: the registration below may take the control away again.
    gd.controllable[r] = voltage_mode ? 1 : 0;
    gd.control_mode[r] = g.control_mode;
    gd.installed_p[r] = s * g.Snom;
    gd.snom[r] = s * g.Snom;
    gd.k_droop[r] = g.k_droop;
    gd.dead_band[r] = g.dead_band;
    // Stays -1 unless an active unit in voltage mode names a control bus that is in the grid.
    gd.controllable_bus_idx[r] = -1;
    gd.r0[r] = g.R0;
    gd.r1[r] = g.R1;
    gd.r2[r] = g.R2;
    gd.x0[r] = g.X0;
    gd.x1[r] = g.X1;
    gd.x2[r] = g.X2;
    gd.startup_cost[r] = g.startup_cost;
    gd.shutdown_cost[r] = g.shutdown_cost;
    gd.availability[r] = 1.0;
    gd.ramp_up[r] = s * g.ramp_up;
    gd.ramp_down[r] = s * g.ramp_down;
    gd.min_time_up[r] = g.min_time_up;
    gd.min_time_down[r] = g.min_time_down;
    gd.dispatchable[r] = g.enabled_dispatch.get(t) ? 1 : 0;
    gd.must_run[r] = g.must_run.get(t) ? 1 : 0;
    gd.pmax[r] = s * g.Pmax.get(t);
    gd.pmin[r] = s * g.Pmin.get(t);
    gd.p[r] = s * P;
    gd.active[r] = g.active.get(t) ? 1 : 0;
    // A droop unit starts at zero, as its reactive power follows from the voltage and not from the
    // profile.
    gd.q[r] = g.control_mode == GeneratorControlMode::QVDroop ? 0.0 : s * g.Q.get(t);
    gd.v[r] = g.Vset.get(t);
    // The constant term does not depend on power, so it needs no unit conversion, unlike the two
    // coefficients after it.
    gd.cost_0[r] = g.Cost0.get(t);
    gd.cost_1[r] = g.cost.get(t) * linear_cost_scale(g);
    gd.cost_2[r] = g.Cost2.get(t) * quadratic_cost_scale(g);
    gd.shift_key[r] = g.shift_key.get(t);
    gd.enabled[r] = g.internal_flag ? 1 : 0;
    gd.capex[r] = g.capex;

    const bool active = gd.active[r] == 1;
    if (b >= 0) {
        // Installed power counts inactive units too, whereas the SRAP sum takes only active,
        // enabled units with positive output.
        bd.installed_power(b) += gd.snom[r];
        if (active && g.srap_enabled.get(t) && P > 0.0) bd.srap_available_power(b) += gd.p[r];
    }

    if (active && voltage_mode) {
        const auto control_bus = g.control_bus.get(t);
        const int64_t c = control_bus ? position(ctx.bus_index_map, control_bus) : -1;
        // The same rule as for shunts: without a control bus, or with the option off, the unit
        // regulates the bus it is connected to.
        const bool remote = control_bus ? ctx.options.control_remote_voltage : false;
        gd.controllable_bus_idx[r] = c;
        const std::string& regulated_name = remote && c >= 0 ? control_bus->name : g.bus->name;
        if (!set_bus_voltage_control(static_cast<uint64_t>(b), regulated(c), remote, regulated_name,
                                     ctx.bus_vset_set, bd, g.Vset.get(t), ctx.options.use_stored_guess, ctx.logger,
                                     g.name, &ctx.bus_vset_holder)) {
            // It cannot hold a slack bus: a unit at its specified reactive power.
            gd.controllable[r] = 0;
            // The row now differs from the device, whose own mode is still V. Code below must
            // therefore ask the row whether the unit is controllable.
            gd.control_mode[r] = GeneratorControlMode::Q;
            gd.controllable_bus_idx[r] = -1;
        }
    }

    if (g.use_reactive_power_curve) {
        // The curve is read at the unconverted P and its result is scaled afterwards. For a unit
        // at 500 kW with limits of -300 and 300, the row gets -0.3 and 0.3.
        const auto [qmin, qmax] = g.q_curve.get_q_limits(P);
        gd.qmin[r] = s * qmin;
        gd.qmax[r] = s * qmax;
    } else {
        gd.qmin[r] = s * g.qmin_set.get(t);
        gd.qmax[r] = s * g.qmax_set.get(t);
    }

    // Sorts the unit into one of four cases, each decided on the final flags: off, sharing, droop,
    // or fixed reactive power.
    if (!active) {
        gd.q_share[r] = 0.0;
    } else if (gd.controllable[r] == 1) {
        // The tiny offset keeps the total from being zero when the units at a bus produce nothing:
        // two units at p = 0 each weigh 1e-14 of 2e-14 and so share equally. The same sum goes
        // into the total to keep shares and total consistent.
        gd.q_share[r] = gd.p[r] + 1e-14;
        bd.q_shared_total(b) += gd.p[r] + 1e-14;
    } else if (g.control_mode == GeneratorControlMode::QVDroop) {
        // A droop unit takes no part in the sharing and adds nothing to the fixed sum either.
        gd.q_share[r] = 0.0;
    } else {
        // Also reached by a voltage-mode unit that was refused control at a slack bus, which then
        // counts with its specified Q.
        bd.q_fixed(b) += gd.q[r];
    }
}

}  // namespace

// Fills the generator rows and returns the map from generator to row that the fluid stage needs.
GeneratorIndexMap compile_generators(GeneratorData& gd, BusData& bd, Context& ctx) {
    GeneratorIndexMap generator_index_map;
    generator_index_map.reserve(ctx.grid.generators.size());
    for (size_t r = 0; r < ctx.grid.generators.size(); ++r) {
        const Generator* g = ctx.grid.generators[r].get();
        if (!g) {
            gd.bus_idx[r] = gd.controllable_bus_idx[r] = -1;
            continue;
        }
        // Registered before the row is compiled, so a generator without a bus can still be found
        // by the fluid devices that refer to it.
        generator_index_map.emplace(g, static_cast<int64_t>(r));
        compile_generator_row(r, *g, g->device_type, gd, bd, ctx);
    }
    return generator_index_map;
}

void compile_batteries(BatteryData& bat, BusData& bd, Context& ctx) {
    for (size_t r = 0; r < ctx.grid.batteries.size(); ++r) {
        const Battery* d = ctx.grid.batteries[r].get();
        if (!d) {
            bat.bus_idx[r] = bat.controllable_bus_idx[r] = -1;
            continue;
        }
        // A battery is compiled as a generator first, into the generator part of its block, and so
        // adds to the same bus sums and competes for the same voltage set points.
        compile_generator_row(r, *d, d->device_type, bat, bd, ctx);
        bat.enom[r] = d->Enom;
        // State-of-charge limits are fractions of the capacity: a min_soc of 0.2 with an Enom of
        // 100 gives an e_min of 20. These columns are written even when the battery has no bus.
        bat.e_min[r] = d->min_soc * d->Enom;
        bat.e_max[r] = d->max_soc * d->Enom;
        bat.min_soc[r] = d->min_soc;
        bat.max_soc[r] = d->max_soc;
        bat.soc_0[r] = d->soc_0;
        bat.discharge_efficiency[r] = d->discharge_efficiency;
        bat.charge_efficiency[r] = d->charge_efficiency;
        // The plain mean of both directions: 0.90 and 0.95 give 0.925.
        bat.efficiency[r] = (d->charge_efficiency + d->discharge_efficiency) * 0.5;
    }
}

}  // namespace mivo::compile_steps
