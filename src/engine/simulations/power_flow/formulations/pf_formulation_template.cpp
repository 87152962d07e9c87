/*
 * Supplies the neutral defaults of the formulation interface together with the parts that derived
 * formulations share: the start state, the order in which Jacobians are factorised, labelled
 * prints, timing and three-phase load currents. The constructor splits the start voltages into
 * magnitude and angle, and the default overrides then leave that state untouched and report no
 * unknowns. The default Jacobian route runs from get_J() through jacobian() into a stored matrix,
 * which a caller can hand to factorize_jacobian(). Factorisation is the one stateful path, since
 * each formulation remembers which factorisation objects it has already used. The free functions
 * at the end keep no state and work only on their arguments.
 */
#include "engine/simulations/power_flow/formulations/pf_formulation_template.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include <omp.h>

#include "utils/console.h"
#include "utils/logger.h"

namespace mivo {

namespace {

// The lower bound of 1 keeps the thread count valid, and the upper bound of 8 limits the team on
// large machines: 64 available threads give 8, 4 give 4.
int omp_threads() { return std::max(1, std::min(omp_get_max_threads(), 8)); }

}  // namespace

PfFormulationTemplate::PfFormulationTemplate(const arma::cx_vec& V0, const PowerFlowOptions& options_)
    : V(V0),
      Vm(V0.n_elem),
      Va(V0.n_elem),
      Scalc(V0.n_elem, arma::fill::zeros),
      controls_start_tolerance(options_.controls_start_tolerance),
      options(options_) {
    // A plain loop: starting a thread team costs more than the arithmetic,
    // and far more on a loaded machine.
    const auto n = static_cast<long long>(V0.n_elem);
    const std::complex<double>* v = V0.memptr();
    double* vm = Vm.memptr();
    double* va = Va.memptr();
    for (long long i = 0; i < n; ++i) {
        vm[i] = std::abs(v[i]);
        // The angle lies in [-π, π], so -1 + 0i gives π. A zero voltage gives an angle of 0 with
        // the usual IEEE arithmetic, not an error.
        va[i] = std::atan2(v[i].imag(), v[i].real());
    }
}

void PfFormulationTemplate::set_x(const arma::vec&) {}

arma::vec PfFormulationTemplate::get_x() { return arma::vec(); }

// 1e20 is so large that a formulation without its own check does not pass for converged under any
// practical tolerance.
PfCheckResult PfFormulationTemplate::check_error(const arma::vec& x) { return {x, 1e20}; }

PfUpdateResult PfFormulationTemplate::update(const arma::vec&, double) { return {fx, get_x(), converged, error}; }

uint64_t PfFormulationTemplate::size() { return 0; }

arma::vec PfFormulationTemplate::get_fx() { return fx; }

arma::sp_mat PfFormulationTemplate::get_J() { return arma::sp_mat(); }

const arma::sp_mat& PfFormulationTemplate::jacobian() {
    // The assignment replaces the matrix behind references returned earlier, so a caller that
    // needs the old values must copy them first.
    jacobian_ = get_J();
    return jacobian_;
}

SparseLuReal& PfFormulationTemplate::factorize_jacobian(const arma::sp_mat& J, SparseLuStatus& status) {
    SparseLuReal& lu = thread_power_flow_lu(J);
    status = factorize_in_sequence(lu, J, false);
    return lu;
}

SparseLuStatus PfFormulationTemplate::factorize_in_sequence(SparseLuReal& lu, const arma::sp_mat& J, bool pinned) {
    // Objects are recognised by address. Once lu is in the list, its last factors are reused,
    // whatever the value of pinned.
    if (std::find(factorised_.begin(), factorised_.end(), &lu) != factorised_.end()) return lu.refactorize(J);
    // Recorded before the outcome is known, so a first factorisation that fails still sends the
    // next call down the refactorize() path.
    factorised_.push_back(&lu);
    if (lu.has_reference() && (pinned || lu.is_reference(J))) return lu.refactorize_from_reference(J);
    return lu.set_reference(J);
}

NumericPowerFlowResults PfFormulationTemplate::get_solution(int64_t) { return NumericPowerFlowResults(0, 0, 0, 0); }

std::vector<std::string> PfFormulationTemplate::get_x_names() { return {}; }

std::vector<std::string> PfFormulationTemplate::get_fx_names() { return {}; }

namespace {

// Indexes names without a bounds check; the callers compare the lengths first.
void print_named_vector(const arma::vec& v, const std::vector<std::string>& names, const std::string& title) {
    std::string out = title + "\n";
    for (arma::uword i = 0; i < v.n_elem; ++i) out += names[i] + "\t" + format_fixed(v[i]) + "\n";
    write_stdout(out);
}

}  // namespace

void PfFormulationTemplate::print_x(const arma::vec& x, const std::string& title) {
    const std::vector<std::string> names = get_x_names();
    if (x.n_elem != names.size()) throw std::logic_error("x.size() == names.size()");
    print_named_vector(x, names, title);
}

void PfFormulationTemplate::print_fx(const arma::vec& fx_, const std::string& title) {
    const std::vector<std::string> names = get_fx_names();
    if (fx_.n_elem != names.size()) throw std::logic_error("fx_.size() == names.size()");
    print_named_vector(fx_, names, title);
}

void PfFormulationTemplate::print_J(const arma::sp_mat& J, const std::string& title) {
    const std::vector<std::string> col_names = get_x_names();
    const std::vector<std::string> row_names = get_fx_names();
    if (J.n_rows != row_names.size()) throw std::logic_error("J.n_rows == row_names.size()");
    if (J.n_cols != col_names.size()) throw std::logic_error("J.n_cols == col_names.size()");
    // The dense copy makes the zeros print too, and takes n_rows·n_cols doubles whatever the
    // sparsity.
    const arma::mat D(J);
    std::string out = title + "\n\t";
    for (const auto& c : col_names) out += c + "\t";
    out += "\n";
    for (arma::uword i = 0; i < D.n_rows; ++i) {
        out += row_names[i] + "\t";
        for (arma::uword j = 0; j < D.n_cols; ++j) out += format_fixed(D(i, j)) + "\t";
        out += "\n";
    }
    write_stdout(out);
}

void PfFormulationTemplate::tic() { start_time = std::chrono::system_clock::now(); }

double PfFormulationTemplate::toc() {
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now() - start_time).count();
    // start_time is the clock's epoch until tic() runs, so toc() measures a meaningful interval
    // only after it.
    elapsed = static_cast<double>(ns) / 1e9;
    return elapsed;
}

void parallel_abs_ratio(arma::vec& out, const arma::cx_vec& a, const arma::cx_vec& b) {
    // Checked before the parallel loop because an exception may not leave an OpenMP region.
    if (a.n_elem != b.n_elem) {
        std::ostringstream os;
        os << "element-wise division: incompatible matrix dimensions: " << a.n_elem << "x1 and " << b.n_elem
           << "x1";
        throw std::logic_error(os.str());
    }
    out.set_size(a.n_elem);
    const auto n = static_cast<long long>(a.n_elem);
    const std::complex<double>* pa = a.memptr();
    const std::complex<double>* pb = b.memptr();
    double* po = out.memptr();
#pragma omp parallel for num_threads(omp_threads()) schedule(static)
    // Each iteration writes only its own element, so no locking is needed. For example, a = 3 + 4i
    // over b = 2 gives 2.5.
    for (long long k = 0; k < n; ++k) po[k] = std::abs(pa[k] / pb[k]);
}

bool phase_voltage_nonzero(const arma::cx_vec& V, arma::uword k) { return k < V.n_elem && std::abs(V[k]) > 1e-12; }

std::complex<double> constant_current_injection(std::complex<double> V, std::complex<double> c) {
    const double m = std::abs(V);
    if (m <= 1e-12) return {0.0, 0.0};
    // Dividing by m keeps only the direction of V, so the current's magnitude stays |c|: c = 2
    // gives 2i at V = 0.5i and also at V = i.
    return c * V / m;
}

void add_delta_load_current(arma::cx_vec& target, const arma::cx_vec& V, arma::uword i, arma::uword j,
                            std::complex<double> S) {
    if (S == 0.0) return;  // a NaN power is drawn, to show in the mismatch
    if (i >= V.n_elem || j >= V.n_elem || i >= target.n_elem || j >= target.n_elem) return;
    // The negated comparisons also reject NaN voltages, which a plain "<= 1e-12" test would let
    // through.
    if (!(std::abs(V[i]) > 1e-12) || !(std::abs(V[j]) > 1e-12)) return;
    const std::complex<double> dv = V[i] - V[j];
    if (!(std::abs(dv) > 1e-12)) return;
    const std::complex<double> I = S / dv;
    target[i] -= std::conj(I);
    target[j] += std::conj(I);
}

void add_delta_current_load(arma::cx_vec& Id, const arma::cx_vec& V, arma::uword p, arma::uword q,
                            std::complex<double> I0) {
    if (I0 == 0.0) return;
    if (p >= V.n_elem || q >= V.n_elem || p >= Id.n_elem || q >= Id.n_elem) return;
    if (!(std::abs(V[p]) > 1e-12) || !(std::abs(V[q]) > 1e-12)) return;
    const std::complex<double> dv = V[p] - V[q];
    const double m = std::abs(dv);
    if (!(m > 1e-12)) return;
    const std::complex<double> I = (I0 / 1.7320508075688772) * dv / m;
    Id[p] -= I;
    Id[q] += I;
}

}  // namespace mivo
