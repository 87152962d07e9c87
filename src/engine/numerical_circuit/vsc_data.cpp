/*
 * Sizes the converter block and gives its columns their starting values. The columns set here have
 * nelm entries each, so one index addresses the same converter in all of them. The loss
 * coefficients start at zero, which makes the loss zero until they are set.
 */
#include "engine/numerical_circuit/vsc_data.h"

namespace mivo {

namespace {

arma::vec filled(uint64_t n, double value) {
    arma::vec v(n);
    v.fill(value);
    return v;
}

// -1 stands for no bus or branch, because 0 is a valid position.
arma::ivec none(uint64_t n) {
    arma::ivec v(n);
    v.fill(-1);
    return v;
}

}  // namespace

// The starting controls are Vm_ac at 1.0 and P_ac at 1.0, both with limits from 0 to 9999.
VscData::VscData(uint64_t nelm, uint64_t nbus)
    : BranchParentData(nelm, nbus),
      F_dcn(none(nelm)),
      Kdp(filled(nelm, 1.0)),
      alpha1(nelm, arma::fill::zeros),
      alpha2(nelm, arma::fill::zeros),
      alpha3(nelm, arma::fill::zeros),
      control1(nelm, ConverterControlType::Vm_ac),
      control2(nelm, ConverterControlType::P_ac),
      control1_val(filled(nelm, 1.0)),
      control2_val(filled(nelm, 1.0)),
      control1_val_min(nelm, arma::fill::zeros),
      control1_val_max(filled(nelm, 9999.0)),
      control1_val_droop(filled(nelm, 0.1)),
      control1_droop_val(filled(nelm, 1.0)),
      control1_droop_val_min(filled(nelm, 0.9)),
      control1_droop_val_max(filled(nelm, 1.1)),
      control2_val_min(nelm, arma::fill::zeros),
      control2_val_max(filled(nelm, 9999.0)),
      control2_val_droop(filled(nelm, 0.1)),
      control2_droop_val(filled(nelm, 1.0)),
      control2_droop_val_min(filled(nelm, 0.9)),
      control2_droop_val_max(filled(nelm, 1.1)),
      control1_bus_idx(none(nelm)),
      control2_bus_idx(none(nelm)),
      control1_branch_idx(none(nelm)),
      control2_branch_idx(none(nelm)),
      min_ac_voltage(filled(nelm, 0.1)),
      ysvs(nelm, arma::fill::zeros) {}

}  // namespace mivo
