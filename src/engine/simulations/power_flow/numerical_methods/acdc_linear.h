#pragma once
// Linear ("DC") power flow of one island that may hold DC buses, DC
// branches and VSC converters: one linear system B·θ = P over one unknown
// per free bus. For an AC bus the unknown is the voltage angle and a branch
// conducts b·(θf − θt − τ) with b = 1/(X·m); for a DC bus the same unknown
// stands for the DC voltage and a DC branch conducts (θf − θt)/R. The
// converters move active power between their DC and AC buses without
// losses: a fixed set point, an angle droop against a reference bus
// (clamped to the converter rating in a few re-solves), or, for the
// converter that regulates the DC voltage of its DC island, whatever
// balances the other converters of that DC island. Reactive power, losses,
// currents and HVDC links play no part.

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"
#include "utils/logger.h"

namespace mivo {

// Texts of the log entries of this method.
inline constexpr const char* kAcDcLinearDevice = "ACDC linear power flow";
inline constexpr const char* kMixedBranch = "Branch is neither fully AC nor fully DC";
inline constexpr const char* kFailedLinearSolution = "Failed linear system solution";
inline constexpr const char* kFailedSaturationSolution = "Failed saturation linear system solution";

// The converters' linear controls, one entry per converter.
struct VscLinearControls {
    explicit VscLinearControls(arma::uword nvsc = 0);

    arma::Col<int32_t> is_angle_droop;  // 1: angle droop
    arma::Col<int32_t> is_vdc_control;  // 1: regulates its DC voltage
    arma::vec P_set;                    // DC to AC, per unit
    arma::vec droop_gain;               // per unit power per radian
    arma::ivec droop_bus;               // reference bus of the droop, -1 none
    arma::uvec dc_island;               // DC island of the converter's DC bus
};

// Triplets of the linear system's matrix, summed when it is assembled.
struct LinearSystemTriplets {
    std::vector<arma::uword> rows;
    std::vector<arma::uword> cols;
    std::vector<double> values;
    void add(arma::uword r, arma::uword c, double v) {
        rows.push_back(r);
        cols.push_back(c);
        values.push_back(v);
    }
};

// The converters' contribution to the bus injections (per unit, nbus
// entries); the angle-droop terms of the unclamped droop converters are
// appended to B. P_sat holds the clamped power of each converter, NaN while
// it is not clamped.
arma::vec vsc_linear_injections(const NumericalCircuit& nc, const VscLinearControls& controls,
                                LinearSystemTriplets& B, const arma::vec& P_sat);

// Each converter's active power from its DC to its AC side at the angles
// theta (per unit).
arma::vec vsc_linear_powers(const NumericalCircuit& nc, const VscLinearControls& controls, const arma::vec& theta,
                            const arma::vec& P_sat);

// The linear AC/DC power flow of an island. Bbus and Bf: the island's linear
// admittance matrices; S0, I0, Y0: its specified injections per bus (per
// unit); initial: the island's starting results, of which only V is read;
// tap_angle: per branch (rad); vd: the slack buses. The shunts' conductance
// draws its 1 p.u. power; the bus powers are those of linear_bus_power with
// the converters' flows leaving their buses. A failed solve is logged
// (device "ACDC linear power flow") and gives a non-converged result with
// the initial voltage and norm_f = +inf; a branch joining an AC and a DC bus
// is logged and left out. Inputs of the wrong size throw std::logic_error,
// slack buses outside the island std::out_of_range.
NumericPowerFlowResults acdc_linear_power_flow(const NumericalCircuit& nc, const arma::sp_mat& Bbus,
                                               const arma::sp_mat& Bf, const arma::cx_vec& S0,
                                               const arma::cx_vec& I0, const arma::cx_vec& Y0,
                                               const NumericPowerFlowResults& initial, const arma::vec& tap_angle,
                                               const arma::uvec& vd, Logger& logger);

}  // namespace mivo
