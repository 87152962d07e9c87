/*
 * Builds the sparse Jacobian blocks of branch, converter and bus equations. Each kernel walks one
 * index set directly and finds the other coordinate through an inverse map, where -1 means the
 * element is not in the set and its entry is skipped. The surviving entries are gathered as
 * triplets and turned into a matrix of the requested shape. Four templates hold this selection
 * logic, and the public derivative functions mostly supply just the formula for one element as a
 * lambda. The tap formulas divide by or reuse the present admittances, so those must already match
 * the present taps.
 */
#include "engine/simulations/power_flow/formulations/derivative_kernels.h"

#include <cmath>
#include <complex>
#include <stdexcept>

#include "engine/numerical_circuit/csc_build.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/simulations/power_flow/pf_kernels.h"

namespace mivo {

namespace {

using cx = std::complex<double>;
const cx kJ(0.0, 1.0);

// Triplet lists of one block, allocated once for the largest count.
template <typename T>
struct Triplets {
    // The three lists stay equal in length because add() appends to each of them.
    std::vector<arma::uword> rows;
    std::vector<arma::uword> cols;
    std::vector<T> values;

    explicit Triplets(size_t capacity) {
        rows.reserve(capacity);
        cols.reserve(capacity);
        values.reserve(capacity);
    }
    void add(arma::uword r, arma::uword c, T v) {
        rows.push_back(r);
        cols.push_back(c);
        values.push_back(v);
    }
    // The shape is passed in rather than deduced from the entries, so a row or column without any
    // entry still exists in the block and the tiling keeps its dimensions.
    arma::SpMat<T> build(arma::uword n_rows, arma::uword n_cols) const {
        return csc_from_triplets<T>(n_rows, n_cols, rows, cols, values);
    }
};

// Position of a signed bus in a map, -1 when the bus is negative or absent.
int64_t lookup(const std::vector<int64_t>& map, arma::sword bus) {
    // The sign is tested before the cast, since a negative bus would turn into a huge unsigned
    // index.
    if (bus < 0) return -1;
    if (static_cast<arma::uword>(bus) >= map.size()) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
    return map[static_cast<arma::uword>(bus)];
}

// The loss rows of a converter against one of its own powers (P or Q),
// value(k, b) given by the caller.
template <typename Value>
arma::sp_mat converter_own_block(arma::uword nvsc, const arma::uvec& loss_rows, const arma::uvec& cols,
                                 const arma::ivec& ac_bus, const arma::vec& Vm, Value value) {
    // Columns are walked in order and rows are looked up. A converter in both sets gives one
    // entry, which is why the capacity is the column count.
    const std::vector<int64_t> row_map = inverse_index_map(nvsc, loss_rows);
    Triplets<double> t(cols.n_elem);
    for (arma::uword c = 0; c < cols.n_elem; ++c) {
        const arma::uword k = cols[c];
        // row_map has nvsc elements and its [] does not check, so k must be tested before the
        // lookup.
        if (k >= nvsc) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
        const int64_t r = row_map[k];
        if (r < 0) continue;
        const arma::sword b = ac_bus(k);
        if (b < 0) continue;
        // Vm is read with unchecked [] on the next line. The bus index comes from ac_bus and has
        // not been compared with any size so far.
        matrix_checks::index_below(static_cast<arma::uword>(b), Vm.n_elem);
        t.add(static_cast<arma::uword>(r), c, value(k, Vm[static_cast<arma::uword>(b)]));
    }
    return t.build(loss_rows.n_elem, cols.n_elem);
}

}  // namespace

std::vector<int64_t> inverse_index_map(arma::uword domain, const arma::uvec& set) {
    std::vector<int64_t> map(domain, -1);
    // For domain 5 and set {3, 1} the map is {-1, 1, -1, 0, -1}. If an element is listed twice the
    // later position wins, so a set that is inverted should hold distinct elements; otherwise the
    // earlier row or column stays empty.
    for (arma::uword p = 0; p < set.n_elem; ++p) {
        if (set[p] >= domain) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
        map[set[p]] = static_cast<int64_t>(p);
    }
    return map;
}

arma::sp_mat sparse_from_triplets(arma::uword n_rows, arma::uword n_cols, const std::vector<arma::uword>& rows,
                                  const std::vector<arma::uword>& cols, const std::vector<double>& values) {
    // Offers callers the same builder that the local Triplets struct uses, for real-valued blocks.
    return csc_from_triplets<double>(n_rows, n_cols, rows, cols, values);
}

std::pair<arma::sp_cx_mat, arma::sp_cx_mat> bus_power_voltage_derivative_matrices(const arma::sp_cx_mat& Ybus,
                                                                                const arma::cx_vec& V,
                                                                                const arma::vec& Vm) {
    auto [dVa, dVm] = bus_power_voltage_derivatives(Ybus, V, Vm);
    // These vectors are views on Ybus's own index arrays (no copy, fixed size). The const_cast is
    // needed only for the constructor's signature: the arrays are read, never written, and the
    // views must not outlive Ybus.
    const arma::uvec ri(const_cast<arma::uword*>(Ybus.row_indices), Ybus.n_nonzero, false, true);
    const arma::uvec cp(const_cast<arma::uword*>(Ybus.col_ptrs), Ybus.n_cols + 1, false, true);
    // The value arrays follow Ybus's storage order; the constructor drops
    // entries that are exactly zero.
    return {arma::sp_cx_mat(ri, cp, dVa, Ybus.n_rows, Ybus.n_cols),
            arma::sp_cx_mat(ri, cp, dVm, Ybus.n_rows, Ybus.n_cols)};
}

arma::sp_mat bus_element_incidence(arma::uword nbus, arma::uword nelm, const arma::uvec& bus_rows,
                                   const arma::uvec& elm_cols, const arma::ivec& elm_bus) {
    // Only the bus set is inverted. Several elements may sit on one bus, so one row can collect
    // many ones, while each column has at most one.
    const std::vector<int64_t> bus_map = inverse_index_map(nbus, bus_rows);
    Triplets<double> t(elm_cols.n_elem);
    for (arma::uword c = 0; c < elm_cols.n_elem; ++c) {
        const arma::uword k = elm_cols[c];
        if (k >= nelm) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
        // With bus_rows = {2, 5}, elm_cols = {0} and elm_bus(0) = 5, r is 1 and the single 1.0
        // lands at (1, 0).
        const int64_t r = lookup(bus_map, elm_bus(k));
        if (r >= 0) t.add(static_cast<arma::uword>(r), c, 1.0);
    }
    return t.build(bus_rows.n_elem, elm_cols.n_elem);
}

arma::sp_mat negative_unit_block(arma::uword nelm, const arma::uvec& elm_rows, const arma::uvec& elm_cols) {
    // With elm_rows = {4, 7} and elm_cols = {7} the block is 2 x 1 with -1 at (1, 0). An element
    // found in just one of the sets leaves its row or column empty.
    const std::vector<int64_t> row_map = inverse_index_map(nelm, elm_rows);
    Triplets<double> t(elm_cols.n_elem);
    for (arma::uword c = 0; c < elm_cols.n_elem; ++c) {
        const arma::uword k = elm_cols[c];
        if (k >= nelm) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
        const int64_t r = row_map[k];
        if (r >= 0) t.add(static_cast<arma::uword>(r), c, -1.0);
    }
    return t.build(elm_rows.n_elem, elm_cols.n_elem);
}

arma::sp_mat vsc_loss_vm_derivative(arma::uword nvsc, arma::uword nbus, const arma::uvec& loss_rows,
                                    const arma::uvec& vm_cols, const arma::vec& alpha2, const arma::vec& alpha3,
                                    const arma::vec& Vm, const arma::vec& Pt, const arma::vec& Qt,
                                    const arma::ivec& ac_bus) {
    // Here the rows are walked and the columns looked up, the reverse of converter_own_block.
    // Converters may share an AC bus, so a bus does not identify a single converter, but each
    // converter names one bus.
    const std::vector<int64_t> col_map = inverse_index_map(nbus, vm_cols);
    Triplets<double> t(loss_rows.n_elem);
    for (arma::uword r = 0; r < loss_rows.n_elem; ++r) {
        const arma::uword k = loss_rows[r];
        if (k >= nvsc) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
        const arma::sword b = ac_bus(k);
        const int64_t c = lookup(col_map, b);
        if (c < 0) continue;
        // c is not negative here, which also proves that b is a real bus, so the cast is valid.
        const double vm = Vm(static_cast<arma::uword>(b));
        const double S2 = Pt(k) * Pt(k) + Qt(k) * Qt(k);
        // This is the chain rule through I = sqrt(S2)/Vm, whose derivative is −sqrt(S2)/Vm². With
        // alpha2 = alpha3 = 1, Pt = 3, Qt = 4 and vm = 1, S2 is 25 and v = −(50 + 5) = −55. At
        // zero power the 1e-20 leaves a tiny nonzero value when alpha2 is not zero, so the entry
        // is not dropped as an exact zero.
        const double v = -(2.0 * alpha3(k) * S2 / (vm * vm * vm) + alpha2(k) * (std::sqrt(S2) + 1e-20) / (vm * vm));
        t.add(r, static_cast<arma::uword>(c), v);
    }
    return t.build(loss_rows.n_elem, vm_cols.n_elem);
}

arma::sp_mat vsc_loss_pt_derivative(arma::uword nvsc, const arma::uvec& loss_rows, const arma::uvec& pt_cols,
                                    const arma::vec& alpha2, const arma::vec& alpha3, const arma::vec& Vm,
                                    const arma::vec& Pt, const arma::vec& Qt, const arma::ivec& ac_bus) {
    return converter_own_block(nvsc, loss_rows, pt_cols, ac_bus, Vm, [&](arma::uword k, double vm) {
        // The 1e-20 under the root keeps S above zero. At Pt = Qt = 0 the fraction Pt/S is then
        // 0/1e-10 = 0 instead of 0/0, which would put NaN into the Jacobian.
        const double S = std::sqrt(Pt(k) * Pt(k) + Qt(k) * Qt(k) + 1e-20);
        // The final −1 is the derivative of a −Pt term in the loss row, so the entry survives even
        // at zero power. With alpha2 = alpha3 = 1, Pt = 3, Qt = 4 and vm = 1 the value is 6 + 0.6
        // − 1 = 5.6.
        return 2.0 * alpha3(k) * Pt(k) / (vm * vm) + (alpha2(k) / vm) * Pt(k) / S - 1.0;
    });
}

arma::sp_mat vsc_loss_qt_derivative(arma::uword nvsc, const arma::uvec& loss_rows, const arma::uvec& qt_cols,
                                    const arma::vec& alpha2, const arma::vec& alpha3, const arma::vec& Vm,
                                    const arma::vec& Pt, const arma::vec& Qt, const arma::ivec& ac_bus) {
    return converter_own_block(nvsc, loss_rows, qt_cols, ac_bus, Vm, [&](arma::uword k, double vm) {
        const double S = std::sqrt(Pt(k) * Pt(k) + Qt(k) * Qt(k) + 1e-20);
        // There is no −1 here because the row has no linear Qt term. The numbers above give 8 +
        // 0.8 = 8.8. At Qt = 0 the result is exactly zero, so no entry is stored and the pattern
        // of this block can change between calls.
        return 2.0 * alpha3(k) * Qt(k) / (vm * vm) + (alpha2(k) / vm) * Qt(k) / S;
    });
}

namespace {

// Two-entry kernels with bus rows: the tap column c of branch k gets the
// from-end value at the row of F[k] and the to-end value at the row of T[k],
// each where that bus is in the row set.
template <typename Values>
arma::sp_cx_mat bus_rows_tap_block(arma::uword nbus, const arma::uvec& bus_rows, const arma::uvec& cols,
                                   const arma::ivec& F, const arma::ivec& T, Values values) {
    const std::vector<int64_t> row_map = inverse_index_map(nbus, bus_rows);
    // Each branch gives up to two entries, one per end, hence twice the column count.
    Triplets<cx> t(2 * cols.n_elem);
    for (arma::uword c = 0; c < cols.n_elem; ++c) {
        const arma::uword k = cols[c];
        // With bus_rows = {2, 5} and a branch from bus 5 to bus 7, rf is 1 and rt is -1, so only
        // the from-end value is written, at row 1.
        const int64_t rf = lookup(row_map, F(k));
        const int64_t rt = lookup(row_map, T(k));
        if (rf < 0 && rt < 0) continue;
        if (F(k) < 0 || T(k) < 0) continue;  // a branch without both ends has no flow
        // The callback must return its pair in the order from end, to end. It may index the
        // voltages with both buses, since neither is negative at this point.
        const auto [sf, st] = values(k, static_cast<arma::uword>(F(k)), static_cast<arma::uword>(T(k)));
        if (rf >= 0) t.add(static_cast<arma::uword>(rf), c, sf);
        if (rt >= 0) t.add(static_cast<arma::uword>(rt), c, st);
    }
    return t.build(bus_rows.n_elem, cols.n_elem);
}

// Two-entry kernels with bus columns: the row r of branch k gets the value
// against its from bus at the column of F[k] and against its to bus at the
// column of T[k], each where that bus is in the column set.
template <typename Values>
arma::sp_cx_mat bus_cols_branch_block(arma::uword nbus, const arma::uvec& branch_rows, const arma::uvec& bus_cols,
                                      const arma::ivec& F, const arma::ivec& T, Values values) {
    // The mirror image of bus_rows_tap_block: branches are rows here and buses are columns.
    const std::vector<int64_t> col_map = inverse_index_map(nbus, bus_cols);
    Triplets<cx> t(2 * branch_rows.n_elem);
    for (arma::uword r = 0; r < branch_rows.n_elem; ++r) {
        const arma::uword k = branch_rows[r];
        const int64_t cf = lookup(col_map, F(k));
        const int64_t ct = lookup(col_map, T(k));
        if (cf < 0 && ct < 0) continue;
        // One end can be found in the column set while the other is negative. The formulas need
        // both end voltages, so such a branch gives no entry at all.
        if (F(k) < 0 || T(k) < 0) continue;
        const auto [df, dt] = values(k, static_cast<arma::uword>(F(k)), static_cast<arma::uword>(T(k)));
        // When both ends are the same bus, df and dt go to the same place and are summed by the
        // builder.
        if (cf >= 0) t.add(r, static_cast<arma::uword>(cf), df);
        if (ct >= 0) t.add(r, static_cast<arma::uword>(ct), dt);
    }
    return t.build(branch_rows.n_elem, bus_cols.n_elem);
}

// One-entry kernels: a branch's own end power against its own tap.
template <typename Value>
arma::sp_cx_mat own_tap_block(arma::uword nbr, const arma::uvec& branch_rows, const arma::uvec& cols,
                              const arma::ivec& F, const arma::ivec& T, Value value) {
    // Rows and columns are both branch sets over the same domain nbr, so the block has at most one
    // entry per column, where the branch controls its tap and also has an equation in the row set.
    const std::vector<int64_t> row_map = inverse_index_map(nbr, branch_rows);
    Triplets<cx> t(cols.n_elem);
    for (arma::uword c = 0; c < cols.n_elem; ++c) {
        const arma::uword k = cols[c];
        // Tested explicitly because row_map[k] is an unchecked access.
        if (k >= nbr) throw std::out_of_range(matrix_checks::kIndexOutOfBounds);
        const int64_t r = row_map[k];
        if (r < 0) continue;
        if (F(k) < 0 || T(k) < 0) continue;
        t.add(static_cast<arma::uword>(r), c, value(k, static_cast<arma::uword>(F(k)), static_cast<arma::uword>(T(k))));
    }
    return t.build(branch_rows.n_elem, cols.n_elem);
}

}  // namespace

arma::sp_cx_mat bus_power_tap_module_derivative(arma::uword nbus, const arma::uvec& bus_rows, const arma::uvec& m_cols,
                                                const arma::ivec& F, const arma::ivec& T, const arma::cx_vec& yff,
                                                const arma::cx_vec& yft, const arma::cx_vec& ytf, const arma::vec& m,
                                                const arma::cx_vec& V) {
    return bus_rows_tap_block(nbus, bus_rows, m_cols, F, T, [&](arma::uword k, arma::uword f, arma::uword t) {
        const cx Vf = V(f);
        const cx Vt = V(t);
        const double mk = m(k);
        // yff goes with 1/m² and yft with 1/m, which gives the factors −2/m and −1/m. yff and yft
        // already contain the present m, so m(k) must be the nonzero module they were computed
        // with. For m = 2, yff = 1, yft = −2, Vf = 1 and Vt = 0.5 this is −1 + 0.5 = −0.5.
        const cx sf = Vf * std::conj(-2.0 * yff(k) / mk * Vf - yft(k) / mk * Vt);
        // The ytt term of the to-end power is absent because ytt does not depend on the tap. With
        // the same numbers and ytf = −2 the result is 0.5.
        const cx st = Vt * std::conj(-ytf(k) / mk * Vf);
        return std::pair<cx, cx>(sf, st);
    });
}

arma::sp_cx_mat bus_power_tap_angle_derivative(arma::uword nbus, const arma::uvec& bus_rows,
                                               const arma::uvec& tau_cols, const arma::ivec& F, const arma::ivec& T,
                                               const arma::cx_vec& yft, const arma::cx_vec& ytf,
                                               const arma::cx_vec& V) {
    return bus_rows_tap_block(nbus, bus_rows, tau_cols, F, T, [&](arma::uword k, arma::uword f, arma::uword t) {
        const cx Vf = V(f);
        const cx Vt = V(t);
        // Only yft and ytf carry the angle, with opposite signs, so yff and ytt do not appear. For
        // yft = ytf = −2 and both voltages 1, sf is 2j and st is −2j.
        const cx sf = Vf * std::conj(kJ * yft(k) * Vt);
        const cx st = Vt * std::conj(-kJ * ytf(k) * Vf);
        return std::pair<cx, cx>(sf, st);
    });
}

arma::sp_cx_mat from_power_va_derivative(arma::uword nbus, const arma::uvec& branch_rows, const arma::uvec& va_cols,
                                         const arma::cx_vec& yft, const arma::vec& Vm, const arma::vec& Va,
                                         const arma::ivec& F, const arma::ivec& T) {
    return bus_cols_branch_block(nbus, branch_rows, va_cols, F, T, [&](arma::uword k, arma::uword f, arma::uword t) {
        // Only the product of the two end voltages depends on the angles. Its phase is Va(f) −
        // Va(t), so the two derivatives are opposite: shifting both angles equally changes no
        // flow. For a branch with both ends on one bus they cancel and nothing is stored.
        const cx d = kJ * Vm(f) * Vm(t) * std::conj(yft(k)) * std::polar(1.0, Va(f) - Va(t));
        return std::pair<cx, cx>(d, -d);
    });
}

arma::sp_cx_mat from_power_vm_derivative(arma::uword nbus, const arma::uvec& branch_rows, const arma::uvec& vm_cols,
                                         const arma::cx_vec& yff, const arma::cx_vec& yft, const arma::vec& Vm,
                                         const arma::vec& Va, const arma::ivec& F, const arma::ivec& T) {
    return bus_cols_branch_block(nbus, branch_rows, vm_cols, F, T, [&](arma::uword k, arma::uword f, arma::uword t) {
        const cx e = std::conj(yft(k)) * std::polar(1.0, Va(f) - Va(t));
        // The from magnitude appears squared in the yff term and once in the cross term, the to
        // magnitude only in the cross term. With yff = 1, yft = −2, Vm(f) = 1, Vm(t) = 0.5 and
        // equal angles, e is −2 and the pair is (2 − 1, −2) = (1, −2).
        return std::pair<cx, cx>(2.0 * Vm(f) * std::conj(yff(k)) + Vm(t) * e, Vm(f) * e);
    });
}

arma::sp_cx_mat to_power_va_derivative(arma::uword nbus, const arma::uvec& branch_rows, const arma::uvec& va_cols,
                                       const arma::cx_vec& ytf, const arma::vec& Vm, const arma::vec& Va,
                                       const arma::ivec& F, const arma::ivec& T) {
    return bus_cols_branch_block(nbus, branch_rows, va_cols, F, T, [&](arma::uword k, arma::uword f, arma::uword t) {
        // Seen from the to end the phase is Va(t) − Va(f), so d is the derivative for the to
        // angle. The pair is still ordered from, to, which is why the minus sign moves to the
        // first place.
        const cx d = kJ * Vm(f) * Vm(t) * std::conj(ytf(k)) * std::polar(1.0, Va(t) - Va(f));
        return std::pair<cx, cx>(-d, d);
    });
}

arma::sp_cx_mat to_power_vm_derivative(arma::uword nbus, const arma::uvec& branch_rows, const arma::uvec& vm_cols,
                                       const arma::cx_vec& ytt, const arma::cx_vec& ytf, const arma::vec& Vm,
                                       const arma::vec& Va, const arma::ivec& F, const arma::ivec& T) {
    return bus_cols_branch_block(nbus, branch_rows, vm_cols, F, T, [&](arma::uword k, arma::uword f, arma::uword t) {
        const cx e = std::conj(ytf(k)) * std::polar(1.0, Va(t) - Va(f));
        // The squared term now belongs to the to bus, so it sits in the second place. With ytt =
        // 4, ytf = −2, Vm(f) = 1, Vm(t) = 0.5 and equal angles the pair is (−1, 4 − 2) = (−1, 2).
        return std::pair<cx, cx>(Vm(t) * e, 2.0 * Vm(t) * std::conj(ytt(k)) + Vm(f) * e);
    });
}

arma::sp_cx_mat from_power_tap_module_derivative(arma::uword nbr, const arma::uvec& branch_rows,
                                                 const arma::uvec& m_cols, const arma::ivec& F, const arma::ivec& T,
                                                 const arma::cx_vec& yff, const arma::cx_vec& yft,
                                                 const arma::vec& m, const arma::cx_vec& V) {
    return own_tap_block(nbr, branch_rows, m_cols, F, T, [&](arma::uword k, arma::uword f, arma::uword t) {
        const double mk = m(k);
        // The same expression as sf in bus_power_tap_module_derivative, placed at the branch's own
        // row instead of its from bus. A change to the branch model must reach both.
        return V(f) * std::conj(-2.0 * yff(k) / mk * V(f) - yft(k) / mk * V(t));
    });
}

arma::sp_cx_mat to_power_tap_module_derivative(arma::uword nbr, const arma::uvec& branch_rows,
                                               const arma::uvec& m_cols, const arma::ivec& F, const arma::ivec& T,
                                               const arma::cx_vec& ytf, const arma::vec& m, const arma::cx_vec& V) {
    return own_tap_block(nbr, branch_rows, m_cols, F, T, [&](arma::uword k, arma::uword f, arma::uword t) {
        // Matches st in bus_power_tap_module_derivative. m(k) must not be zero here either.
        return V(t) * std::conj(-ytf(k) / m(k) * V(f));
    });
}

arma::sp_cx_mat from_power_tap_angle_derivative(arma::uword nbr, const arma::uvec& branch_rows,
                                                const arma::uvec& tau_cols, const arma::ivec& F, const arma::ivec& T,
                                                const arma::cx_vec& yft, const arma::cx_vec& V) {
    return own_tap_block(nbr, branch_rows, tau_cols, F, T, [&](arma::uword k, arma::uword f, arma::uword t) {
        // Matches sf in bus_power_tap_angle_derivative. No division by m is needed, since yft
        // already includes it.
        return V(f) * std::conj(kJ * yft(k) * V(t));
    });
}

arma::sp_cx_mat to_power_tap_angle_derivative(arma::uword nbr, const arma::uvec& branch_rows,
                                              const arma::uvec& tau_cols, const arma::ivec& F, const arma::ivec& T,
                                              const arma::cx_vec& ytf, const arma::cx_vec& V) {
    return own_tap_block(nbr, branch_rows, tau_cols, F, T, [&](arma::uword k, arma::uword f, arma::uword t) {
        // Matches st in bus_power_tap_angle_derivative. The minus sign comes from ytf turning with
        // e^(−jτ), against yft.
        return V(t) * std::conj(-kJ * ytf(k) * V(f));
    });
}

}  // namespace mivo
