#pragma once
// Voltage-source converter block of a numerical circuit: one row per
// converter; F is the positive-pole DC bus and T the AC bus.

#include <cstdint>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/branch_data.h"
#include "utils/enumerations.h"

namespace mivo {

class VscData : public BranchParentData {
public:
    VscData(uint64_t nelm = 0, uint64_t nbus = 0);

    VscData(const VscData&) = default;
    VscData(VscData&&) = default;
    VscData& operator=(const VscData&) = default;
    VscData& operator=(VscData&&) = default;
    ~VscData() = default;

    arma::ivec F_dcn;  // negative-pole DC bus, -1 none
    arma::vec Kdp;
    arma::vec alpha1;  // loss = alpha1 + alpha2·I + alpha3·I²
    arma::vec alpha2;
    arma::vec alpha3;
    std::vector<ConverterControlType> control1;
    std::vector<ConverterControlType> control2;
    arma::vec control1_val;
    arma::vec control2_val;
    arma::vec control1_val_min;
    arma::vec control1_val_max;
    arma::vec control1_val_droop;
    arma::vec control1_droop_val;
    arma::vec control1_droop_val_min;
    arma::vec control1_droop_val_max;
    arma::vec control2_val_min;
    arma::vec control2_val_max;
    arma::vec control2_val_droop;
    arma::vec control2_droop_val;
    arma::vec control2_droop_val_min;
    arma::vec control2_droop_val_max;
    arma::ivec control1_bus_idx;     // -1 none
    arma::ivec control2_bus_idx;     // -1 none
    arma::ivec control1_branch_idx;  // converter row, -1 none
    arma::ivec control2_branch_idx;  // converter row, -1 none
    arma::vec min_ac_voltage;        // p.u.
    arma::vec ysvs;
};

}  // namespace mivo
