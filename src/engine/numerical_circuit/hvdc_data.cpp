/*
 * Sizes the columns that an HVDC link adds to the shared branch block and gives them their
 * starting values.
 */
#include "engine/numerical_circuit/hvdc_data.h"

namespace mivo {

// The base part is sized first from the same counts. slice_hvdc copies these columns by name, so a
// new one needs a line there as well.
HvdcData::HvdcData(uint64_t nelm, uint64_t nbus)
    : BranchParentData(nelm, nbus),
      dispatchable(nelm, arma::fill::zeros),
      r(nelm, arma::fill::zeros),
      Pset(nelm, arma::fill::zeros),
      Pt(nelm, arma::fill::zeros),
      Vset_f(nelm, arma::fill::zeros),
      Vset_t(nelm, arma::fill::zeros),
      Vnf(nelm, arma::fill::zeros),
      Vnt(nelm, arma::fill::zeros),
      angle_droop(nelm, arma::fill::zeros),
      control_mode(nelm, HvdcControlType::type_1_Pset),
      Qmin_f(nelm, arma::fill::zeros),
      Qmax_f(nelm, arma::fill::zeros),
      Qmin_t(nelm, arma::fill::zeros),
      Qmax_t(nelm, arma::fill::zeros) {}

}  // namespace mivo
