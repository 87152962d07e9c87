/*
 * Gives the columns of the fluid blocks one row per device and neutral starting values, with
 * references to other blocks unset.
 */
#include "engine/numerical_circuit/fluid_data.h"

namespace mivo {

namespace {

// Filled with -1 because 0 is a real row and would tie a device to the first node or generator.
arma::ivec none(uint64_t n) {
    arma::ivec v(n);
    v.fill(-1);
    return v;
}

}  // namespace

// max_soc starts at 1 so that the range above min_soc is 0 to 1 and not a single point.
FluidNodeData::FluidNodeData(uint64_t nelm)
    : nelm(nelm),
      names(nelm),
      idtag(nelm),
      min_level(nelm, arma::fill::zeros),
      max_level(nelm, arma::fill::zeros),
      min_soc(nelm, arma::fill::zeros),
      max_soc(nelm, arma::fill::ones),
      initial_level(nelm, arma::fill::zeros),
      inflow(nelm, arma::fill::zeros),
      spillage_cost(nelm, arma::fill::zeros) {}

FluidPathData::FluidPathData(uint64_t nelm)
    : nelm(nelm),
      names(nelm),
      idtag(nelm),
      source(none(nelm)),
      target(none(nelm)),
      min_flow(nelm, arma::fill::zeros),
      max_flow(nelm, arma::fill::zeros) {}

FluidInjectionData::FluidInjectionData(uint64_t nelm)
    : nelm(nelm),
      names(nelm),
      idtag(nelm),
      efficiency(nelm, arma::fill::zeros),
      max_flow_rate(nelm, arma::fill::zeros),
      plant(none(nelm)),
      generator(none(nelm)) {}

}  // namespace mivo
