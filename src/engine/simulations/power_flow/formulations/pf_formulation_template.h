#pragma once
// The interface through which the Newton-type methods drive a formulation of
// the power-flow equations of one island: the vector of unknowns x, the
// mismatch f(x), its sparse Jacobian, the controls applied between
// iterations and the conversion of the final state into results.

#include <chrono>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "engine/simulations/power_flow/power_flow_options.h"
#include "utils/sparse_lu.h"

namespace mivo {

// A trial state and its error.
struct PfCheckResult {
    arma::vec x;
    double error = 0.0;
};

// The outcome of accepting a state: new mismatch, new state (its length
// changes when the controls change the unknowns), convergence and error.
struct PfUpdateResult {
    arma::vec fx;
    arma::vec x;
    bool converged = false;
    double error = 0.0;
};

class PfFormulationTemplate {
public:
    // V = V0, Vm = |V0|, Va = arg V0, Scalc zeros, fx empty, error 0, not
    // converged; keeps a copy of the options.
    PfFormulationTemplate(const arma::cx_vec& V0, const PowerFlowOptions& options);
    PfFormulationTemplate(const PfFormulationTemplate&) = default;
    PfFormulationTemplate& operator=(const PfFormulationTemplate&) = default;
    virtual ~PfFormulationTemplate() = default;

    // Writes x into the state without evaluating anything.
    virtual void set_x(const arma::vec& x);
    // The vector of unknowns of the current state (length size()).
    virtual arma::vec get_x();
    // Error of a trial state, without changing the formulation.
    virtual PfCheckResult check_error(const arma::vec& x);
    // Accepts x: new state, mismatch and error; the controls may act when the
    // error is below 100·ref_error and below controls_start_tolerance.
    virtual PfUpdateResult update(const arma::vec& x, double ref_error);
    // Number of unknowns.
    virtual uint64_t size();
    // Mismatch of the current state.
    virtual arma::vec get_fx();
    // Jacobian of the mismatch at the current state (rows: mismatch entries,
    // columns: unknowns).
    virtual arma::sp_mat get_J();
    // The same Jacobian kept by the formulation: valid until the next call of
    // jacobian() or get_J(). A formulation with a fixed pattern refills its
    // values in place (no allocation per iteration); the default keeps get_J().
    virtual const arma::sp_mat& jacobian();
    // Factorises J (the matrix of jacobian() or get_J()) and returns the
    // factorisation to solve with; status tells how it went. The first
    // factorisation of a pattern by this formulation starts from that
    // pattern's reference (J becomes the new reference unless it is the
    // reference), the later ones refactorise the last factors: a solve
    // depends on nothing its thread solved before. The default takes the
    // thread's factorisation of J's pattern.
    virtual SparseLuReal& factorize_jacobian(const arma::sp_mat& J, SparseLuStatus& status);
    // The results of the current state.
    virtual NumericPowerFlowResults get_solution(int64_t iterations);
    // One name per unknown and per mismatch entry.
    virtual std::vector<std::string> get_x_names();
    virtual std::vector<std::string> get_fx_names();
    // Labelled prints on standard output ("%f" numbers). The names must match
    // the vector or matrix; otherwise std::logic_error naming the condition.
    virtual void print_x(const arma::vec& x, const std::string& title);
    virtual void print_fx(const arma::vec& fx_, const std::string& title);
    virtual void print_J(const arma::sp_mat& J, const std::string& title);

    // start_time = now.
    void tic();
    // elapsed = seconds since start_time; also returned.
    double toc();

    arma::cx_vec V;   // bus voltages, p.u.
    arma::vec Vm;     // |V|
    arma::vec Va;     // arg V, rad
    arma::cx_vec Scalc;  // computed bus power of the last evaluation, p.u.
    arma::vec fx;        // last mismatch
    double error = 0.0;  // infinity norm of fx
    bool converged = false;
    double controls_start_tolerance;
    PowerFlowOptions options;
    double elapsed = 0.0;  // seconds
    std::chrono::system_clock::time_point start_time{};

protected:
    // The factorisation of J by lu as factorize_jacobian() describes; with
    // pinned the first one starts from lu's reference whatever J is.
    SparseLuStatus factorize_in_sequence(SparseLuReal& lu, const arma::sp_mat& J, bool pinned);

    arma::sp_mat jacobian_;  // the matrix jacobian() returns

private:
    std::vector<const SparseLuReal*> factorised_;  // factorisations used so far
};

// out[k] = |a[k] / b[k]| on OpenMP threads (at most 8); out is resized.
void parallel_abs_ratio(arma::vec& out, const arma::cx_vec& a, const arma::cx_vec& b);

// Three-phase helpers.
// |V[k]| > 1e-12 (false for k outside V).
bool phase_voltage_nonzero(const arma::cx_vec& V, arma::uword k);
// c·V/|V|: the current of a constant-current load c across V; 0 when
// |V| ≤ 1e-12. The load draws conj(c)·|V|, as a load current does in the
// single-phase bus injections (a positive imaginary part gives reactive
// power to the bus).
std::complex<double> constant_current_injection(std::complex<double> V, std::complex<double> c);
// Load S between phase nodes i and j: I = S / (V[i] − V[j]); target[i] −=
// conj(I), target[j] += conj(I); nothing when |S| = 0, a node is outside V
// or target, either voltage or their difference is at most 1e-12.
void add_delta_load_current(arma::cx_vec& target, const arma::cx_vec& V, arma::uword i, arma::uword j,
                            std::complex<double> S);
// Constant-current load I0 between phase nodes p and q, under the same
// conditions: I = (I0/√3)·(V[p] − V[q])/|V[p] − V[q]|; Id[p] −= I,
// Id[q] += I (the single-phase sign, as constant_current_injection).
void add_delta_current_load(arma::cx_vec& Id, const arma::cx_vec& V, arma::uword p, arma::uword q,
                            std::complex<double> I0);

}  // namespace mivo
