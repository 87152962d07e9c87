#include "engine/simulations/power_flow/device_powers.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/simulations/power_flow/pf_controls.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "utils/index_errors.h"

namespace mivo {

namespace {

using cx = std::complex<double>;

void same_length(arma::uword a, arma::uword b, const char* what) {
    if (a != b) throw std::logic_error(std::string(what) + ": incompatible matrix dimensions");
}

// The bus of device k, which must lie inside the circuit.
arma::uword bus_of(const arma::ivec& bus, arma::uword k, arma::uword nbus) {
    const arma::sword b = bus(k);
    if (b < 0 || static_cast<arma::uword>(b) >= nbus) throw_index_error();
    return static_cast<arma::uword>(b);
}

// The active power entering each HVDC link at its two ends (MW), added to
// what the devices of those buses give.
void add_link_powers(const HvdcData& hvdc, const NumericPowerFlowResults& results, arma::vec& P_dev) {
    same_length(results.Sf_hvdc.n_elem, hvdc.nelm, "addition");
    same_length(results.St_hvdc.n_elem, hvdc.nelm, "addition");
    const auto add = [&P_dev](arma::sword b, double p) {
        if (b < 0) return;  // an end without a bus carries nothing
        if (static_cast<arma::uword>(b) >= P_dev.n_elem) throw_index_error();
        P_dev[static_cast<arma::uword>(b)] += p;
    };
    for (arma::uword k = 0; k < hvdc.nelm; ++k) {
        add(hvdc.F(k), results.Sf_hvdc[k].real());
        add(hvdc.T(k), results.St_hvdc[k].real());
    }
}

// How the active units of one bus split a total among them: by one
// fraction λ of their summed range [lo, hi] when that range is finite and not
// empty; otherwise in equal parts, of what exceeds their lower limits when
// those are finite, else of the whole total (units without a usable range,
// such as limits of ±inf, give equal shares).
struct BusShare {
    bool by_range = false;
    bool from_lo = false;  // the equal parts are added to each unit's lower limit
    bool bounded = false;  // the summed range is finite
    double value = 0.0;    // λ, or the equal part

    // λ from the range; false (nothing set but `bounded`) when it is unusable.
    bool set_by_range(double total, double lo_sum, double hi_sum) {
        const double range = hi_sum - lo_sum;
        bounded = std::isfinite(range);
        by_range = bounded && range > 1e-12;
        if (by_range) value = (total - lo_sum) / range;
        return by_range;
    }
    // Equal parts among n units whose lower limits sum to lo_sum.
    void set_equal_parts(double total, double lo_sum, double n) {
        by_range = false;
        from_lo = std::isfinite(lo_sum);
        value = n > 0.0 ? (total - (from_lo ? lo_sum : 0.0)) / n : 0.0;
    }
    void set(double total, double lo_sum, double hi_sum, double n) {
        if (!set_by_range(total, lo_sum, hi_sum)) set_equal_parts(total, lo_sum, n);
    }
    double of(double lo, double hi) const {
        return by_range ? lo + (hi - lo) * value : (from_lo ? lo : 0.0) + value;
    }
};

// Range sums of the active devices at masked buses.
void add_ranges(const arma::ivec& bus, const arma::vec& lo, const arma::vec& hi, const arma::Col<int>& active,
                const arma::Col<int>& mask, arma::vec& lo_sum, arma::vec& hi_sum, std::vector<arma::uword>& count) {
    for (arma::uword n = 0; n < bus.n_elem; ++n) {
        if (active(n) == 0) continue;
        const arma::uword b = bus_of(bus, n, mask.n_elem);
        if (mask(b) == 0) continue;
        lo_sum[b] += lo(n);
        hi_sum[b] += hi(n);
        ++count[b];
    }
}

// At a masked bus the device's share of the bus; elsewhere its value.
arma::vec share(const arma::ivec& bus, const arma::vec& lo, const arma::vec& hi, const arma::Col<int>& active,
                const arma::vec& value, const arma::Col<int>& mask, const std::vector<BusShare>& shares) {
    arma::vec out(bus.n_elem, arma::fill::zeros);
    for (arma::uword n = 0; n < bus.n_elem; ++n) {
        if (active(n) == 0) continue;
        const arma::uword b = bus_of(bus, n, mask.n_elem);
        out[n] = mask(b) != 0 ? shares[b].of(lo(n), hi(n)) : value(n);
    }
    return out;
}

// Output of a droop generator at voltage module vm: k·(dV ∓ band)·qmax
// beyond the dead band of its set point, limited to [qmin, qmax]; 0 within.
double droop_q(const GeneratorData& d, arma::uword n, double vm) {
    const double dV = d.v(n) - vm;
    const double db = d.dead_band(n);
    if (!(std::abs(dV) > db)) return 0.0;
    double z = 0.0;
    if (dV > db) {
        z = d.k_droop(n) * (dV - db) * d.qmax(n);
    } else if (dV < -db) {
        z = d.k_droop(n) * (dV + db) * d.qmax(n);
    }
    return std::max(d.qmin(n), std::min(d.qmax(n), z));
}

// Per bus: the reactive range of the voltage-controlling devices (droop
// generators count; batteries only in V mode), the number of them in V mode
// and the lower limits of those, the fixed reactive power of the others and
// the droop generators' output at the solved modules Vm.
struct ReactiveRanges {
    arma::vec qmin, qmax, n_v, qmin_v, q_fix, q_droop;
    explicit ReactiveRanges(arma::uword nbus)
        : qmin(nbus, arma::fill::zeros),
          qmax(nbus, arma::fill::zeros),
          n_v(nbus, arma::fill::zeros),
          qmin_v(nbus, arma::fill::zeros),
          q_fix(nbus, arma::fill::zeros),
          q_droop(nbus, arma::fill::zeros) {}

    void add(const GeneratorData& d, bool droop_controls, const arma::vec& Vm) {
        for (arma::uword n = 0; n < d.bus_idx.n_elem; ++n) {
            if (d.active(n) == 0) continue;
            const arma::uword b = bus_of(d.bus_idx, n, q_fix.n_elem);
            const GeneratorControlMode mode = d.control_mode.at(n);
            if (mode == GeneratorControlMode::V || (droop_controls && mode == GeneratorControlMode::QVDroop)) {
                qmin[b] += d.qmin(n);
                qmax[b] += d.qmax(n);
                if (mode == GeneratorControlMode::V) {
                    n_v[b] += 1.0;
                    qmin_v[b] += d.qmin(n);
                } else {
                    q_droop[b] += droop_q(d, n, Vm[b]);
                }
            } else {
                q_fix[b] += d.q(n);
            }
        }
    }
};

// First reactive power of each device: V mode takes its share of the bus,
// limited to [qmin, qmax] when `clip` and the bus range is finite; droop
// generators follow their droop line, the others keep q.
arma::vec first_reactive_power(const GeneratorData& d, bool with_droop, const std::vector<BusShare>& shares,
                               bool clip, const arma::vec& Vm) {
    arma::vec out(d.bus_idx.n_elem, arma::fill::zeros);
    for (arma::uword n = 0; n < d.bus_idx.n_elem; ++n) {
        if (d.active(n) == 0) continue;
        const arma::uword b = bus_of(d.bus_idx, n, Vm.n_elem);
        const GeneratorControlMode mode = d.control_mode.at(n);
        if (mode == GeneratorControlMode::V) {
            const double q = shares[b].of(d.qmin(n), d.qmax(n));
            out[n] = clip && shares[b].bounded ? std::max(d.qmin(n), std::min(d.qmax(n), q)) : q;
        } else if (with_droop && mode == GeneratorControlMode::QVDroop) {
            out[n] = droop_q(d, n, Vm[b]);
        } else {
            out[n] = d.q(n);
        }
    }
    return out;
}

// With the distributed slack, what a bus gives beyond its units' set points
// (a bus marked slack: beyond 0) is their share of the slack: it is split
// among its active generators and batteries in proportion to their usable
// nominal power (in equal parts when none has one), as the flow distributed
// it.
void add_distributed_shares(const NumericalCircuit& nc, const arma::vec& given, const arma::Col<int>& slack,
                            arma::vec& gen_p, arma::vec& bat_p) {
    const arma::uword nbus = given.n_elem;
    arma::vec left = given;
    arma::vec weight(nbus, arma::fill::zeros);
    arma::vec count(nbus, arma::fill::zeros);
    auto gather = [&](const GeneratorData& d) {
        for (arma::uword k = 0; k < d.bus_idx.n_elem; ++k) {
            if (d.active(k) == 0) continue;
            const arma::uword b = bus_of(d.bus_idx, k, nbus);
            if (slack(b) == 0) left[b] -= d.p(k);
            if (usable_slack_weight(d.snom(k))) weight[b] += d.snom(k);
            count[b] += 1.0;
        }
    };
    gather(nc.generator_data);
    gather(nc.battery_data);
    auto spread = [&](const GeneratorData& d, arma::vec& p) {
        for (arma::uword k = 0; k < d.bus_idx.n_elem; ++k) {
            if (d.active(k) == 0) continue;
            const arma::uword b = bus_of(d.bus_idx, k, nbus);
            const bool by_weight = weight[b] > 0.0;
            const double w = by_weight ? (usable_slack_weight(d.snom(k)) ? d.snom(k) : 0.0) : 1.0;
            const double part = left[b] * w / (by_weight ? weight[b] : count[b]);
            p[k] = (slack(b) != 0 ? 0.0 : d.p(k)) + part;
        }
    };
    spread(nc.generator_data, gen_p);
    spread(nc.battery_data, bat_p);
}

}  // namespace

std::pair<arma::vec, arma::vec> aggregate_bus_controls(const arma::vec& target, const arma::vec& demand,
                                                       const arma::Col<int>& mask, const arma::ivec& gen_bus,
                                                       const arma::vec& gen_lo, const arma::vec& gen_hi,
                                                       const arma::Col<int>& gen_active, const arma::vec& gen_value,
                                                       const arma::ivec& bat_bus, const arma::vec& bat_lo,
                                                       const arma::vec& bat_hi, const arma::Col<int>& bat_active,
                                                       const arma::vec& bat_value) {
    const arma::uword nbus = target.n_elem;
    same_length(demand.n_elem, nbus, "subtraction");
    same_length(mask.n_elem, nbus, "subtraction");
    arma::vec lo_sum(nbus, arma::fill::zeros);
    arma::vec hi_sum(nbus, arma::fill::zeros);
    std::vector<arma::uword> count(nbus, 0);
    add_ranges(gen_bus, gen_lo, gen_hi, gen_active, mask, lo_sum, hi_sum, count);
    add_ranges(bat_bus, bat_lo, bat_hi, bat_active, mask, lo_sum, hi_sum, count);
    std::vector<BusShare> shares(nbus);
    for (arma::uword b = 0; b < nbus; ++b)
        if (mask(b) != 0 && count[b] > 0)
            shares[b].set(target[b] - demand[b], lo_sum[b], hi_sum[b], static_cast<double>(count[b]));
    return {share(gen_bus, gen_lo, gen_hi, gen_active, gen_value, mask, shares),
            share(bat_bus, bat_lo, bat_hi, bat_active, bat_value, mask, shares)};
}

void compute_device_powers(const NumericalCircuit& nc, const arma::vec& Qcalc, NumericPowerFlowResults& results,
                           bool q_limits_enforced, bool distributed_slack, const arma::uvec& flow_slack,
                           bool links_in_bus_power) {
    const arma::cx_vec& V = results.V;
    const arma::uword nbus = V.n_elem;
    same_length(results.Scalc.n_elem, nbus, "element-wise multiplication");
    same_length(Qcalc.n_elem, nbus, "subtraction");
    const BusData& bus = nc.bus_data;
    same_length(bus.q_fixed.n_elem, nbus, "subtraction");
    same_length(bus.ii_fixed.n_elem, nbus, "element-wise multiplication");
    same_length(bus.b_fixed.n_elem, nbus, "element-wise multiplication");
    arma::vec Vm(nbus);
    for (arma::uword b = 0; b < nbus; ++b) Vm[b] = std::abs(V[b]);

    // Load power at the solved voltage, with the same voltage dependence as
    // the specified power of the power flow.
    const arma::cx_vec S_L = nc.load_data.get_power_injections();
    const arma::cx_vec I_L = nc.load_data.get_current_injections();
    const arma::cx_vec Y_L = nc.load_data.get_admittance_injections();
    same_length(S_L.n_elem, nbus, "addition");
    const arma::cx_vec S_zip = compute_specified_power(S_L, I_L, Y_L, Vm);

    // Power the shunts draw at the solved voltage.
    const ShuntData& sh = nc.shunt_data;
    arma::cx_vec Y_sh(nbus, arma::fill::zeros);
    for (arma::uword k = 0; k < sh.bus_idx.n_elem; ++k) {
        const arma::sword b = sh.bus_idx(k);
        if (b >= 0 && static_cast<arma::uword>(b) >= nbus) throw_index_error();
        if (sh.active(k) == 0 || b < 0) continue;
        Y_sh[static_cast<arma::uword>(b)] += sh.Y(k);
    }
    // The bus power is what the bus gives to its branches, its shunts' draw
    // taken off: the generators, batteries and loads give that plus the
    // shunts' draw. P_dev and Q_dev is what the generators and batteries
    // give with the loads, P_dem and Q_dem the loads' part of it.
    arma::vec P_dev(nbus), Q_dev(nbus), P_dem(nbus), Q_dem(nbus);
    for (arma::uword b = 0; b < nbus; ++b) {
        const cx s_sh = V[b] * std::conj(Y_sh[b] * V[b]);
        P_dev[b] = results.Scalc[b].real() + s_sh.real();
        Q_dev[b] = Qcalc[b] + s_sh.imag();
        P_dem[b] = S_zip[b].real();
        Q_dem[b] = S_zip[b].imag();
    }
    if (!links_in_bus_power) add_link_powers(nc.hvdc_data, results, P_dev);

    // Share of the bus reactive injection taken by the voltage controllers:
    // what the generators and batteries give (Q_dev less the loads' part at
    // the solved voltage, as the power flow counted it) less the fixed units,
    // by λ over their range and, without a usable range, in equal parts of
    // what the droop generators leave. Beyond the range λ leaves [0, 1]: the
    // units are reported as the flow put them, unless the limits were
    // enforced.
    ReactiveRanges q(nbus);
    q.add(nc.generator_data, true, Vm);
    q.add(nc.battery_data, false, Vm);
    std::vector<BusShare> q_shares(nbus);
    for (arma::uword b = 0; b < nbus; ++b) {
        const double total = Q_dev[b] - Q_dem[b] - q.q_fix[b];
        if (!q_shares[b].set_by_range(total, q.qmin[b], q.qmax[b]))
            q_shares[b].set_equal_parts(total - q.q_droop[b], q.qmin_v[b], q.n_v[b]);
    }
    const arma::vec gen_q0 = first_reactive_power(nc.generator_data, true, q_shares, q_limits_enforced, Vm);
    const arma::vec bat_q0 = first_reactive_power(nc.battery_data, false, q_shares, q_limits_enforced, Vm);

    // The buses marked slack, and those the flow held as slack for want of one.
    arma::Col<int> marked(nbus, arma::fill::zeros);
    for (arma::uword b = 0; b < nbus; ++b) marked[b] = bus.bus_types.at(b) == BusMode::Slack ? 1 : 0;
    arma::Col<int> held;
    if (!flow_slack.is_empty()) {
        held = marked;
        for (const arma::uword b : flow_slack) {
            if (b >= nbus) throw_index_error();
            held[b] = 1;
        }
    }
    const arma::Col<int>& mask = flow_slack.is_empty() ? marked : held;

    const GeneratorData& g = nc.generator_data;
    const BatteryData& bt = nc.battery_data;
    auto [gen_q, bat_q] = aggregate_bus_controls(Q_dev, Q_dem, mask, g.bus_idx, g.qmin, g.qmax, g.active, gen_q0,
                                                 bt.bus_idx, bt.qmin, bt.qmax, bt.active, bat_q0);
    auto [gen_p, bat_p] = aggregate_bus_controls(P_dev, P_dem, mask, g.bus_idx, g.pmin, g.pmax, g.active, g.p,
                                                 bt.bus_idx, bt.pmin, bt.pmax, bt.active, bt.p);
    if (distributed_slack) add_distributed_shares(nc, P_dev - P_dem, marked, gen_p, bat_p);

    // Shunt reactive power −|V|²·B of the active shunts.
    const arma::vec Vs = gather_signed(Vm, sh.bus_idx);
    arma::vec shunt_q(sh.bus_idx.n_elem, arma::fill::zeros);
    for (arma::uword k = 0; k < shunt_q.n_elem; ++k)
        shunt_q[k] = -Vs[k] * Vs[k] * sh.Y(k).imag() * (sh.active(k) != 0 ? 1.0 : 0.0);

    results.gen_p = std::move(gen_p);
    results.gen_q = std::move(gen_q);
    results.battery_p = std::move(bat_p);
    results.battery_q = std::move(bat_q);
    results.shunt_q = std::move(shunt_q);
}

}  // namespace mivo
