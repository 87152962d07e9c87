#pragma once
// HVDC link block of a numerical circuit: one row per link; F is the from AC
// bus and T the to AC bus.

#include <cstdint>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/branch_data.h"
#include "utils/enumerations.h"

namespace mivo {

class HvdcData : public BranchParentData {
public:
    HvdcData(uint64_t nelm = 0, uint64_t nbus = 0);

    HvdcData(const HvdcData&) = default;
    HvdcData(HvdcData&&) = default;
    HvdcData& operator=(const HvdcData&) = default;
    HvdcData& operator=(HvdcData&&) = default;
    ~HvdcData() = default;

    arma::Col<int> dispatchable;
    arma::vec r;  // ohm
    arma::vec Pset;  // MW, from side
    arma::vec Pt;
    arma::vec Vset_f;  // p.u.
    arma::vec Vset_t;  // p.u.
    arma::vec Vnf;     // kV
    arma::vec Vnt;     // kV
    arma::vec angle_droop;
    std::vector<HvdcControlType> control_mode;
    arma::vec Qmin_f;
    arma::vec Qmax_f;
    arma::vec Qmin_t;
    arma::vec Qmax_t;
};

}  // namespace mivo
