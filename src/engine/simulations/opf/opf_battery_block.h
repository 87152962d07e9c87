#pragma once
// Batteries of the linear OPF at one local time index: a discharge and a
// charge column per active connected battery, set-point following with
// shedding for non-dispatchable ones, power limits (or commitment binaries),
// ramps and the stored-energy chain for dispatchable ones.

#include <cstdint>

#include <armadillo>

#include "engine/numerical_circuit/battery_data.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"
#include "utils/logger.h"

namespace mivo {

inline constexpr const char* kBatteryDischargeEfficiencyError = "Battery discharge efficiency must be positive";

// Hours over which the power at grid time index t acts when t opens a group:
// back to the grid's previous time stamp, for the grid's first stamp up to
// the next one, and one hour when there is no usable neighbour.
double first_step_hours(const arma::vec& time_array, uint64_t t);

// Writes row i of bv, adds the powers to bus.Pbalance, Pinj and Pgen and
// returns the batteries' costs at i. E0 holds the stored energies (MWh) at
// the start of the group; the power at index i acts over the time from the
// previous index (first_hours at i = 0), and the stored energy at every index
// is the energy after it, so even the group's first index draws on E0.
// Discharging ppos draws ppos / discharge_efficiency from the store; a
// battery without a positive finite discharge efficiency cannot discharge
// (logged). A battery that is out of service, unconnected or not dispatchable
// at i keeps the energy it had at i - 1 (E0 at i = 0).
LpExp add_batteries(uint64_t i, const arma::vec& time_stamps, BusOpfVars& bus, const BatteryData& bd,
                    BatteryOpfVars& bv, double Sbase, LpModel& model, bool unit_commitment, bool ramp_constraints,
                    bool skip_generation_limits, const arma::vec& E0, double first_hours, Logger& logger);

}  // namespace mivo
