// Jacobian of the AC/DC formulation: analytic, from a 12 x 13 grid of
// blocks (equation block x unknown block) assembled straight into
// compressed-column arrays, or by forward differences of the mismatch.

#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/numerical_circuit/sparse_helpers.h"
#include "engine/simulations/power_flow/formulations/derivative_kernels.h"
#include "engine/simulations/power_flow/formulations/pf_acdc_formulation.h"

namespace mivo {

namespace {

using cx = std::complex<double>;
// The link droop is stored in MW per degree while the angle unknowns are in radians, so its slope
// takes this factor and a division by Sbase. With 1 MW/deg and Sbase = 100 the slope is 57.2958 /
// 100 = 0.573 per unit per radian.
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

// Row blocks, in the order of f.
enum Row { rP, rQ, rLoss, rBalance, rImax, rDroop, rHvdcLoss, rHvdcInj, rPf, rPt, rQf, rQt, kRows };
// Column blocks, in the order of x.
enum Col { cVa, cVm, cPfp, cPfn, cPt, cQt, cPfH, cPtH, cQfH, cQtH, cM, cTau, cLambda, kCols };

// Local triplets of one block built by hand.
struct BlockTriplets {
    // Rows and columns are counted from the block's own corner; assemble adds the row offsets and
    // places the columns.
    std::vector<arma::uword> rows, cols;
    std::vector<double> values;
    void add(arma::uword r, arma::uword c, double v) {
        rows.push_back(r);
        cols.push_back(c);
        values.push_back(v);
    }
    arma::sp_mat build(arma::uword n_rows, arma::uword n_cols) const {
        return sparse_from_triplets(n_rows, n_cols, rows, cols, values);
    }
};

arma::uword bus_at(arma::sword b, arma::uword nbus) { return matrix_checks::bus_position(b, nbus); }

// Returns -1 both for a negative or too large index and for an element outside the mapped set, so
// callers need one test, >= 0, before they add an entry.
int64_t at(const std::vector<int64_t>& map, arma::sword i) {
    if (i < 0 || static_cast<arma::uword>(i) >= map.size()) return -1;
    return map[static_cast<arma::uword>(i)];
}

// J from its blocks, column by column, each column's entries taken from the
// blocks from top to bottom with their rows offset. Blocks left empty (0 x 0)
// hold no entry; a block of the wrong shape is a logic error.
arma::sp_mat assemble(const std::array<std::array<arma::sp_mat, kCols>, kRows>& B,
                      const std::array<arma::uword, kRows>& row_sizes, const std::array<arma::uword, kCols>& col_sizes) {
    // Running sum of the block heights: heights 3, 2, 4 give offsets 0, 3, 5, and the last element
    // holds the total number of rows.
    std::array<arma::uword, kRows + 1> row_off{};
    for (int r = 0; r < kRows; ++r) row_off[r + 1] = row_off[r] + row_sizes[r];
    arma::uword n_cols = 0;
    arma::uword nnz = 0;
    for (int c = 0; c < kCols; ++c) n_cols += col_sizes[c];
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const arma::sp_mat& b = B[r][c];
            if (b.n_rows == 0 && b.n_cols == 0) continue;
            if (b.n_rows != row_sizes[r] || b.n_cols != col_sizes[c])
                throw std::logic_error("Jacobian block of the wrong shape");
            // Armadillo may hold recent element changes in a cache; sync moves them into the
            // column arrays, which the copy loop below reads directly.
            b.sync();
            nnz += b.n_nonzero;
        }
    // nnz is an upper bound, because stored zeros are counted here and dropped while copying; both
    // arrays are cut to the real count at the end.
    arma::uvec rowind(nnz);
    arma::vec values(nnz);
    arma::uvec colptr(n_cols + 1);
    colptr[0] = 0;
    arma::uword e_out = 0;
    arma::uword col_out = 0;
    for (int c = 0; c < kCols; ++c) {
        for (arma::uword j = 0; j < col_sizes[c]; ++j) {
            // Going through the row blocks from top to bottom keeps the row indices of a column
            // ascending, which compressed-column storage needs. Reordering this loop would break
            // the matrix without any error here.
            for (int r = 0; r < kRows; ++r) {
                const arma::sp_mat& b = B[r][c];
                if (b.n_rows == 0 && b.n_cols == 0) continue;
                for (arma::uword e = b.col_ptrs[j]; e < b.col_ptrs[j + 1]; ++e) {
                    // Dropping zeros makes the sparsity pattern depend on the state: an entry can
                    // vanish at one iterate and return at the next, so the pattern must not be
                    // taken as constant.
                    if (b.values[e] == 0.0) continue;
                    rowind[e_out] = row_off[r] + b.row_indices[e];
                    values[e_out] = b.values[e];
                    ++e_out;
                }
            }
            // Written for empty columns too, where it repeats the previous value; every column
            // needs its end position.
            colptr[++col_out] = e_out;
        }
    }
    rowind.resize(e_out);
    values.resize(e_out);
    return arma::sp_mat(rowind, colptr, values, row_off[kRows], n_cols);
}

}  // namespace

arma::sp_mat PfAcDcWithNegativePoles::get_J() {
    return options.use_autodiff_jacobian ? get_J_forward_difference() : get_J_analytic();
}

// Costs one evaluation of the mismatch plus one per unknown, all without commit, so the
// formulation's state is the same afterwards. It needs none of the block formulas, which makes it
// a check on get_J_analytic when an equation changes.
arma::sp_mat PfAcDcWithNegativePoles::get_J_forward_difference() {
    arma::vec x = get_x();
    const arma::vec f0 = compute_f(x, false);
    const arma::uword n = x.n_elem;
    std::vector<arma::uword> rowind;
    std::vector<double> values;
    arma::uvec colptr(n + 1);
    colptr[0] = 0;
    for (arma::uword j = 0; j < n; ++j) {
        const double x0 = x[j];
        // The step is relative for large unknowns and absolute for small ones, so it neither
        // drowns in rounding nor becomes zero: x = 250 gives h = 2.5e-5, x = 0 gives h = 1e-7.
        const double h = std::abs(x0) > 1.0 ? 1e-7 * std::abs(x0) : 1e-7;
        x[j] = x0 + h;
        const arma::vec f1 = compute_f(x, false);
        // Put back from the saved value rather than by subtracting h, so no rounding residue leaks
        // into the following columns.
        x[j] = x0;
        if (f1.n_elem != f0.n_elem) matrix_checks::throw_incompatible("subtraction", f1.n_elem, 1, f0.n_elem, 1);
        for (arma::uword i = 0; i < f0.n_elem; ++i) {
            const double d = (f1[i] - f0[i]) / h;
            // Equations that do not depend on x[j] give the same value twice and a difference of
            // exactly zero, so this test alone makes the result sparse.
            if (d == 0.0) continue;
            rowind.push_back(i);
            values.push_back(d);
        }
        colptr[j + 1] = rowind.size();
    }
    return arma::sp_mat(arma::uvec(rowind), colptr, arma::vec(values), f0.n_elem, n);
}

// Reads the committed members (Vm, Va, the converter and link powers, m, admittances) and takes no
// x, so the point of interest must have been committed through compute_f first. Each block is
// differentiated with the other unknowns held fixed; quantities that follow a voltage are added by
// the chain rule.
arma::sp_mat PfAcDcWithNegativePoles::get_J_analytic() {
    const arma::uword nbus = nc.bus_data.nbus;
    const arma::uword nbr = nc.passive_branch_data.nelm;
    const arma::uword nvsc = nc.vsc_data.nelm;
    const arma::uword nhvdc = nc.hvdc_data.nelm;
    const double Sbase = nc.Sbase;
    const VscData& vd = nc.vsc_data;
    const HvdcData& hd = nc.hvdc_data;
    const arma::ivec& F = nc.passive_branch_data.F;
    const arma::ivec& T = nc.passive_branch_data.T;
    const AdmittanceMatrices& Y = admittances;

    // The order must match enum Row and the layout of f, since the blocks are placed by position
    // only. The links appear twice, for their loss rows and their injection rows.
    std::array<arma::uword, kRows> row_sizes = {
        i_k_p.n_elem,      i_k_q.n_elem,       i_vsc_loss.n_elem, i_vsc_neg.n_elem,
        i_vsc_imax.n_elem, i_vsc_droop.n_elem, i_hvdc.n_elem,     i_hvdc.n_elem,
        i_k_pf.n_elem,     i_k_pt.n_elem,      i_k_qf.n_elem,     i_k_qt.n_elem};
    // Same rule for enum Col and the layout of x. The four link columns share i_hvdc, so column r
    // of each belongs to the same link as row r of the link equations.
    std::array<arma::uword, kCols> col_sizes = {
        i_u_va.n_elem,     i_u_vm.n_elem,     i_u_pfp_vsc.n_elem, i_u_pfn_vsc.n_elem,
        i_u_pt_vsc.n_elem, i_u_qt_vsc.n_elem, i_hvdc.n_elem,      i_hvdc.n_elem,
        i_hvdc.n_elem,     i_hvdc.n_elem,     m.n_elem,           tau.n_elem,         lambda.n_elem};
    std::array<std::array<arma::sp_mat, kCols>, kRows> B;

    // Derived quantities of the committed state.
    arma::vec m_full = tap_module;
    // The controlled modules are taken from the unknowns m, the others keep their fixed value,
    // giving one module per branch for the derivative kernels.
    if (!i_u_m.is_empty()) m_full.elem(i_u_m) = m;
    arma::cx_vec Vc(nbus);
    for (arma::uword i = 0; i < nbus; ++i) Vc[i] = std::polar(Vm[i], Va[i]);

    // Inverse maps of the column sets of buses, converters and links.
    const std::vector<int64_t> va_col = inverse_index_map(nbus, i_u_va);
    const std::vector<int64_t> vm_col = inverse_index_map(nbus, i_u_vm);
    const std::vector<int64_t> q_row = inverse_index_map(nbus, i_k_q);
    const std::vector<int64_t> pfp_col = inverse_index_map(nvsc, i_u_pfp_vsc);
    const std::vector<int64_t> pfn_col = inverse_index_map(nvsc, i_u_pfn_vsc);
    const std::vector<int64_t> loss_row = inverse_index_map(nvsc, i_vsc_loss);

    // Slope of the reactive set point that follows the AC voltage, per
    // converter (0 where Qt is an unknown or a fixed value).
    arma::vec dq(nvsc, arma::fill::zeros);
    // These converters have no Qt unknown, so their reactive power reaches the Jacobian through
    // the Vm column of the AC bus. The slope enters three equations: the reactive balance, the
    // converter loss and the current limit.
    for (arma::uword n : i_vsc_q) dq[n] = vsc_q_setpoint_slope(n, Vm(bus_at(vd.T(n), nbus)));

    // ---- Bus balances.
    auto [dS_dVa, dS_dVm] = bus_power_voltage_derivative_matrices(Y.Ybus, Vc, Vm);
    // The specified injection depends on Vm through its current and
    // admittance parts: dSspec_i/dVm_i = conj(I0_i) + 2·conj(Y0_i)·Vm_i.
    const arma::cx_vec dspec = arma::conj(I0) + 2.0 * arma::conj(Y0) % Vm;
    // Must come before the split into real and imaginary parts, as it corrects both. With I0 = 0.1
    // + 0.05j the conjugate lowers the P diagonal by 0.1 and raises the Q diagonal by 0.05.
    if (arma::any(arma::abs(dspec) > 0.0)) dS_dVm -= sp_diag(dspec);
    const arma::sp_mat dP_dVa = sp_real(dS_dVa), dQ_dVa = sp_imag(dS_dVa);
    const arma::sp_mat dP_dVm = sp_real(dS_dVm), dQ_dVm = sp_imag(dS_dVm);
    B[rP][cVa] = sp_submatrix(dP_dVa, i_k_p, i_u_va);
    B[rP][cVm] = sp_submatrix(dP_dVm, i_k_p, i_u_vm);
    B[rQ][cVa] = sp_submatrix(dQ_dVa, i_k_q, i_u_va);
    B[rQ][cVm] = sp_submatrix(dQ_dVm, i_k_q, i_u_vm);
    {
        BlockTriplets t;  // the converters' voltage-following reactive power at their AC bus
        for (arma::uword n : i_vsc_q) {
            if (dq[n] == 0.0) continue;
            const int64_t r = at(q_row, vd.T(n));
            const int64_t c = at(vm_col, vd.T(n));
            // The row and the column belong to the same AC bus. If its magnitude is fixed or it
            // has no reactive balance, there is nothing to add.
            if (r >= 0 && c >= 0) t.add(static_cast<arma::uword>(r), static_cast<arma::uword>(c), dq[n]);
        }
        if (!t.values.empty()) B[rQ][cVm] += t.build(row_sizes[rQ], col_sizes[cVm]);
    }
    // Device powers enter the bus balances linearly, so these blocks depend on the connections and
    // index sets but not on the voltages. Each power goes to its own terminal: positive pole at F,
    // negative pole at F_dcn, AC side at T.
    B[rP][cPfp] = bus_element_incidence(nbus, nvsc, i_k_p, i_u_pfp_vsc, vd.F);
    B[rP][cPfn] = bus_element_incidence(nbus, nvsc, i_k_p, i_u_pfn_vsc, vd.F_dcn);
    B[rP][cPt] = bus_element_incidence(nbus, nvsc, i_k_p, i_u_pt_vsc, vd.T);
    B[rP][cPfH] = bus_element_incidence(nbus, nhvdc, i_k_p, i_hvdc, hd.F);
    B[rP][cPtH] = bus_element_incidence(nbus, nhvdc, i_k_p, i_hvdc, hd.T);
    B[rQ][cQt] = bus_element_incidence(nbus, nvsc, i_k_q, i_u_qt_vsc, vd.T);
    // The reactive powers of the links occur in no other equation, so these two blocks hold the
    // only entries of their columns.
    B[rQ][cQfH] = bus_element_incidence(nbus, nhvdc, i_k_q, i_hvdc, hd.F);
    B[rQ][cQtH] = bus_element_incidence(nbus, nhvdc, i_k_q, i_hvdc, hd.T);
    if (!i_u_m.is_empty()) {
        // Separate calls for P and Q because i_k_p and i_k_q select different buses; the real part
        // serves the first and the imaginary part the second.
        const arma::sp_cx_mat dSp = bus_power_tap_module_derivative(nbus, i_k_p, i_u_m, F, T, Y.yff, Y.yft, Y.ytf,
                                                                    m_full, Vc);
        const arma::sp_cx_mat dSq = bus_power_tap_module_derivative(nbus, i_k_q, i_u_m, F, T, Y.yff, Y.yft, Y.ytf,
                                                                    m_full, Vc);
        B[rP][cM] = sp_real(dSp);
        B[rQ][cM] = sp_imag(dSq);
    }
    if (!i_u_tau.is_empty()) {
        // Only the mutual admittances yft and ytf are needed: a phase shift does not alter the
        // self admittances.
        B[rP][cTau] = sp_real(bus_power_tap_angle_derivative(nbus, i_k_p, i_u_tau, F, T, Y.yft, Y.ytf, Vc));
        B[rQ][cTau] = sp_imag(bus_power_tap_angle_derivative(nbus, i_k_q, i_u_tau, F, T, Y.yft, Y.ytf, Vc));
    }

    if (!sharing.empty()) {
        BlockTriplets t;  // the shares of the sharing P buses, whose rows end the reactive block
        // The rows are found by counting back from the end: 10 reactive rows and 3 sharing buses
        // start at row 7. This relies on build_bus_sets leaving these buses last in i_k_q, in the
        // order of sharing.buses.
        const arma::uword first = row_sizes[rQ] - sharing.buses.n_elem;
        for (arma::uword e = 0; e < sharing.buses.n_elem; ++e) t.add(first + e, sharing.group[e], -sharing.weight[e]);
        B[rQ][cLambda] = t.build(row_sizes[rQ], col_sizes[cLambda]);
    }

    // ---- Converter losses.
    B[rLoss][cVm] = vsc_loss_vm_derivative(nvsc, nbus, i_vsc_loss, i_u_vm, vd.alpha2, vd.alpha3, Vm, Pt_vsc, Qt_vsc,
                                           vd.T);
    {
        BlockTriplets t;  // through the voltage-following reactive power
        for (arma::uword n : i_vsc_q) {
            if (dq[n] == 0.0) continue;
            const int64_t r = loss_row[n];
            const int64_t c = at(vm_col, vd.T(n));
            if (r < 0 || c < 0) continue;
            const double vm = Vm(bus_at(vd.T(n), nbus));
            // The small constant keeps S above zero for an idle converter: with Pt = Qt = 0, S is
            // 1e-10 and the quotient Qt / S is 0 instead of undefined.
            const double S = std::sqrt(Pt_vsc(n) * Pt_vsc(n) + Qt_vsc(n) * Qt_vsc(n) + 1e-20);
            // Derivative of alpha2·I + alpha3·I² with I = S / Vm. For alpha2 = 0.01, alpha3 =
            // 0.02, Vm = 1, Pt = 0.6 and Qt = 0.8 it is 0.008 + 0.032 = 0.04.
            const double dloss_dq = vd.alpha2(n) / vm * Qt_vsc(n) / S + 2.0 * vd.alpha3(n) * Qt_vsc(n) / (vm * vm);
            t.add(static_cast<arma::uword>(r), static_cast<arma::uword>(c), dloss_dq * dq[n]);
        }
        if (!t.values.empty()) B[rLoss][cVm] += t.build(row_sizes[rLoss], col_sizes[cVm]);
    }
    // The loss equation subtracts the terminal powers from the computed loss, hence the constant
    // -1.
    B[rLoss][cPfp] = negative_unit_block(nvsc, i_vsc_loss, i_u_pfp_vsc);
    B[rLoss][cPfn] = negative_unit_block(nvsc, i_vsc_loss, i_u_pfn_vsc);
    B[rLoss][cPt] = vsc_loss_pt_derivative(nvsc, i_vsc_loss, i_u_pt_vsc, vd.alpha2, vd.alpha3, Vm, Pt_vsc, Qt_vsc, vd.T);
    B[rLoss][cQt] = vsc_loss_qt_derivative(nvsc, i_vsc_loss, i_u_qt_vsc, vd.alpha2, vd.alpha3, Vm, Pt_vsc, Qt_vsc, vd.T);

    // ---- Pole balance: Pfp·Re(V[n]) + Pfn·Re(V[p]).
    {
        // The balance makes the two pole currents equal and opposite. With Re(V[p]) = 1, Re(V[n])
        // = 0.5 and Pfp = 0.5, Pfn must be -0.25. The real part is Vm·cos(Va), which gives the
        // sine and cosine terms below.
        BlockTriplets tva, tvm, tpfp, tpfn;
        for (arma::uword r = 0; r < i_vsc_neg.n_elem; ++r) {
            const arma::uword k = i_vsc_neg[r];
            const arma::uword p = bus_at(vd.F(k), nbus);
            const arma::uword n = bus_at(vd.F_dcn(k), nbus);
            if (va_col[n] >= 0) tva.add(r, va_col[n], -Pfp_vsc(k) * Vm(n) * std::sin(Va(n)));
            if (va_col[p] >= 0) tva.add(r, va_col[p], -Pfn_vsc(k) * Vm(p) * std::sin(Va(p)));
            if (vm_col[n] >= 0) tvm.add(r, vm_col[n], Pfp_vsc(k) * std::cos(Va(n)));
            if (vm_col[p] >= 0) tvm.add(r, vm_col[p], Pfn_vsc(k) * std::cos(Va(p)));
            // Crosswise on purpose: the positive pole's power is multiplied by the negative pole's
            // voltage, and the other way round.
            if (pfp_col[k] >= 0) tpfp.add(r, pfp_col[k], Vc(n).real());
            if (pfn_col[k] >= 0) tpfn.add(r, pfn_col[k], Vc(p).real());
        }
        B[rBalance][cVa] = tva.build(row_sizes[rBalance], col_sizes[cVa]);
        B[rBalance][cVm] = tvm.build(row_sizes[rBalance], col_sizes[cVm]);
        B[rBalance][cPfp] = tpfp.build(row_sizes[rBalance], col_sizes[cPfp]);
        B[rBalance][cPfn] = tpfn.build(row_sizes[rBalance], col_sizes[cPfn]);
    }

    // ---- Current limits: (Pt² + Qt²)/Vm² − Imax².
    {
        const std::vector<int64_t> pt_col = inverse_index_map(nvsc, i_u_pt_vsc);
        const std::vector<int64_t> qt_col = inverse_index_map(nvsc, i_u_qt_vsc);
        BlockTriplets tvm, tpt, tqt;
        for (arma::uword r = 0; r < i_vsc_imax.n_elem; ++r) {
            const arma::uword k = i_vsc_imax[r];
            const arma::uword b = bus_at(vd.T(k), nbus);
            const double vm = Vm(b);
            const double S2 = Pt_vsc(k) * Pt_vsc(k) + Qt_vsc(k) * Qt_vsc(k);
            if (vm_col[b] >= 0)
                tvm.add(r, vm_col[b], -2.0 * S2 / (vm * vm * vm) + 2.0 * Qt_vsc(k) / (vm * vm) * dq[k]);
            if (pt_col[k] >= 0) tpt.add(r, pt_col[k], 2.0 * Pt_vsc(k) / (vm * vm));
            if (qt_col[k] >= 0) tqt.add(r, qt_col[k], 2.0 * Qt_vsc(k) / (vm * vm));
        }
        B[rImax][cVm] = tvm.build(row_sizes[rImax], col_sizes[cVm]);
        B[rImax][cPt] = tpt.build(row_sizes[rImax], col_sizes[cPt]);
        B[rImax][cQt] = tqt.build(row_sizes[rImax], col_sizes[cQt]);
    }

    // ---- DC droops: Pfp − D(|V[F]|).
    {
        BlockTriplets tvm, tpfp;
        for (arma::uword r = 0; r < i_vsc_droop.n_elem; ++r) {
            const arma::uword k = i_vsc_droop[r];
            const arma::uword p = bus_at(vd.F(k), nbus);
            // Takes the position r in i_vsc_droop, not the converter number k. Outside the droop's
            // bands the slope is 0 and the row depends on Pfp alone.
            const double kdroop = vsc_dc_droop_slope(r, Vm(p));
            if (vm_col[p] >= 0 && kdroop != 0.0) tvm.add(r, vm_col[p], -kdroop);
            if (pfp_col[k] >= 0) tpfp.add(r, pfp_col[k], 1.0);
        }
        B[rDroop][cVm] = tvm.build(row_sizes[rDroop], col_sizes[cVm]);
        B[rDroop][cPfp] = tpfp.build(row_sizes[rDroop], col_sizes[cPfp]);
    }

    // ---- HVDC links: losses r_pu·(Pf/Vm[F])² − Pf − Pt and injections
    // Pf − Pset − droop·(Va[F] − Va[T]).
    {
        BlockTriplets lvm, lpf, lpt, iva, ipf;
        for (arma::uword r = 0; r < i_hvdc.n_elem; ++r) {
            const arma::uword k = i_hvdc[r];
            const arma::uword hf = bus_at(hd.F(k), nbus);
            const arma::uword ht = bus_at(hd.T(k), nbus);
            const double r_pu = hvdc_r_pu(hd.r(k), hd.Vnf(k), Sbase);
            const double vm = Vm(hf);
            const double pf = Pf_hvdc(k);
            // Only the voltage at the from end matters, since the loss is computed from the
            // current there. For r_pu = 0.02, Pf = 0.5 and Vm = 1 this entry is -0.01 and the Pf
            // entry below is 0.04 / 2 - 1 = -0.98.
            if (vm_col[hf] >= 0) lvm.add(r, vm_col[hf], -2.0 * r_pu * pf * pf / (vm * vm * vm));
            lpf.add(r, r, 2.0 * r_pu * pf / (vm * vm) - 1.0);
            lpt.add(r, r, -1.0);
            const double kd = hvdc_angle_droop[k] * kDegreesPerRadian / Sbase;
            // Without angle droop the injection row simply holds Pf at its set point and has no
            // angle entries.
            if (kd != 0.0) {
                if (va_col[hf] >= 0) iva.add(r, va_col[hf], -kd);
                if (va_col[ht] >= 0) iva.add(r, va_col[ht], kd);
            }
            ipf.add(r, r, 1.0);
        }
        B[rHvdcLoss][cVm] = lvm.build(row_sizes[rHvdcLoss], col_sizes[cVm]);
        B[rHvdcLoss][cPfH] = lpf.build(row_sizes[rHvdcLoss], col_sizes[cPfH]);
        B[rHvdcLoss][cPtH] = lpt.build(row_sizes[rHvdcLoss], col_sizes[cPtH]);
        B[rHvdcInj][cVa] = iva.build(row_sizes[rHvdcInj], col_sizes[cVa]);
        B[rHvdcInj][cPfH] = ipf.build(row_sizes[rHvdcInj], col_sizes[cPfH]);
    }

    // ---- Controlled branch flows.
    const auto from_blocks = [&](const arma::uvec& rows, bool imaginary, Row rb) {
        if (rows.is_empty()) return;
        const auto part = [&](const arma::sp_cx_mat& A) { return imaginary ? sp_imag(A) : sp_real(A); };
        B[rb][cVa] = part(from_power_va_derivative(nbus, rows, i_u_va, Y.yft, Vm, Va, F, T));
        B[rb][cVm] = part(from_power_vm_derivative(nbus, rows, i_u_vm, Y.yff, Y.yft, Vm, Va, F, T));
        // The tap blocks are indexed by branch, not by bus. If i_u_m is empty the block has no
        // columns, which still agrees with col_sizes as long as m has one entry per i_u_m entry.
        B[rb][cM] = part(from_power_tap_module_derivative(nbr, rows, i_u_m, F, T, Y.yff, Y.yft, m_full, Vc));
        B[rb][cTau] = part(from_power_tap_angle_derivative(nbr, rows, i_u_tau, F, T, Y.yft, Vc));
    };
    const auto to_blocks = [&](const arma::uvec& rows, bool imaginary, Row rb) {
        if (rows.is_empty()) return;
        const auto part = [&](const arma::sp_cx_mat& A) { return imaginary ? sp_imag(A) : sp_real(A); };
        B[rb][cVa] = part(to_power_va_derivative(nbus, rows, i_u_va, Y.ytf, Vm, Va, F, T));
        B[rb][cVm] = part(to_power_vm_derivative(nbus, rows, i_u_vm, Y.ytt, Y.ytf, Vm, Va, F, T));
        // Unlike the from side, no self admittance is passed: ytt does not change with the tap
        // module.
        B[rb][cM] = part(to_power_tap_module_derivative(nbr, rows, i_u_m, F, T, Y.ytf, m_full, Vc));
        B[rb][cTau] = part(to_power_tap_angle_derivative(nbr, rows, i_u_tau, F, T, Y.ytf, Vc));
    };
    from_blocks(i_k_pf, false, rPf);
    to_blocks(i_k_pt, false, rPt);
    from_blocks(i_k_qf, true, rQf);
    to_blocks(i_k_qt, true, rQt);

    return assemble(B, row_sizes, col_sizes);
}

}  // namespace mivo
