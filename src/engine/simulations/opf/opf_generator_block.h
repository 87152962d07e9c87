#pragma once
// Generator dispatch of the linear OPF at one local time index (dispatch modes
// Normal and NodalCapacity) and the cost expression of one generator.
// Objective terms are in money per hour divided by Sbase: energy prices
// multiply per-unit powers, and the fixed, start-up and shut-down costs
// (money per hour or per event) are divided by Sbase to match.

#include <cstdint>
#include <functional>

#include <armadillo>

#include "engine/numerical_circuit/generator_data.h"
#include "engine/optimization/lp_atom.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_model.h"
#include "engine/simulations/opf/linear_opf_vars.h"
#include "utils/logger.h"

namespace mivo {

// The cost of generator i at local time index t: shift_key * p with
// use_glsk_as_cost; else cost_1 * p, or with quadratic_costs and cost_2 != 0
// four blocks "gen_quad_block_<t>_<i>_<k>" priced at the secant slopes of the
// quadratic cost; plus cost_0 (times producing when in use) and the start-up
// and shut-down costs of the status atoms in use.
LpExp add_generator_cost_blocks(uint64_t t, uint64_t i, const GeneratorData& generators, const LpMat& p,
                                LpModel& model, double Sbase, bool use_glsk_as_cost, bool quadratic_costs,
                                const LpAtom& producing, bool use_producing, const LpAtom& starting_up,
                                bool use_starting_up, const LpAtom& shutting_down, bool use_shutting_down);

// A generator that follows its set-point at local index i: a shedding column
// (when the set-point is not 0), the status numbers 1, 0, 0 and its cost atom.
// Adds nothing to the bus expressions.
void add_non_dispatchable_generator(uint64_t i, uint64_t k, const GeneratorData& gen_data, GenerationOpfVars& gen,
                                    double Sbase, LpModel& model, bool use_glsk_as_cost, Logger& logger);

// A dispatchable generator without commitment binaries at local index i: the
// free column "gen_p_<i>_<k>", the must-run warning, its cost atom (from
// add_generator_cost_blocks, no status atoms) and, unless
// skip_generation_limits, the bounds pmin..pmax. Returns the column.
LpVarPtr add_free_dispatchable_generator(uint64_t i, uint64_t k, const GeneratorData& gen_data,
                                         GenerationOpfVars& gen, double Sbase, LpModel& model, bool quadratic_costs,
                                         bool skip_generation_limits, bool use_glsk_as_cost, Logger& logger);

// The loop of every generator block at local index i: each generator's cost
// starts at 0; an inactive or unconnected one gets power 0 and nothing more; a
// non-dispatchable one follows its set-point (add_non_dispatchable_generator);
// dispatch(k, bu) writes the power and cost of a dispatchable one at bus bu.
// Adds the powers to the bus expressions and each cost atom to costs, after
// whatever dispatch(k, bu) itself adds to costs.
void add_generator_rows(uint64_t i, BusOpfVars& bus, const GeneratorData& gen_data, GenerationOpfVars& gen,
                        double Sbase, LpModel& model, bool use_glsk_as_cost, Logger& logger, LpExp& costs,
                        const std::function<void(uint64_t k, uint64_t bu)>& dispatch);

// Writes row i of gen, adds the powers to bus.Pbalance, Pinj and Pgen and
// returns the generators' costs at i. time_stamps are the group's time values
// in seconds (the ramp rows use their differences).
LpExp add_generators(uint64_t i, const arma::vec& time_stamps, BusOpfVars& bus, const GeneratorData& gen_data,
                     GenerationOpfVars& gen, double Sbase, LpModel& model, bool ramp_constraints,
                     bool quadratic_costs, bool skip_generation_limits, bool use_glsk_as_cost, Logger& logger);

}  // namespace mivo
