// Converter and HVDC link steps of compile.

#include <cmath>
#include <complex>
#include <string_view>
#include <unordered_map>

#include "engine/numerical_circuit/compile_messages.h"
#include "engine/numerical_circuit/compile_steps.h"
#include "engine/numerical_circuit/voltage_control.h"
#include "utils/console.h"

namespace mivo::compile_steps {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Shared by both controls of every converter in one pass, so an angle fixed for one control stays
// fixed for the controls that follow, in grid order.
struct VscStep {
    VscData& vd;
    BusData& bd;
    Context& ctx;
    std::unordered_map<std::string_view, int64_t> bus_idtag_index_map;  // built on first use
    std::vector<bool> angle_fixed;

    VscStep(VscData& vd, BusData& bd, Context& ctx) : vd(vd), bd(bd), ctx(ctx), angle_fixed(bd.nbus, false) {
        // Slack buses count as fixed from the start, so no converter control can turn the angle of
        // a bus that was slack when the pass began.
        for (uint64_t b = 0; b < bd.nbus; ++b) angle_fixed[b] = bd.bus_types.at(b) == BusMode::Slack;
    }

    // Position of the bus with this idtag (the first bus wins); std::out_of_range for none.
    int64_t bus_of(const std::string& idtag) {
        // The idtags are read from the grid, not from the bus block, whose texts are filled only
        // with fill_names. The keys are views into the grid's own strings, so those strings must
        // stay unchanged while the map is in use.
        if (bus_idtag_index_map.empty() && bd.nbus > 0) {
            bus_idtag_index_map.reserve(bd.nbus);
            for (uint64_t b = 0; b < bd.nbus; ++b)
                bus_idtag_index_map.emplace(grid_bus_idtag(ctx.grid, b), static_cast<int64_t>(b));
        }
        return bus_idtag_index_map.at(idtag);
    }

    // The voltage angle of bus b becomes value degrees, unless fixed already.
    void angle_rule(int64_t b, double value) {
        // The first angle given to a bus stands: with 0 degrees from one control and 5 from a
        // later one, the bus stays at 0. With a stored guess the start voltages are left as they
        // are.
        if (ctx.options.use_stored_guess || angle_fixed.at(b)) return;
        // Only the angle changes and the modulus is kept: a bus at 1.02 with value 90 ends at
        // about 0 + 1.02j.
        const double vm = std::abs(bd.Vbus(b));
        const double va = value * kPi / 180.0;
        bd.Vbus(b) = std::complex<double>(vm * std::cos(va), vm * std::sin(va));
        angle_fixed[b] = true;
    }

    // Applies one control of converter k. A bus given as device is the controlled bus; without a
    // device the type picks the converter's own terminal, f for Vm_dc and t for Vm_ac and Va_ac,
    // and the remaining types point at the converter's own row. A call writes either a bus index
    // or a branch index for k, not both. For Va_ac, value is in degrees.
    void control(uint64_t k, int64_t f, int64_t t, ConverterControlType type,
                 const std::shared_ptr<PhysicalDevice>& device, arma::ivec& control_bus_idx, double value,
                 arma::ivec& control_branch_idx, const std::string& name) {
        const bool use_guess = ctx.options.use_stored_guess;
        if (device) {
            // A device that is not a bus does not stop the compile: a line goes to stderr, the
            // control falls back to the converter's own row, and no bus is touched.
            if (device->device_type != DeviceType::BusDevice) {
                write_stderr(std::string(compile_messages::kVscRemoteControl) + "\n");
                control_branch_idx[k] = static_cast<arma::sword>(k);
                return;
            }
            // The bus is matched by idtag, not by object identity, and an unknown idtag throws.
            // The index is stored before the switch, so types that set no voltage or angle record
            // their bus too.
            const int64_t b = bus_of(device->idtag);
            control_bus_idx[k] = b;
            switch (type) {
                case ConverterControlType::Vm_dc:
                case ConverterControlType::Vm_ac:
                    set_vsc_voltage_control(b, grid_bus_name(ctx.grid, b), ctx.bus_vset_set, bd, use_guess, ctx.logger,
                                            value, name, &ctx.bus_vset_holder);
                    break;
                case ConverterControlType::Va_ac:
                    // A slack bus keeps its control flags as they are.
                    if (bd.bus_types.at(b) != BusMode::Slack) {
                        bd.is_p_controlled[b] = true;
                        bd.is_q_controlled[b] = true;
                        bd.is_va_controlled[b] = true;
                    }
                    angle_rule(b, value);
                    break;
                default:
                    break;
            }
            return;
        }
        switch (type) {
            case ConverterControlType::Vm_dc:
                control_bus_idx[k] = f;
                set_vsc_voltage_control(f, grid_bus_name(ctx.grid, f), ctx.bus_vset_set, bd, use_guess, ctx.logger,
                                        value, name, &ctx.bus_vset_holder);
                break;
            case ConverterControlType::Vm_ac:
                control_bus_idx[k] = t;
                set_vsc_voltage_control(t, grid_bus_name(ctx.grid, t), ctx.bus_vset_set, bd, use_guess, ctx.logger,
                                        value, name, &ctx.bus_vset_holder);
                break;
            case ConverterControlType::Va_ac:
                control_bus_idx[k] = t;
                if (bd.bus_types.at(t) != BusMode::Slack) {
                    bd.is_q_controlled[t] = true;
                    bd.is_va_controlled[t] = true;
                }
                angle_rule(t, value);
                break;
            default:
                // The control acts on the converter itself, so its own position k is stored and no
                // bus voltage or flag changes.
                control_branch_idx[k] = static_cast<arma::sword>(k);
                break;
        }
    }
};

}  // namespace

// Fills one row per grid converter, row k for position k; skipped entries leave their row in
// place, so positions still match the grid. Terminals are resolved before the controls because
// these index the bus block with f and to. A set terminal that is not in the grid throws in
// terminal_positions, so neither is -1 there.
void compile_vscs(VscData& vd, BusData& bd, Context& ctx) {
    VscStep step(vd, bd, ctx);
    const uint64_t t = ctx.options.t_idx;
    // Marks the rows whose terminals were really set, so that build_connectivity can tell them
    // from skipped ones.
    std::vector<bool> connected(vd.nelm, false);
    for (size_t k = 0; k < ctx.grid.vscs.size(); ++k) {
        const Vsc* d = ctx.grid.vscs[k].get();
        if (!d) continue;
        if (!d->bus_from || !d->bus_to) {  // left out, as a branch without buses
            vd.active[k] = 0;
            continue;
        }
        if (ctx.options.fill_names) {
            vd.names[k] = d->name;
            vd.idtag[k] = d->idtag;
        }
        vd.mttf[k] = d->mttf;
        vd.mttr[k] = d->mttr;
        const double rate = d->rate.get(t);
        vd.active[k] = d->active.get(t) ? 1 : 0;
        vd.rates[k] = rate;
        // Both limits are factors on the rate at the same time index: a rate of 100 with a
        // contingency factor of 1.2 gives 120.
        vd.contingency_rates[k] = d->contingency_factor.get(t) * rate;
        vd.protection_rates[k] = d->protection_rating_factor.get(t) * rate;
        vd.overload_cost[k] = d->cost.get(t);

        const auto [f, to] = terminal_positions(ctx.bus_index_map, *d);
        vd.connect(k, f, to);
        connected[k] = true;
        // This bus is optional: -1 is stored when it is empty, while a bus that is set but not in
        // the grid throws.
        vd.F_dcn[k] = device_bus_position(ctx.bus_index_map, d->bus_dc_n, d->device_type, d->name,
                                         compile_messages::kConnects);
        vd.monitor_loading[k] = d->monitor_loading.get(t) ? 1 : 0;

        vd.control1[k] = d->control1.get(t);
        vd.control2[k] = d->control2.get(t);
        vd.control1_val[k] = d->control1_val.get(t);
        vd.control2_val[k] = d->control2_val.get(t);
        // Control 1 goes before control 2, which decides the outcome when both give an angle to
        // the same bus.
        step.control(k, f, to, vd.control1[k], d->control1_dev.get(t), vd.control1_bus_idx, vd.control1_val[k],
                     vd.control1_branch_idx, d->name);
        step.control(k, f, to, vd.control2[k], d->control2_dev.get(t), vd.control2_bus_idx, vd.control2_val[k],
                     vd.control2_branch_idx, d->name);

        vd.Kdp[k] = d->kdp;
        vd.alpha1[k] = d->alpha1;
        vd.alpha2[k] = d->alpha2;
        vd.alpha3[k] = d->alpha3;
        vd.control1_val_min[k] = d->control1_val_min;
        vd.control1_val_max[k] = d->control1_val_max;
        vd.control1_val_droop[k] = d->control1_val_droop.get(t);
        vd.control1_droop_val[k] = d->control1_droop_val.get(t);
        vd.control1_droop_val_min[k] = d->control1_droop_val_min;
        vd.control1_droop_val_max[k] = d->control1_droop_val_max;
        vd.control2_val_min[k] = d->control2_val_min;
        vd.control2_val_max[k] = d->control2_val_max;
        vd.control2_val_droop[k] = d->control2_val_droop.get(t);
        vd.control2_droop_val[k] = d->control2_droop_val.get(t);
        vd.control2_droop_val_min[k] = d->control2_droop_val_min;
        vd.control2_droop_val_max[k] = d->control2_droop_val_max;
        vd.min_ac_voltage[k] = d->min_ac_voltage;
        vd.ysvs[k] = d->ysvs;
    }
    vd.build_connectivity(connected);
}

// Fills row i from the link at position i, claims the voltage set points of its two buses, and
// derives reactive limits from the firing angles and Pset. It shares bus_vset_set and
// bus_vset_holder with the other device steps, so the order of the steps matters.
void compile_hvdc_lines(HvdcData& hd, BusData& bd, Context& ctx) {
    // The double nearest to cos(pi / 3).
    constexpr double C = 0.5000000000000001;
    const uint64_t t = ctx.options.t_idx;
    std::vector<bool> connected(hd.nelm, false);
    for (size_t i = 0; i < ctx.grid.hvdc_lines.size(); ++i) {
        const HvdcLine* d = ctx.grid.hvdc_lines[i].get();
        if (!d) continue;
        if (!d->bus_from || !d->bus_to) {  // left out, as a branch without buses
            hd.active[i] = 0;
            continue;
        }
        const auto [f, to] = terminal_positions(ctx.bus_index_map, *d);
        hd.connect(i, f, to);
        connected[i] = true;

        const double rate = d->rate.get(t);
        hd.dispatchable[i] = d->dispatchable ? 1 : 0;
        if (ctx.options.fill_names) {
            hd.names[i] = d->name;
            hd.idtag[i] = d->idtag;
        }
        hd.active[i] = d->active.get(t) ? 1 : 0;
        hd.rates[i] = rate;
        hd.contingency_rates[i] = d->contingency_factor.get(t) * rate;
        hd.protection_rates[i] = rate * d->protection_rating_factor.get(t);
        hd.angle_droop[i] = d->angle_droop.get(t);
        hd.control_mode[i] = d->control_mode;
        hd.Pset[i] = d->Pset.get(t);
        hd.r[i] = d->r;
        hd.Vset_f[i] = d->Vset_f.get(t);
        hd.Vset_t[i] = d->Vset_t.get(t);

        // Only a link in service acts on its buses; the row of a link switched off is still filled
        // and connected.
        if (hd.active[i] == 1) {
            set_bus_voltage_control(f, kNoBus, true, d->bus_from->name, ctx.bus_vset_set, bd, hd.Vset_f[i],
                                    ctx.options.use_stored_guess, ctx.logger, d->name, &ctx.bus_vset_holder);
            set_bus_voltage_control(to, kNoBus, true, d->bus_to->name, ctx.bus_vset_set, bd, hd.Vset_t[i],
                                    ctx.options.use_stored_guess, ctx.logger, d->name, &ctx.bus_vset_holder);
        }

        hd.Vnf[i] = d->bus_from->Vnom;
        hd.Vnt[i] = d->bus_to->Vnom;
        const double P = hd.Pset[i];
        // The angles are in radians and the limit is proportional to P: 0.2618 (15 degrees) with P
        // = 100 gives about 26.8, and P = 0 gives 0.
        hd.Qmin_f[i] = std::tan(d->min_firing_angle_f) * P;
        // The cosine of the angle is averaged with C before going back to an angle: for 0.2618,
        // (0.9659 + 0.5) / 2 = 0.733, whose acos has a tangent of about 0.928, so P = 100 gives
        // about 92.8. The average lies between -0.25 and 0.75, inside the domain of acos.
        hd.Qmax_f[i] = std::tan(std::acos((std::cos(d->max_firing_angle_f) + C) * 0.5)) * P;
        hd.Qmin_t[i] = std::tan(d->min_firing_angle_t) * P;
        hd.Qmax_t[i] = std::tan(std::acos((std::cos(d->max_firing_angle_t) + C) * 0.5)) * P;
    }
    hd.build_connectivity(connected);
}

}  // namespace mivo::compile_steps
