#pragma once
// Per-bus quantities built from the device rows of a numerical circuit: the
// ZIP injections, the bus shunt admittances, and the flows and bus
// injections of the HVDC links for given bus angles. Injections are positive
// into the bus: load-like rows enter negated, generators and batteries as
// they are. The circuit methods (get_power_injections and the others) are
// declared with NumericalCircuit and defined in bus_injections.cpp.

#include <armadillo>

#include "engine/numerical_circuit/generator_data.h"
#include "engine/numerical_circuit/hvdc_data.h"

namespace mivo {

// A copy of values with the entries of inactive devices set to 0. Flags past
// the end of values are ignored; a device without a flag throws
// std::out_of_range.
arma::cx_vec mask_inactive(const arma::cx_vec& values, const arma::Col<int>& active);

// nbus zeros plus values[i] at bus_idx[i] for every device whose bus is not
// negative. A bus at or past nbus, or a device without a bus entry, throws
// std::out_of_range before anything is summed.
arma::cx_vec sum_per_bus(arma::uword nbus, const arma::ivec& bus_idx, const arma::cx_vec& values);

// p + jq of the active devices of a generator or battery block, per bus.
arma::cx_vec get_injection_block_per_bus(const GeneratorData& block);

// p of the active devices of a generator or battery block, per bus.
arma::vec get_generation_per_bus(const GeneratorData& block);

// Result of compute_hvdc_flows: per-bus active injection (p.u.) and per link
// losses, from and to injections (p.u.) and loading (from injection in MW
// over the rating), and the number of active links in free mode.
struct HvdcFlows {
    arma::vec Pbus;
    arma::vec losses;
    arma::vec loading;
    arma::vec Pf;
    arma::vec Pt;
    arma::uword n_free = 0;
};

// The flows of the links of hvdc_data for the bus angles Va (radians). A
// link in type_1_Pset carries Pset; one in type_0_free carries
// Pset + angle_droop·(Va[F] − Va[T]) in degrees, limited to ± its rating.
// Losses r·I² with I = P/(Vnf·Vset_f) (or the to side when P < 0). Bus
// positions and angles are checked before use (std::out_of_range).
HvdcFlows compute_hvdc_flows(const HvdcData& hvdc_data, const arma::vec& Va, double Sbase);

}  // namespace mivo
