/*
 * Turns a vector of bus angles, voltage modules and sharing factors into power mismatches and a
 * Jacobian, and adjusts the problem itself once the error is small. The index vectors made by
 * build_layout() fix what each position of x, fx and the Jacobian means, and the other methods
 * read them. A solver tries a step with check_error(), which leaves the live state alone, then
 * commits it with update(), which takes over the trial evaluation if the state matches. Every
 * change to S0, the admittances or the layout must raise inputs_version_, or an outdated
 * evaluation would be reused. update() may return a different x from the one it was given, and the
 * solver must go on from that one.
 */
#include "engine/simulations/power_flow/formulations/pf_basic_formulation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "engine/numerical_circuit/csc_positions.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "engine/simulations/power_flow/results_from_voltage.h"
#include "utils/console.h"
#include "utils/index_errors.h"

namespace mivo {

namespace {

// The start voltage, once every per-bus input has been checked against the
// island's bus count.
const arma::cx_vec& checked_inputs(const arma::cx_vec& V0, const arma::cx_vec& S0, const arma::cx_vec& I0,
                                   const arma::cx_vec& Y0, const arma::vec& Qmin, const arma::vec& Qmax,
                                   const NumericalCircuit& nc) {
    const arma::uword n = nc.bus_data.nbus;
    if (V0.n_elem != n || S0.n_elem != n || I0.n_elem != n || Y0.n_elem != n || Qmin.n_elem != n ||
        Qmax.n_elem != n)
        throw std::invalid_argument("PfBasicFormulation: every per-bus vector needs one entry per bus of the island");
    // Returning the vector lets the check run inside the base-class initialiser, before any member
    // is built from the inputs.
    return V0;
}

// The island's admittance matrices, computed only once the inputs passed the check.
AdmittanceMatrices checked_admittances(const arma::cx_vec& V0, const arma::cx_vec& S0, const arma::cx_vec& I0,
                                       const arma::cx_vec& Y0, const arma::vec& Qmin, const arma::vec& Qmax,
                                       const NumericalCircuit& nc) {
    checked_inputs(V0, S0, I0, Y0, Qmin, Qmax, nc);
    return nc.get_admittance_matrices();
}

// Keeps the order of the parts and neither sorts nor removes duplicates: [3, 5] and [1] give [3,
// 5, 1].
arma::uvec join(std::initializer_list<const arma::uvec*> parts) {
    arma::uword n = 0;
    for (const arma::uvec* p : parts) n += p->n_elem;
    arma::uvec out(n);
    arma::uword o = 0;
    for (const arma::uvec* p : parts)
        for (arma::uword v : *p) out[o++] = v;
    return out;
}

// The entries of a that are not in the ascending list b, in their order.
arma::uvec without(const arma::uvec& a, const arma::uvec& b) {
    std::vector<arma::uword> out;
    out.reserve(a.n_elem);
    for (const arma::uword v : a)
        if (!std::binary_search(b.begin(), b.end(), v)) out.push_back(v);
    return arma::uvec(out);
}

void polar_voltage(arma::cx_vec& V, const arma::vec& Vm, const arma::vec& Va) {
    V.set_size(Vm.n_elem);
    for (arma::uword i = 0; i < Vm.n_elem; ++i) V[i] = std::polar(Vm[i], Va[i]);
}

// Compares bytes rather than values, so 0.0 and -0.0 differ while identical NaN patterns match.
// The length test comes first because an empty vector may have no memory to compare.
bool same_bits(const arma::vec& a, const arma::vec& b) {
    return a.n_elem == b.n_elem && (a.n_elem == 0 || std::memcmp(a.memptr(), b.memptr(), a.n_elem * sizeof(double)) == 0);
}

// A longer x is accepted; the entries past n are not read.
void check_state_length(const arma::vec& x, arma::uword n) {
    if (x.n_elem < n) throw_index_error();
}

// J with one column per sharing group appended: −weight at the group's
// reactive rows (the last rows of J, one per sharing bus). The values of
// these columns never change; the earlier columns keep their positions in
// the value array.
arma::sp_mat with_sharing_columns(const arma::sp_mat& J, const ReactiveSharing& sharing) {
    // Flushes element writes that Armadillo may still hold in its cache, since the compressed
    // arrays are read directly below.
    J.sync();
    const arma::uword ne = sharing.buses.n_elem;
    const arma::uword ng = sharing.regulated.n_elem;
    const arma::uword first_row = J.n_rows - ne;
    // Each sharing bus belongs to one group and so adds exactly one entry, which is why ne more
    // places are enough.
    arma::uvec rows(J.n_nonzero + ne);
    arma::vec values(J.n_nonzero + ne);
    arma::uvec colptr(J.n_cols + ng + 1);
    for (arma::uword e = 0; e < J.n_nonzero; ++e) {
        rows[e] = J.row_indices[e];
        values[e] = J.values[e];
    }
    for (arma::uword c = 0; c <= J.n_cols; ++c) colptr[c] = J.col_ptrs[c];
    arma::uword o = J.n_nonzero;
    for (arma::uword g = 0; g < ng; ++g) {
        for (arma::uword e = 0; e < ne; ++e) {  // ascending rows
            // With 10 rows, groups [0, 0, 1] and weights [0.5, 0.5, 1], first_row is 7: the first
            // new column gets -0.5 in rows 7 and 8, the second gets -1 in row 9.
            if (sharing.group[e] != g) continue;
            rows[o] = first_row + e;
            values[o++] = -sharing.weight[e];
        }
        colptr[J.n_cols + g + 1] = o;
    }
    // Stored zeros must survive, because jacobian() later writes values by position in this array;
    // dropping one would shift every position after it.
    return sparse_keep_zeros(rows, colptr, values, J.n_rows, J.n_cols + ng);
}

}  // namespace

PfBasicFormulation::PfBasicFormulation(const arma::cx_vec& V0, const arma::cx_vec& S0_, const arma::cx_vec& I0_,
                                       const arma::cx_vec& Y0_, const arma::vec& Qmin_, const arma::vec& Qmax_,
                                       const NumericalCircuit& nc_, const PowerFlowOptions& options_)
    : PfBasicFormulation(V0, S0_, I0_, Y0_, Qmin_, Qmax_, nc_,
                         checked_admittances(V0, S0_, I0_, Y0_, Qmin_, Qmax_, nc_), options_) {}

PfBasicFormulation::PfBasicFormulation(const arma::cx_vec& V0, const arma::cx_vec& S0_, const arma::cx_vec& I0_,
                                       const arma::cx_vec& Y0_, const arma::vec& Qmin_, const arma::vec& Qmax_,
                                       const NumericalCircuit& nc_, AdmittanceMatrices given,
                                       const PowerFlowOptions& options_)
    : PfBasicFormulation(V0, S0_, I0_, Y0_, Qmin_, Qmax_, nc_, std::optional<AdmittanceMatrices>(std::move(given)),
                         nullptr, options_) {}

PfBasicFormulation::PfBasicFormulation(const arma::cx_vec& V0, const arma::cx_vec& S0_, const arma::cx_vec& I0_,
                                       const arma::cx_vec& Y0_, const arma::vec& Qmin_, const arma::vec& Qmax_,
                                       const NumericalCircuit& nc_, PfIslandCache& cache,
                                       const PowerFlowOptions& options_)
    : PfBasicFormulation(V0, S0_, I0_, Y0_, Qmin_, Qmax_, nc_, std::nullopt, &cache, options_) {}

// Either own or cache must be given, as adm_ falls back to the cache when own is empty. The
// declaration order in the class matters: S0 is set before indices reads it, and own_adm_ before
// adm_ points into it.
PfBasicFormulation::PfBasicFormulation(const arma::cx_vec& V0, const arma::cx_vec& S0_, const arma::cx_vec& I0_,
                                       const arma::cx_vec& Y0_, const arma::vec& Qmin_, const arma::vec& Qmax_,
                                       const NumericalCircuit& nc_, std::optional<AdmittanceMatrices> own,
                                       PfIslandCache* cache, const PowerFlowOptions& options_)
    : PfFormulationTemplate(checked_inputs(V0, S0_, I0_, Y0_, Qmin_, Qmax_, nc_), options_),
      S0(S0_),
      I0(I0_),
      Y0(Y0_),
      Qmin(Qmin_),
      Qmax(Qmax_),
      nc(nc_),
      indices(arma::real(S0), nc.bus_data.bus_types),
      shunt_control(nc),
      droop_control(S0, nc),
      own_adm_(std::move(own)),
      adm_(own_adm_ ? &*own_adm_ : &cache->admittances()),
      cache_(cache) {
    // Runs before the slack control and the layout are built, since both read the bus lists of
    // indices.
    indices.link_remote_controls(nc);
    if (options.distributed_slack) slack_control = DistributedSlack(nc, indices.vd, slack_participation(nc));
    build_layout();
}

// Copies on first use: the shared matrices are duplicated once and adm_ is redirected to the copy,
// so later changes do not reach the cache. A reference obtained from adm() before that still
// refers to the shared matrices.
AdmittanceMatrices& PfBasicFormulation::own_admittances() {
    if (!own_adm_) {
        own_adm_.emplace(*adm_);
        adm_ = &*own_adm_;
    }
    return *own_adm_;
}

void PfBasicFormulation::build_layout() {
    // With pv [1], pq [2, 3], pqv [5], p [4] and no sharing, the angles are those of [1, 2, 3, 5,
    // 4] and the modules those of [2, 3, 4]. The reactive rows are [2, 3, 5], so there are 8
    // unknowns and 8 equations.
    idx_dVa = join({&indices.pv, &indices.pq, &indices.pqv, &indices.p});
    idx_dVm = join({&indices.pq, &indices.p});
    idx_dP = idx_dVa;
    update_reactive_sharing(sharing, lambda, indices, nc);
    if (indices.held_locally.is_empty()) {
        idx_dQ = join({&indices.pq, &indices.pqv, &sharing.buses});
    } else {
        // A regulated bus that shares with its regulators has its reactive row among theirs.
        const arma::uvec pqv_rows = without(indices.pqv, indices.held_locally);
        // Leaving these buses in would give them two identical reactive rows. held_locally must be
        // ascending, as without() searches it by bisection.
        idx_dQ = join({&indices.pq, &pqv_rows, &sharing.buses});
    }
    pattern_ready_ = false;
    // Makes both stored evaluations outdated, even where angles and modules stay the same.
    ++inputs_version_;
}

// V needs no comparison because it is computed from Va and Vm. An evaluation made at version 4 is
// rejected at version 5 even if the state is identical.
bool PfBasicFormulation::evaluated_at(const Evaluation& e) const {
    return e.valid && e.inputs == inputs_version_ && same_bits(Va, e.Va) && same_bits(Vm, e.Vm) &&
           same_bits(lambda, e.lambda);
}

// Writes only the unknowns, so slack angles and regulated modules keep their values. V, Scalc and
// fx still belong to the former state until update() brings them up to date.
void PfBasicFormulation::set_x(const arma::vec& x) {
    const arma::uword na = idx_dVa.n_elem;
    const arma::uword nm = idx_dVm.n_elem;
    check_state_length(x, na + nm + lambda.n_elem);
    for (arma::uword k = 0; k < na; ++k) Va(idx_dVa[k]) = x[k];
    for (arma::uword k = 0; k < nm; ++k) Vm(idx_dVm[k]) = x[na + k];
    for (arma::uword g = 0; g < lambda.n_elem; ++g) lambda[g] = x[na + nm + g];
}

arma::vec PfBasicFormulation::get_x() {
    const arma::uword na = idx_dVa.n_elem;
    const arma::uword nm = idx_dVm.n_elem;
    arma::vec x(na + nm + lambda.n_elem);
    for (arma::uword k = 0; k < na; ++k) x[k] = Va(idx_dVa[k]);
    for (arma::uword k = 0; k < nm; ++k) x[na + k] = Vm(idx_dVm[k]);
    for (arma::uword g = 0; g < lambda.n_elem; ++g) x[na + nm + g] = lambda[g];
    return x;
}

// The specified power is recomputed on each call because the current and admittance parts vary
// with the module. Results go only to the return value and the output arguments, so the same code
// serves trial and live states.
arma::vec PfBasicFormulation::mismatch(const arma::vec& Vm_, const arma::cx_vec& V_, const arma::vec& lambda_,
                                       arma::cx_vec& Scalc_, arma::cx_vec& I_) const {
    const arma::cx_vec Sspec = compute_specified_power(S0, I0, Y0, Vm_);
    Scalc_ = compute_power(adm_->Ybus, V_, I_);
    arma::vec f = stack_mismatch(Scalc_, Sspec, idx_dP, idx_dQ);
    // The sharing buses' reactive rows come last.
    if (!sharing.empty()) sharing.add_to_mismatch(f, f.n_elem - sharing.buses.n_elem, lambda_);
    return f;
}

PfCheckResult PfBasicFormulation::check_error(const arma::vec& x) {
    const arma::uword na = idx_dVa.n_elem;
    const arma::uword nm = idx_dVm.n_elem;
    check_state_length(x, na + nm + lambda.n_elem);
    // Cleared first, so that an exception part-way cannot leave a half-written evaluation marked
    // as usable.
    trial_.valid = false;
    // Starts from the full live vectors, so the buses without an unknown are included and
    // evaluated_at() can later compare whole vectors.
    trial_.Va = Va;
    trial_.Vm = Vm;
    for (arma::uword k = 0; k < na; ++k) trial_.Va(idx_dVa[k]) = x[k];
    for (arma::uword k = 0; k < nm; ++k) trial_.Vm(idx_dVm[k]) = x[na + k];
    if (lambda.is_empty())
        trial_.lambda.reset();
    else
        trial_.lambda = x.subvec(na + nm, arma::size(lambda));
    polar_voltage(trial_.V, trial_.Vm, trial_.Va);
    trial_.f = mismatch(trial_.Vm, trial_.V, trial_.lambda, trial_.Scalc, trial_.I);
    trial_.inputs = inputs_version_;
    trial_.valid = true;
    return {x, infinity_norm(trial_.f)};
}

PfUpdateResult PfBasicFormulation::update(const arma::vec& x, double ref_error) {
    arma::vec x_out = x;
    set_x(x);
    // A second update with the same state and inputs finds current_ still valid and skips the
    // evaluation entirely.
    if (!evaluated_at(current_)) {
        if (evaluated_at(trial_)) {
            // The state check_error evaluated last: take its evaluation over
            // (its angles and modules are this state's, bit for bit).
            V.swap(trial_.V);
            // Swapping avoids copying large vectors; trial_ is left with the old buffers, which is
            // why it is invalidated below.
            Scalc.swap(trial_.Scalc);
            Ibus_.swap(trial_.I);
            fx.swap(trial_.f);
            current_.Va.swap(trial_.Va);
            current_.Vm.swap(trial_.Vm);
            current_.lambda.swap(trial_.lambda);
        } else {
            current_.valid = false;
            ibus_current_ = false;
            polar_voltage(V, Vm, Va);
            fx = mismatch(Vm, V, lambda, Scalc, Ibus_);
            current_.Va = Va;
            current_.Vm = Vm;
            current_.lambda = lambda;
        }
        ibus_current_ = true;
        current_.inputs = inputs_version_;
        current_.valid = true;
    }
    trial_.valid = false;
    error = infinity_norm(fx);

    // Controls only once the error is small (a NaN error runs none).
    if (error < 100.0 * ref_error && error < controls_start_tolerance) {
        // Raised before any control runs and even if none acts; the worst outcome is one extra
        // evaluation at the next update.
        ++inputs_version_;  // the controls may change S0 and adm
        bool changed = false;
        if (options.control_Q && indices.p.n_elem + indices.pv.n_elem > 0) {
            // A switched P bus, and the PQV bus it may free, keep their
            // present modules as new unknowns.
            if (indices.apply_reactive_limits(Scalc, S0, Qmin, Qmax, I0, Y0, Vm) != 0) {
                // The layout must be rebuilt before get_x() reads it. If one PV bus becomes PQ,
                // idx_dVm gains an entry and x grows by one, so the caller's old vector no longer
                // fits.
                build_layout();
                x_out = get_x();
                changed = true;
            }
        }
        // A grid without controlled shunts keeps the admittances it was given.
        if (!shunt_control.shunt_idx.is_empty() && shunt_control.apply(Vm, own_admittances())) {
            // The bus currents were computed with the former admittances, and the Jacobian pattern
            // may no longer suit the new ones.
            pattern_ready_ = false;
            ibus_current_ = false;
            changed = true;
        }
        // Both results are stored before being tested, so that neither control is skipped when an
        // earlier one has acted. The slack control sees S0 as the droop control left it.
        const bool droop = droop_control.apply(S0, Vm);
        const bool slack = slack_control.apply(Scalc, S0, I0, Y0, Vm, options.tolerance);
        if (changed || droop || slack) {
            // Same voltage, new injections, admittances or layout: the mismatch must be taken
            // again, and fx may change length.
            fx = get_fx();
            error = infinity_norm(fx);
        }
    }
    // Tested after the controls, so a control that raises the error above the tolerance sends the
    // solver on. A NaN error compares false and never counts as converged.
    converged = error < options.tolerance;
    return {fx, std::move(x_out), converged, error};
}

uint64_t PfBasicFormulation::size() { return idx_dVa.n_elem + idx_dVm.n_elem + lambda.n_elem; }

arma::vec PfBasicFormulation::get_fx() {
    // Evaluates at the stored V, which update() rebuilds and set_x() does not, so call it after an
    // update. The flag stays down while Ibus_ is being overwritten.
    ibus_current_ = false;
    fx = mismatch(Vm, V, lambda, Scalc, Ibus_);
    ibus_current_ = true;
    return fx;
}

void PfBasicFormulation::build_jacobian_pattern() {
    const arma::sp_cx_mat& Y = adm_->Ybus;
    // The matrix is built once per pattern; jacobian() writes its values in
    // place. With the cache's admittance pattern the cache keeps it (and its
    // factorisation) for the next solve of the island.
    layout_ = nullptr;
    // The cached layout has no sharing columns, so it serves only without sharing. Its positions
    // refer to the cache's Ybus, hence the comparison of stored entry counts.
    if (cache_ && sharing.empty() && Y.n_nonzero == cache_->admittances().Ybus.n_nonzero) {
        layout_ = &cache_->layout(idx_dVa, idx_dVm, idx_dQ);
    } else {
        jacobian_ = power_flow_jacobian_pattern(Y, idx_dVa, idx_dVm, idx_dP, idx_dQ, jac_targets_);
        if (!sharing.empty()) jacobian_ = with_sharing_columns(jacobian_, sharing);
    }
    // jacobian() compares this count with the present Ybus and rebuilds the pattern when they
    // differ.
    pattern_ybus_nnz_ = Y.n_nonzero;
    pattern_ready_ = true;
}

// The returned reference is to storage that the next call overwrites in place; take get_J() for a
// copy that lasts.
const arma::sp_mat& PfBasicFormulation::jacobian() {
    if (options.verbose > 1) {
        std::ostringstream os;
        // The dense copy holds every pair of buses: 1000 buses need 16 MB.
        arma::cx_mat(adm_->Ybus).print(os);
        write_stdout("Ybus:\n\n" + os.str());
    }
    if (!pattern_ready_ || pattern_ybus_nnz_ != adm_->Ybus.n_nonzero) build_jacobian_pattern();

    arma::sp_mat& J = layout_ ? layout_->jacobian : jacobian_;
    const std::vector<int64_t>& targets = layout_ ? layout_->targets : jac_targets_;
    // The bus currents of the last evaluation at V serve when they are still current.
    if (ibus_current_)
        bus_power_derivatives_to_jacobian(adm_->Ybus, V, Vm, Ibus_, targets, arma::access::rwp(J.values),
                                          derivative_work_);
    else
        bus_power_derivatives_to_jacobian(adm_->Ybus, V, Vm, targets, arma::access::rwp(J.values), derivative_work_);
    return J;
}

SparseLuReal& PfBasicFormulation::factorize_jacobian(const arma::sp_mat& J, SparseLuStatus& status) {
    // Only a matrix with the size and entry count of the cached layout goes to its kept
    // factorisation; others use the base class. The returned object then belongs to the cache, not
    // to this formulation.
    if (layout_ && J.n_rows == layout_->jacobian.n_rows && J.n_nonzero == layout_->jacobian.n_nonzero) {
        status = factorize_in_sequence(layout_->lu, J, layout_->pinned);
        return layout_->lu;
    }
    return PfFormulationTemplate::factorize_jacobian(J, status);
}

arma::sp_mat PfBasicFormulation::get_J() { return jacobian(); }

NumericPowerFlowResults PfBasicFormulation::get_solution(int64_t iterations) {
    // The solve is over: the last trial evaluation and the derivative work
    // space are let go before the results are built (an update after this
    // evaluates afresh, to the same values).
    trial_ = Evaluation();
    derivative_work_ = BusPowerDerivativeWork();
    // The bus and branch vectors are all written below.
    NumericPowerFlowResults r(0, 0, nc.hvdc_data.nelm, nc.vsc_data.nelm);
    r.V = V;
    r.Scalc = Scalc;
    r.tap_module = nc.active_branch_data.tap_module;
    r.tap_angle = nc.active_branch_data.tap_angle;
    // These are the matrices solved with, which the shunt control may have changed from those of
    // nc.
    const AdmittanceMatrices& a = *adm_;
    // The PV buses' active power is the specified one at the solved modules,
    // their current and admittance loads included.
    results_from_voltage(r, nc, compute_specified_power(S0, I0, Y0, Vm), a.Yshunt_bus, V, Vm, indices.vd,
                         indices.pv, a.Ybus, a.Yf, a.Yt, ibus_current_ ? &Ibus_ : nullptr);
    // Scaled last, because results_from_voltage() receives Scalc in per unit.
    r.Scalc *= nc.Sbase;
    r.converged = converged;
    r.norm_f = error;
    r.iterations = iterations;
    r.elapsed = elapsed;
    return r;
}

// Follows the order of get_x(), with bus numbers as suffixes: angles [1, 2, 3, 5, 4] and modules
// [2, 3, 4] put dVm_2 at position 5, counting from 0.
std::vector<std::string> PfBasicFormulation::get_x_names() {
    std::vector<std::string> names;
    names.reserve(size());
    for (arma::uword b : idx_dVa) names.push_back("dVa_" + std::to_string(b));
    for (arma::uword b : idx_dVm) names.push_back("dVm_" + std::to_string(b));
    for (arma::uword b : sharing.regulated) names.push_back("dlambda_" + std::to_string(b));
    return names;
}

std::vector<std::string> PfBasicFormulation::get_fx_names() {
    std::vector<std::string> names;
    names.reserve(idx_dP.n_elem + idx_dQ.n_elem);
    for (arma::uword b : idx_dP) names.push_back("dP_" + std::to_string(b));
    for (arma::uword b : idx_dQ) names.push_back("dQ_" + std::to_string(b));
    return names;
}

}  // namespace mivo
