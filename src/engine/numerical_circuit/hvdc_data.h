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

// The resistance r (ohm) of a link in per unit of the base impedance
// Vn² / Sbase (Vn kV, Sbase MVA). A link without resistance has none in per
// unit either, whatever Vn: a lossless link on a bus of nominal voltage 0
// loses nothing.
inline double hvdc_r_pu(double r, double Vn, double Sbase) { return r == 0.0 ? 0.0 : r / (Vn * Vn / Sbase); }

// The losses r·I² (MW) of a link of resistance r (ohm) carrying I (kA); 0
// without resistance, also for the infinite current of a power over a
// nominal voltage of 0.
inline double hvdc_losses(double r, double I) { return r == 0.0 ? 0.0 : r * I * I; }

}  // namespace mivo
