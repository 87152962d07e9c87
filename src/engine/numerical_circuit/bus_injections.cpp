/*
 * Adds up what the devices of a circuit inject at each bus, along with reactive power limits and
 * HVDC link flows. Load, shunt, generator and battery rows follow one path: rows_present checks
 * the column length, mask_inactive zeroes devices out of service, and sum_per_bus adds the rest by
 * bus index. The _pu methods divide such sums by Sbase. Reactive limits and HVDC flows walk their
 * rows directly, with a checking pass ahead of the adding pass, so a bad position throws before
 * any total exists.
 */
#include "engine/numerical_circuit/bus_injections.h"

#include <algorithm>
#include <complex>

#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/numerical_circuit/numerical_circuit.h"

namespace mivo {

namespace {

using cx = std::complex<double>;

// This is 180 / pi; it turns an angle difference in radians into the degrees that angle_droop
// multiplies.
constexpr double kDegreesPerRadian = 57.29577951308232;

// Value of a per-unit operation: divided by Sbase.
arma::cx_vec per_unit(const arma::cx_vec& v, double Sbase) { return v / cx(Sbase, 0.0); }

// Adds value to the per-bus limits at bus b: the first contribution replaces
// the ±1e20 default, later ones add.
void add_limit(arma::vec& Qmax, arma::vec& Qmin, std::vector<unsigned>& n, arma::uword b, double qmax, double qmin) {
    // n[b] counts the contributions at bus b. The first must replace the default, since 1e20 + 0.5
    // would stay 1e20; limits of 0.5 and then 0.3 end at 0.8.
    if (n[b] == 0) {
        Qmax[b] = qmax;
        Qmin[b] = qmin;
    } else {
        Qmax[b] += qmax;
        Qmin[b] += qmin;
    }
    ++n[b];
}

// A value column holds at least one entry per element of its block.
template <typename V>
void rows_present(arma::uword nelm, const V& values) {
    // A longer column passes, and the injection sums then run over its whole length, not just nelm
    // rows.
    if (values.n_elem < nelm) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
}

}  // namespace

arma::cx_vec mask_inactive(const arma::cx_vec& values, const arma::Col<int>& active) {
    if (active.n_elem < values.n_elem) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
    arma::cx_vec out = values;
    for (arma::uword i = 0; i < out.n_elem; ++i)
        if (active[i] == 0) out[i] = cx(0.0, 0.0);
    return out;
}

arma::cx_vec sum_per_bus(arma::uword nbus, const arma::ivec& bus_idx, const arma::cx_vec& values) {
    if (bus_idx.n_elem < values.n_elem) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
    // Inactive devices are checked too, because masking zeroes their value but keeps their row.
    for (arma::uword i = 0; i < values.n_elem; ++i) matrix_checks::signed_index_below(bus_idx[i], nbus);
    arma::cx_vec out(nbus, arma::fill::zeros);
    // A device with a negative position is left out: positions {0, -1, 0} with values 2, 5, 3 on
    // two buses give {5, 0}.
    for (arma::uword i = 0; i < values.n_elem; ++i)
        if (bus_idx[i] >= 0) out[static_cast<arma::uword>(bus_idx[i])] += values[i];
    return out;
}

arma::cx_vec get_injection_block_per_bus(const GeneratorData& block) {
    rows_present(block.nelm, block.p);
    matrix_checks::same_length("addition", block.p, block.q);
    arma::cx_vec s(block.p.n_elem);
    for (arma::uword i = 0; i < s.n_elem; ++i) s[i] = cx(block.p[i], block.q[i]);
    return sum_per_bus(block.nbus, block.bus_idx, mask_inactive(s, block.active));
}

arma::vec get_generation_per_bus(const GeneratorData& block) {
    rows_present(block.nelm, block.p);
    // p travels as the real part of a complex vector so that the same masking and summing helpers
    // serve here; the zero imaginary part is dropped at the end.
    return arma::real(sum_per_bus(block.nbus, block.bus_idx,
                                  mask_inactive(arma::cx_vec(block.p, arma::vec(block.p.n_elem, arma::fill::zeros)),
                                                block.active)));
}

arma::cx_vec LoadData::get_power_injections() const {
    rows_present(nelm, S);
    // A load draws power from its bus, hence the minus sign: one active load of 10 + 5j gives -10
    // - 5j at its bus.
    return -sum_per_bus(nbus, bus_idx, mask_inactive(S, active));
}

arma::cx_vec LoadData::get_current_injections() const {
    rows_present(nelm, I);
    return -sum_per_bus(nbus, bus_idx, mask_inactive(I, active));
}

arma::cx_vec LoadData::get_admittance_injections() const {
    rows_present(nelm, Y);
    return -sum_per_bus(nbus, bus_idx, mask_inactive(Y, active));
}

arma::cx_vec NumericalCircuit::get_power_injections() const {
    const arma::cx_vec loads = load_data.get_power_injections();
    const arma::cx_vec gens = get_injection_block_per_bus(generator_data);
    const arma::cx_vec batts = get_injection_block_per_bus(battery_data);
    // Each block carries its own nbus, so the lengths of the per-bus vectors are compared before
    // they are added.
    matrix_checks::same_length("addition", loads, gens);
    matrix_checks::same_length("addition", loads, batts);
    return loads + gens + batts;
}

arma::cx_vec NumericalCircuit::get_power_injections_pu() const { return per_unit(get_power_injections(), Sbase); }

arma::cx_vec NumericalCircuit::get_current_injections() const { return load_data.get_current_injections(); }

arma::cx_vec NumericalCircuit::get_current_injections_pu() const {
    return per_unit(get_current_injections(), Sbase);
}

arma::cx_vec NumericalCircuit::get_admittance_injections() const { return load_data.get_admittance_injections(); }

arma::cx_vec NumericalCircuit::get_admittance_injections_pu() const {
    return per_unit(get_admittance_injections(), Sbase);
}

arma::cx_vec NumericalCircuit::get_yshunt_bus_pu() const {
    rows_present(shunt_data.nelm, shunt_data.Y);
    // Unlike the load sums, this one is not negated: Y reaches the bus with the sign stored in its
    // row.
    return per_unit(sum_per_bus(shunt_data.nbus, shunt_data.bus_idx, mask_inactive(shunt_data.Y, shunt_data.active)),
                    Sbase);
}

std::pair<arma::vec, arma::vec> NumericalCircuit::get_reactive_power_limits() const {
    const arma::uword nbus = bus_data.nbus;

    // Every row and bus position used is checked before anything is summed.
    auto check_block = [&](arma::uword nelm, const arma::Col<int>& active, const arma::Col<int>& controllable,
                           const arma::ivec& bus_idx, const arma::vec& qmax, const arma::vec& qmin) {
        for (const arma::uword n : {active.n_elem, controllable.n_elem, bus_idx.n_elem, qmax.n_elem, qmin.n_elem})
            if (n < nelm) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
        // Only rows that will contribute have their position checked; an inactive or
        // non-controllable device may hold any value there.
        for (arma::uword k = 0; k < nelm; ++k)
            if (active[k] != 0 && controllable[k] != 0) matrix_checks::signed_index_below(bus_idx[k], nbus);
    };
    const GeneratorData& g = generator_data;
    const BatteryData& b = battery_data;
    const ShuntData& s = shunt_data;
    const HvdcData& h = hvdc_data;
    check_block(g.nelm, g.active, g.controllable, g.bus_idx, g.qmax, g.qmin);
    check_block(b.nelm, b.active, b.controllable, b.bus_idx, b.qmax, b.qmin);
    check_block(s.nelm, s.active, s.controllable, s.bus_idx, s.qmax, s.qmin);
    for (const arma::uword n : {h.active.n_elem, h.F.n_elem, h.T.n_elem, h.Qmax_f.n_elem, h.Qmin_f.n_elem,
                                h.Qmax_t.n_elem, h.Qmin_t.n_elem})
        if (n < h.nelm) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
    for (arma::uword k = 0; k < h.nelm; ++k)
        if (h.active[k] != 0) {
            matrix_checks::bus_position(h.F[k], nbus);
            matrix_checks::bus_position(h.T[k], nbus);
        }

    arma::vec Qmax(nbus);
    arma::vec Qmin(nbus);
    // A bus that no contribution reaches keeps these values, and they are not divided by Sbase.
    Qmax.fill(1e20);
    Qmin.fill(-1e20);
    std::vector<unsigned> n(nbus, 0);
    auto add_block = [&](arma::uword nelm, const arma::Col<int>& active, const arma::Col<int>& controllable,
                         const arma::ivec& bus_idx, const arma::vec& qmax, const arma::vec& qmin) {
        for (arma::uword k = 0; k < nelm; ++k)
            if (active[k] != 0 && controllable[k] != 0 && bus_idx[k] >= 0)
                add_limit(Qmax, Qmin, n, static_cast<arma::uword>(bus_idx[k]), qmax[k] / Sbase, qmin[k] / Sbase);
    };
    // The counter n is shared by all the groups, so replace-then-add applies to the bus as a
    // whole: a generator with qmax 50 and a battery with 20 at one bus give 0.7 for Sbase 100.
    add_block(g.nelm, g.active, g.controllable, g.bus_idx, g.qmax, g.qmin);
    add_block(b.nelm, b.active, b.controllable, b.bus_idx, b.qmax, b.qmin);
    add_block(s.nelm, s.active, s.controllable, s.bus_idx, s.qmax, s.qmin);
    // Links have no controllable flag here: each active one adds a pair of limits at its F bus and
    // another at its T bus.
    for (arma::uword k = 0; k < h.nelm; ++k) {
        if (h.active[k] == 0) continue;
        add_limit(Qmax, Qmin, n, static_cast<arma::uword>(h.F[k]), h.Qmax_f[k] / Sbase, h.Qmin_f[k] / Sbase);
        add_limit(Qmax, Qmin, n, static_cast<arma::uword>(h.T[k]), h.Qmax_t[k] / Sbase, h.Qmin_t[k] / Sbase);
    }
    return {Qmax, Qmin};
}

HvdcFlows compute_hvdc_flows(const HvdcData& hvdc_data, const arma::vec& Va, double Sbase) {
    const HvdcData& h = hvdc_data;
    const arma::uword n = h.nelm;
    const arma::uword nbus = h.nbus;
    for (const arma::uword len : {h.active.n_elem, h.F.n_elem, h.T.n_elem, h.Pset.n_elem, h.angle_droop.n_elem,
                                  h.rates.n_elem, h.Vnf.n_elem, h.Vnt.n_elem, h.Vset_f.n_elem, h.Vset_t.n_elem,
                                  h.r.n_elem})
        if (len < n) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
    if (h.control_mode.size() < n) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
    for (arma::uword i = 0; i < n; ++i) {
        if (h.active[i] == 0) continue;
        // An active link needs both buses, and its angles when it is free.
        matrix_checks::bus_position(h.F[i], nbus);
        matrix_checks::bus_position(h.T[i], nbus);
        // Va is read only for free links, so a Va shorter than nbus is accepted unless an active
        // free link ends past it.
        if (h.control_mode[i] == HvdcControlType::type_0_free) {
            matrix_checks::index_below(static_cast<arma::uword>(h.F[i]), Va.n_elem);
            matrix_checks::index_below(static_cast<arma::uword>(h.T[i]), Va.n_elem);
        }
    }

    HvdcFlows out;
    // Zeros are the final result for links that the loop skips, so inactive links need no further
    // handling.
    out.Pbus.zeros(nbus);
    out.losses.zeros(n);
    out.loading.zeros(n);
    out.Pf.zeros(n);
    out.Pt.zeros(n);
    for (arma::uword i = 0; i < n; ++i) {
        if (h.active[i] == 0) continue;
        const auto f = static_cast<arma::uword>(h.F[i]);
        const auto t = static_cast<arma::uword>(h.T[i]);
        double P;
        if (h.control_mode[i] == HvdcControlType::type_1_Pset) {
            P = h.Pset[i];
        } else if (h.control_mode[i] == HvdcControlType::type_0_free) {
            // With angles 0.1 rad apart (about 5.73 degrees), angle_droop 10 and Pset 20, P is
            // about 77.3; a rating of 60 then cuts it to 60. A Pset link is not limited this way.
            P = (Va[f] - Va[t]) * kDegreesPerRadian * h.angle_droop[i] + h.Pset[i];
            P = std::min(h.rates[i], P);
            P = std::max(-h.rates[i], P);
            // Counts each active free link, whether or not its flow was cut to the rating.
            ++out.n_free;
        } else {
            // A link in another control mode keeps zero flow, losses and loading.
            continue;
        }
        // P is the power leaving the sending bus, and the loss is taken off at the receiving one:
        // P = 100 with loss 2 gives Pf = -100 and Pt = 98, while P = -100 gives Pt = -100 and Pf =
        // 98. At P = 0 neither case runs, so no current is computed and the zeros stay.
        if (P > 0.0) {
            const double I = P / (h.Vnf[i] * h.Vset_f[i]);
            out.losses[i] = hvdc_losses(h.r[i], I);
            out.Pf[i] = -P;
            out.Pt[i] = P - out.losses[i];
        } else if (P < 0.0) {
            const double I = P / (h.Vnt[i] * h.Vset_t[i]);
            out.losses[i] = hvdc_losses(h.r[i], I);
            out.Pf[i] = -P - out.losses[i];
            out.Pt[i] = P;
        }
        // This must use Pf before it is scaled by Sbase below. The sign follows Pf, so 50 sent
        // from F on a rating of 100 gives -0.5. The tiny term keeps a zero rating from dividing by
        // zero.
        out.loading[i] = out.Pf[i] / (h.rates[i] + 1e-20);
        out.Pbus[f] += out.Pf[i] / Sbase;
        out.Pbus[t] += out.Pt[i] / Sbase;
    }
    // Pbus was already divided link by link and loading is a ratio, so only these three still need
    // scaling.
    out.Pf /= Sbase;
    out.Pt /= Sbase;
    out.losses /= Sbase;
    return out;
}

}  // namespace mivo
