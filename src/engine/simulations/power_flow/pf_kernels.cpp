/*
 * Computes bus powers, mismatches, row selections and bus-power derivatives with plain loops over
 * Armadillo's compressed-column arrays. Those arrays are read after sync(), because Armadillo may
 * hold recent element writes elsewhere until then; sp_row_from_products() and
 * write_bus_power_derivatives() rely on a sync made before they run. The derivatives take two
 * passes: the first makes the bus currents and normalised voltages, the second turns each stored
 * entry of Ybus into four real numbers and puts them where targets says. Shape errors raise
 * std::logic_error before a loop starts, while positions are checked as they are read.
 */
#include "engine/simulations/power_flow/pf_kernels.h"
#include "utils/index_errors.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace mivo {

namespace {

// a·b as the compiler's complex product computes it whenever that product
// is a number: the same value to the last bit, without the check for a NaN
// result (and the recovery of infinite parts) that each product otherwise
// carries. A result that is not finite is refused downstream either way.
inline cx_double mul(const cx_double& a, const cx_double& b) {
    // For example (1+2j)·(3+4j) gives 3−8 = −5 and 4+6 = 10, so −5+10j.
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Vectors are passed as n by 1, so a text reads "subtraction: incompatible matrix dimensions: 3x1
// and 2x1".
std::string incompatible(arma::uword ar, arma::uword ac, arma::uword br, arma::uword bc, const char* what) {
    std::ostringstream os;
    os << what << ": incompatible matrix dimensions: " << ar << 'x' << ac << " and " << br << 'x' << bc;
    return os.str();
}

// out[k] = src[idx[k]] where idx[k] >= 0, else 0.
template <typename Col>
Col gather_where_set(const Col& src, const arma::ivec& idx) {
    // The zero fill is what a skipped negative index leaves behind.
    Col out(idx.n_elem, arma::fill::zeros);
    for (arma::uword k = 0; k < idx.n_elem; ++k) {
        const arma::sword i = idx[k];
        if (i < 0) continue;
        // The sign has been tested by now, so the cast to unsigned cannot turn a negative index
        // into a huge one.
        if (static_cast<arma::uword>(i) >= src.n_elem) throw_index_error();
        out[k] = src[static_cast<arma::uword>(i)];
    }
    return out;
}

}  // namespace

// Works from the inside out: the admittance part becomes a current at Vm, joins I0, and the
// conjugate of the sum times Vm is a power. With S0 = 1, I0 = 0.1, Y0 = 0.2 and Vm = 0.9, t is
// 0.18, then 0.28·0.9 = 0.252, and the result is 1.252.
arma::cx_vec compute_specified_power(const arma::cx_vec& S0, const arma::cx_vec& I0, const arma::cx_vec& Y0,
                                     const arma::vec& Vm) {
    arma::cx_vec t = Y0 % Vm;
    t = arma::conj(t + I0) % Vm;
    return S0 + t;
}

void subtract_shunt_power(arma::cx_vec& S, const arma::cx_vec& Yshunt, const arma::cx_vec& V) {
    if (Yshunt.n_elem != S.n_elem) throw std::logic_error(incompatible(S.n_elem, 1, Yshunt.n_elem, 1, "subtraction"));
    if (V.n_elem != S.n_elem) throw std::logic_error(incompatible(S.n_elem, 1, V.n_elem, 1, "subtraction"));
    // std::norm is the squared module, not the module. With Yshunt = 0.5j and V = 1.1 the shunt
    // term is −0.5j·1.21 = −0.605j, so S gains 0.605j.
    for (arma::uword i = 0; i < S.n_elem; ++i) S[i] -= std::conj(Yshunt[i]) * std::norm(V[i]);
}

arma::cx_vec sp_times_cx_vec(const arma::sp_cx_mat& Y, const arma::cx_vec& V) {
    arma::cx_vec out;
    sp_times_cx_vec(Y, V, out);
    return out;
}

void sp_times_cx_vec(const arma::sp_cx_mat& Y, const arma::cx_vec& V, arma::cx_vec& out) {
    if (Y.n_cols != V.n_elem)
        throw std::logic_error(incompatible(Y.n_rows, Y.n_cols, V.n_elem, 1, "matrix multiplication"));
    Y.sync();
    // The result is cleared before V is read, which is why out must not be V: its voltages would
    // be gone.
    out.zeros(Y.n_rows);
    cx_double* o = out.memptr();
    const cx_double* v = V.memptr();
    const cx_double* val = Y.values;
    const arma::uword* ri = Y.row_indices;
    const arma::uword* cp = Y.col_ptrs;
    // Each column c spreads V[c] over its rows, so a row's sum grows in ascending column order.
    // sp_row_from_products() repeats this order to match to the last bit; changing it here means
    // changing it there.
    for (arma::uword c = 0; c < Y.n_cols; ++c) {
        const cx_double vc = v[c];
        for (arma::uword e = cp[c]; e < cp[c + 1]; ++e) o[ri[e]] += mul(val[e], vc);
    }
}

void sp_entry_products(const arma::sp_cx_mat& Yt, const arma::cx_vec& V, arma::cx_vec& prod) {
    // Yt is the transpose, so its row count must match V; the message swaps the two sizes back to
    // show Y's shape.
    if (Yt.n_rows != V.n_elem)
        throw std::logic_error(incompatible(Yt.n_cols, Yt.n_rows, V.n_elem, 1, "matrix multiplication"));
    Yt.sync();
    prod.set_size(Yt.n_nonzero);
    const cx_double* v = V.memptr();
    for (arma::uword e = 0; e < Yt.n_nonzero; ++e) prod[e] = mul(Yt.values[e], v[Yt.row_indices[e]]);
}

// Walks column r of Yt, whose ascending rows are the ascending columns of Y's row r. The products
// must come from the same Yt with its values unchanged since, as only the entry count is checked
// here. An index such as n_nonzero for changed matches no entry and gives the plain sum.
cx_double sp_row_from_products(const arma::sp_cx_mat& Yt, const arma::cx_vec& prod, arma::uword r,
                               arma::uword changed, cx_double v) {
    if (r >= Yt.n_cols || prod.n_elem != Yt.n_nonzero) throw_index_error();
    cx_double sum(0.0, 0.0);
    for (arma::uword e = Yt.col_ptrs[r]; e < Yt.col_ptrs[r + 1]; ++e)
        sum += e == changed ? mul(Yt.values[e], v) : prod[e];
    return sum;
}

arma::cx_vec compute_power(const arma::sp_cx_mat& Y, const arma::cx_vec& V) {
    arma::cx_vec I;
    return compute_power(Y, V, I);
}

arma::cx_vec compute_power(const arma::sp_cx_mat& Y, const arma::cx_vec& V, arma::cx_vec& I) {
    I = sp_times_cx_vec(Y, V);
    // Only a Y that is not square gets here with different lengths, since the product has already
    // checked its columns against V.
    if (I.n_elem != V.n_elem)
        throw std::logic_error(incompatible(V.n_elem, 1, I.n_elem, 1, "element-wise multiplication"));
    arma::cx_vec S(V.n_elem);
    for (arma::uword i = 0; i < V.n_elem; ++i) S[i] = mul(V[i], std::conj(I[i]));
    return S;
}

// Active rows come first and reactive rows follow from position np. With idx_p = {1, 2} and idx_q
// = {2} the result is [ΔP1, ΔP2, ΔQ2], where Δ is A minus B. Each index is checked against both
// vectors, as they may differ in length.
arma::vec stack_mismatch(const arma::cx_vec& A, const arma::cx_vec& B, const arma::uvec& idx_p,
                         const arma::uvec& idx_q) {
    const arma::uword np = idx_p.n_elem;
    arma::vec out(np + idx_q.n_elem);
    const arma::uword na = A.n_elem;
    const arma::uword nb = B.n_elem;
    for (arma::uword k = 0; k < np; ++k) {
        const arma::uword i = idx_p[k];
        if (i >= na || i >= nb) throw_index_error();
        out[k] = A[i].real() - B[i].real();
    }
    for (arma::uword k = 0; k < idx_q.n_elem; ++k) {
        const arma::uword i = idx_q[k];
        if (i >= na || i >= nb) throw_index_error();
        out[np + k] = A[i].imag() - B[i].imag();
    }
    return out;
}

arma::cx_vec gather_cx(const arma::cx_vec& src, const arma::ivec& idx) { return gather_where_set(src, idx); }

arma::vec gather_signed(const arma::vec& src, const arma::ivec& idx) { return gather_where_set(src, idx); }

arma::sp_cx_mat select_sparse_rows(const arma::sp_cx_mat& A, const arma::uvec& rows) {
    A.sync();
    // Maps a row of A to its place in the result, −1 meaning not wanted. For rows = {2, 0, 2}, row
    // 2 maps to 2 and row 0 to 1, so row 0 of the result stays empty.
    std::vector<arma::sword> lookup(A.n_rows, -1);
    for (arma::uword k = 0; k < rows.n_elem; ++k) {
        if (rows[k] >= A.n_rows) throw std::out_of_range("SpMat::operator(): out of bounds");
        lookup[rows[k]] = static_cast<arma::sword>(k);
    }
    std::vector<arma::uword> ri;
    std::vector<cx_double> vals;
    ri.reserve(A.n_nonzero);
    vals.reserve(A.n_nonzero);
    arma::uvec colptr(A.n_cols + 1);
    colptr[0] = 0;
    for (arma::uword c = 0; c < A.n_cols; ++c) {
        for (arma::uword e = A.col_ptrs[c]; e < A.col_ptrs[c + 1]; ++e) {
            const arma::uword r = A.row_indices[e];
            const arma::sword p = lookup[r];
            if (p >= 0 && rows[static_cast<arma::uword>(p)] == r) {
                ri.push_back(static_cast<arma::uword>(p));
                vals.push_back(A.values[e]);
            }
        }
        // Closes column c: its entries lie from colptr[c] up to, but not including, colptr[c + 1],
        // and an empty column repeats the previous value.
        colptr[c + 1] = ri.size();
    }
    // Within a column the rows follow A's order; sort them so that the
    // compressed-column form stays well ordered when rows is not ascending.
    for (arma::uword c = 0; c < A.n_cols; ++c) {
        const arma::uword b = colptr[c];
        const arma::uword e = colptr[c + 1];
        bool sorted = true;
        for (arma::uword k = b + 1; k < e; ++k)
            if (ri[k] < ri[k - 1]) sorted = false;
        // An ascending selection leaves every column in order, so the copy and sort below are
        // skipped.
        if (sorted) continue;
        std::vector<std::pair<arma::uword, cx_double>> tmp;
        for (arma::uword k = b; k < e; ++k) tmp.emplace_back(ri[k], vals[k]);
        // Different rows of A have different places in the result, so no two keys in a column are
        // equal and the sort need not be stable. With rows = {2, 0}, a column holding rows 0 and 2
        // arrives as places {1, 0} and leaves as {0, 1}, values moving along.
        std::sort(tmp.begin(), tmp.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        for (arma::uword k = b; k < e; ++k) {
            ri[k] = tmp[k - b].first;
            vals[k] = tmp[k - b].second;
        }
    }
    const arma::uvec rowind(ri);
    const arma::cx_vec values(vals);
    return arma::sp_cx_mat(rowind, colptr, values, rows.n_elem, A.n_cols);
}

double infinity_norm(const arma::vec& x) {
    double best = 0.0;
    for (arma::uword i = 0; i < x.n_elem; ++i) {
        const double a = std::abs(x[i]);
        // A comparison with NaN is false, so without this test a NaN would be passed over and the
        // norm could look small.
        if (std::isnan(a)) return std::numeric_limits<double>::quiet_NaN();
        if (a > best) best = a;
    }
    return best;
}

namespace {

// Pass 2 of the derivative kernel: every entry's two derivatives, written
// to their places, from the bus currents Ibus and the normalised voltages E.
void write_bus_power_derivatives(const arma::sp_cx_mat& Ybus, const arma::cx_vec& V, const cx_double* Ibus,
                                 const cx_double* E, const std::vector<int64_t>& targets, double* values,
                                 BusPowerDerivativeWork& work) {
    const arma::uword n = Ybus.n_cols;
    const cx_double* Y = Ybus.values;
    const arma::uword* ri = Ybus.row_indices;
    const arma::uword* cp = Ybus.col_ptrs;
    const cx_double j(0.0, 1.0);
    // j·V[i], the same product for every entry of row i: made once per bus.
    work.jV.set_size(n);
    cx_double* jV = work.jV.memptr();
    // Pass 2 reads V, E and the currents but never changes them, so the order of the entries does
    // not matter.
    for (arma::uword i = 0; i < n; ++i) jV[i] = mul(j, V[i]);
    const int64_t* to = targets.data();
    for (arma::uword c = 0; c < n; ++c) {
        const cx_double vc = V[c];
        const cx_double ec = E[c];
        for (arma::uword e = cp[c]; e < cp[c + 1]; ++e) {
            const arma::uword i = ri[e];
            // Off the diagonal, dS_i/dVa_c = j·V_i·conj(−Y_ic·V_c) and dS_i/dVm_c =
            // V_i·conj(Y_ic·E_c). With both voltages 1 and Y_ic = 10j, the first is j·10j = −10,
            // an active part, and the second is −10j, a reactive part.
            cx_double dva = -mul(Y[e], vc);
            cx_double dvm = mul(V[i], std::conj(mul(Y[e], ec)));
            // Bus i's own voltage also multiplies its whole current, which adds these terms. They
            // are added only at a stored diagonal entry, so the pattern of Ybus must hold one for
            // each bus.
            if (i == c) {
                dva += Ibus[c];
                dvm += mul(std::conj(Ibus[c]), E[c]);
            }
            dva = mul(std::conj(dva), jV[i]);
            // Values are set, not added: two entries must not share a target, and positions no
            // target names keep what they held.
            const int64_t* t = to + 4 * e;
            if (t[0] >= 0) values[t[0]] = dva.real();
            if (t[1] >= 0) values[t[1]] = dva.imag();
            if (t[2] >= 0) values[t[2]] = dvm.real();
            if (t[3] >= 0) values[t[3]] = dvm.imag();
        }
    }
}

void check_derivative_inputs(const arma::sp_cx_mat& Ybus, const arma::cx_vec& V, const arma::vec& Vm,
                             const std::vector<int64_t>& targets) {
    const arma::uword n = Ybus.n_cols;
    if (Ybus.n_rows != n || V.n_elem != n || Vm.n_elem != n)
        throw std::logic_error(incompatible(Ybus.n_rows, Ybus.n_cols, V.n_elem, 1, "bus_power_voltage_derivatives"));
    // Brings the raw arrays and the entry count up to date, both for the length test below and for
    // the kernels that run after this check.
    Ybus.sync();
    if (targets.size() != 4 * Ybus.n_nonzero)
        throw std::logic_error("bus_power_derivatives_to_jacobian: four targets per stored entry of Ybus");
}

}  // namespace

void bus_power_derivatives_to_jacobian(const arma::sp_cx_mat& Ybus, const arma::cx_vec& V, const arma::vec& Vm,
                                       const std::vector<int64_t>& targets, double* values,
                                       BusPowerDerivativeWork& work) {
    check_derivative_inputs(Ybus, V, Vm, targets);
    const arma::uword n = Ybus.n_cols;
    const cx_double* Y = Ybus.values;
    const arma::uword* ri = Ybus.row_indices;
    const arma::uword* cp = Ybus.col_ptrs;
    work.Ibus.zeros(n);
    // Starts as a copy of V, so that a bus whose module is not above zero keeps V unchanged
    // instead of being divided by zero.
    work.E = V;
    cx_double* Ibus = work.Ibus.memptr();
    cx_double* E = work.E.memptr();

    // Pass 1: normalised voltages and bus currents.
    for (arma::uword c = 0; c < n; ++c) {
        if (Vm[c] > 0.0) E[c] /= Vm[c];
        const cx_double vc = V[c];
        for (arma::uword e = cp[c]; e < cp[c + 1]; ++e) Ibus[ri[e]] += mul(Y[e], vc);
    }
    write_bus_power_derivatives(Ybus, V, Ibus, E, targets, values, work);
}

// Skips the current sums of pass 1. Ibus enters the diagonal terms alone, so currents from another
// V would spoil just those and leave the other entries right.
void bus_power_derivatives_to_jacobian(const arma::sp_cx_mat& Ybus, const arma::cx_vec& V, const arma::vec& Vm,
                                       const arma::cx_vec& Ibus, const std::vector<int64_t>& targets,
                                       double* values, BusPowerDerivativeWork& work) {
    check_derivative_inputs(Ybus, V, Vm, targets);
    if (Ibus.n_elem != V.n_elem)
        throw std::logic_error(incompatible(Ibus.n_elem, 1, V.n_elem, 1, "bus_power_voltage_derivatives"));
    work.E = V;
    cx_double* E = work.E.memptr();
    for (arma::uword c = 0; c < V.n_elem; ++c)
        if (Vm[c] > 0.0) E[c] /= Vm[c];
    write_bus_power_derivatives(Ybus, V, Ibus.memptr(), E, targets, values, work);
}

std::pair<arma::cx_vec, arma::cx_vec> bus_power_voltage_derivatives(const arma::sp_cx_mat& Ybus,
                                                                    const arma::cx_vec& V, const arma::vec& Vm) {
    const arma::uword n = Ybus.n_cols;
    if (Ybus.n_rows != n || V.n_elem != n || Vm.n_elem != n)
        throw std::logic_error(incompatible(Ybus.n_rows, Ybus.n_cols, V.n_elem, 1, "bus_power_voltage_derivatives"));
    Ybus.sync();
    // Entry e's four parts side by side: Re, Im of dS/dVa, then of dS/dVm.
    const arma::uword nnz = Ybus.n_nonzero;
    std::vector<int64_t> targets(4 * nnz);
    // Each target is its own position, so entry 2 fills parts[8] to parts[11] and nothing is
    // skipped.
    for (size_t t = 0; t < targets.size(); ++t) targets[t] = static_cast<int64_t>(t);
    std::vector<double> parts(4 * nnz);
    BusPowerDerivativeWork work;
    bus_power_derivatives_to_jacobian(Ybus, V, Vm, targets, parts.data(), work);
    arma::cx_vec dVa(nnz);
    arma::cx_vec dVm(nnz);
    for (arma::uword e = 0; e < nnz; ++e) {
        dVa[e] = cx_double(parts[4 * e], parts[4 * e + 1]);
        dVm[e] = cx_double(parts[4 * e + 2], parts[4 * e + 3]);
    }
    return {std::move(dVa), std::move(dVm)};
}

// Marks the positions first and copies afterwards, so a position listed twice drops one entry
// only: {5, 6, 7} without positions {1, 1} gives {5, 7}. Counting the marks, not the positions,
// keeps the size right.
arma::vec shed_positions(const arma::vec& values, const arma::uvec& positions) {
    std::vector<char> drop(values.n_elem, 0);
    for (arma::uword k = 0; k < positions.n_elem; ++k) {
        if (positions[k] >= values.n_elem) throw_index_error();
        drop[positions[k]] = 1;
    }
    arma::uword kept = 0;
    for (char d : drop) kept += d ? 0 : 1;
    arma::vec out(kept);
    arma::uword o = 0;
    for (arma::uword i = 0; i < values.n_elem; ++i)
        if (!drop[i]) out[o++] = values[i];
    return out;
}

}  // namespace mivo
