#pragma once
// The outer-loop controls of an island's power flow, applied between the
// numerical steps: reactive power limits of PV buses, discrete shunt steps,
// generator Q-V droop and the distributed slack. Each changes the injection
// vector S (per unit), the bus lists or the admittances in place and reports
// whether it acted, so that its caller can recompute the mismatch.

#include <cmath>
#include <complex>
#include <cstdint>
#include <optional>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/admittance_matrices.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/simulation_indices.h"

namespace mivo {

// Limits (Qmax, Qmin) of the net reactive injection of each bus, per unit,
// for the PV-to-PQ switch: the circuit's generation limits shifted by what
// else the bus injects (loads and fixed devices), taken from the specified
// injection S. The switch then compares the generators' own output with
// their limits and, when it fixes a bus at a limit, keeps the bus's loads.
std::pair<arma::vec, arma::vec> bus_reactive_power_limits(const NumericalCircuit& nc, const arma::cx_vec& S);

// The limit that the devices of bus d pass, if any: they give Im(Scalc[d])
// less the reactive injection Im(conj(I[d] + Y[d]·vm)·vm) of the current and
// admittance parts of the bus's loads at vm = Vm[d]; the result is Qmax[d]
// when that is above it, Qmin[d] when below (strict tests), else nothing.
// std::out_of_range when d is outside a vector.
std::optional<double> reactive_limit_passed(const arma::cx_vec& Scalc, const arma::vec& Qmin, const arma::vec& Qmax,
                                            const arma::cx_vec& I, const arma::cx_vec& Y, const arma::vec& Vm,
                                            arma::uword d);

// Reactive limits of the PV buses: a PV bus d whose devices pass a limit
// (reactive_limit_passed) gets Im(S[d]) = that limit, so that its devices
// give exactly the limit as a PQ bus, and moves to pq (kept ascending); the
// remaining PV buses keep their order. Returns the number of
// buses switched. A bus position outside the vectors raises
// std::out_of_range before anything changes.
uint64_t apply_reactive_limits(arma::uvec& pq, arma::uvec& pv, const arma::cx_vec& Scalc, arma::cx_vec& S,
                               const arma::vec& Qmin, const arma::vec& Qmax, const arma::cx_vec& I,
                               const arma::cx_vec& Y, const arma::vec& Vm);

// Several buses regulating the voltage of one bus together (P buses of one
// PQV bus, and the PQV bus itself when devices of its own hold it too:
// SimulationIndices::held_locally) share its reactive power: bus b of group g
// injects, with its voltage-controlling devices, Qmin_b + λ_g·(Qmax_b −
// Qmin_b) of their summed range, or λ_g itself when a range of the group is
// unusable (equal shares). Each such bus then has a reactive equation
//   Im(Scalc − Sspec)[b] + offset − weight·λ_g = 0
// (in place of the plain one of a regulated bus among them) and each group
// one more unknown λ_g: the equations stay one per unknown.
struct ReactiveSharing {
    arma::uvec buses;      // the sharing buses, grouped by the bus they regulate, ascending (it may be one)
    arma::uvec group;      // per entry of buses, its group
    arma::uvec regulated;  // per group, the regulated bus
    arma::vec offset;      // per entry, p.u.: the devices' specified Q less Qmin (or less 0)
    arma::vec weight;      // per entry, p.u.: Qmax − Qmin (or 1)
    arma::vec start_lambda;  // per group: 0.5 (the middle of the ranges), or 0 for equal shares

    bool empty() const { return regulated.is_empty(); }
    // λ of the groups, taken from an earlier sharing's λ where a group
    // regulates the same bus, else the start value.
    arma::vec carry_lambda(const ReactiveSharing& before, const arma::vec& lambda_before) const;
    // Adds offset − weight·λ to the rows first_row + e of f, one per entry.
    void add_to_mismatch(arma::vec& f, arma::uword first_row, const arma::vec& lambda) const;
};

// The sharing groups of the linked remote controls of indices (empty when
// no PQV bus has two holders; nothing is computed then).
ReactiveSharing reactive_sharing(const SimulationIndices& indices, const NumericalCircuit& nc);

// Rebuilds sharing for the present bus lists of indices (after a layout
// change), keeping the λ of each group that regulates the same bus as before.
// Nothing is computed while fewer than two holders are left and no group was.
void update_reactive_sharing(ReactiveSharing& sharing, arma::vec& lambda, const SimulationIndices& indices,
                             const NumericalCircuit& nc);

// Adds dY to the diagonal entry (b, b) of Y in place (the stored pattern,
// structural zeros included, is kept). When the entry is not stored it is
// created and its offset in the value array is returned (every later entry
// moves up by one); otherwise the result is kNoPosition. std::out_of_range
// when b is outside Y.
arma::uword add_to_diagonal(arma::sp_cx_mat& Y, arma::uword b, std::complex<double> dY);

// Discrete voltage control of the controllable shunts: every active shunt in
// Discrete mode moves one step of its tables when its bus voltage leaves
// [vmin, vmax].
class ShuntStepControlState {
public:
    ShuntStepControlState() = default;
    explicit ShuntStepControlState(const NumericalCircuit& nc);

    double Sbase = 100.0;
    arma::uvec shunt_idx;   // positions in the shunt block of the controlled shunts
    arma::ivec positions;   // current step of every shunt of the block
    arma::ivec bus;         // per controlled shunt, its bus
    arma::vec vmax;         // per controlled shunt, p.u.
    arma::vec vmin;
    std::vector<std::vector<double>> g_table;  // per controlled shunt, MW at 1 p.u. per step
    std::vector<std::vector<double>> b_table;  // MVAr at 1 p.u. per step

    // One decision for the k-th controlled shunt at voltage modules Vm: true
    // when it steps; then bus_out is its bus and dY the admittance change
    // (per unit) and its position is updated.
    bool step(arma::uword k, const arma::vec& Vm, int64_t& bus_out, std::complex<double>& dY);

    // Steps every controlled shunt at most once; each change is added to
    // adm.Yshunt_bus and to the diagonal of adm.Ybus at the shunt's bus (the
    // branch position index of adm stays valid). True when any shunt stepped.
    bool apply(const arma::vec& Vm, AdmittanceMatrices& adm);
};

// Reactive Q-V droop of the generators in QVDroop mode.
class QvDroopControlState {
public:
    QvDroopControlState() = default;
    QvDroopControlState(const arma::cx_vec& S, const NumericalCircuit& nc);

    arma::vec Q0;       // per bus, Im(S) at construction
    arma::vec q_out;    // per generator, last droop output, p.u.
    arma::uvec gens;    // generators in droop mode
    arma::uvec buses;   // their distinct buses, ascending
    arma::ivec gen_bus;  // per generator
    arma::vec k_droop;
    arma::vec dead_band;  // p.u. voltage
    arma::vec v;          // voltage set point, p.u.
    arma::vec qmin;       // p.u.
    arma::vec qmax;       // p.u.

    // Restores Im(S) at the droop buses, then adds each droop generator's
    // output k·(dev ∓ band)·qmax (clamped to [qmin, qmax]) where its voltage
    // deviation v − Vm leaves the dead band. True when any output is non-zero.
    bool apply(arma::cx_vec& S, const arma::vec& Vm);
};

// Whether a unit's nominal power (MVA) can weigh its share of the
// distributed slack: a finite positive number.
inline bool usable_slack_weight(double snom) { return std::isfinite(snom) && snom > 0.0; }

// The weights of the distributed slack: per bus, the usable nominal power
// (MVA) of its active generators and batteries; a unit whose nominal power
// is not usable takes no share. When no active unit of the circuit has a
// usable one, every active unit weighs 1 (equal shares).
arma::vec slack_participation(const NumericalCircuit& nc);

// The distributed slack of one solve: every unit in service gives its set
// point plus a share of the imbalance (load and losses less the set points)
// in proportion to its weight, the set points of the units of the buses
// marked slack counting as 0 (a bus held as slack for want of one keeps
// them). Each pass hands what the slack buses give beyond their specified
// power to every bus by the weights, so that repeated passes settle where
// the slack buses give exactly their own share.
class DistributedSlack {
public:
    DistributedSlack() = default;
    // vd: the slack buses of nc; weights: per bus (slack_participation).
    // Nothing is distributed when the weights do not add up to a positive
    // number. std::out_of_range when a slack bus lies outside the weights.
    DistributedSlack(const NumericalCircuit& nc, const arma::uvec& vd, const arma::vec& weights);

    // One pass: Scalc the computed bus power; S the injections (changed);
    // I, Y the current and admittance injections, read at the modules Vm as
    // the mismatch reads them. The first pass takes the set points of the
    // units of the buses marked slack out of S. True when S changed: on the
    // first pass (when it held such a set point) or when the slack buses give
    // more than tolerance beyond their specified power. std::out_of_range
    // when a slack bus lies outside a vector, std::logic_error ("addition")
    // when S and the weights differ in length.
    bool apply(const arma::cx_vec& Scalc, arma::cx_vec& S, const arma::cx_vec& I, const arma::cx_vec& Y,
               const arma::vec& Vm, double tolerance);

private:
    arma::uvec vd_;
    arma::vec share_;      // per bus, the weight over the total (empty: nothing to distribute)
    arma::vec slack_set_;  // per entry of vd, the active set points of its units, p.u.
    bool started_ = false;
};

}  // namespace mivo
