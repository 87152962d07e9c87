#pragma once
// The grid model that readers fill and studies receive: the container plus
// the circuit's identity and base quantities.

#include <cstdint>
#include <deque>
#include <string>

#include <armadillo>

#include "engine/assets/assets.h"

namespace mivo {

// Positions of the areas of the buses and of the buses at both ends of every
// branch (in branch order) and HVDC line. A reference that is not found,
// or not set, reads as position 0.
struct BranchAreaInfo {
    std::deque<std::string> area_names;
    arma::uvec bus_area_indices;
    arma::Col<int64_t> F;
    arma::Col<int64_t> T;
    arma::Col<int64_t> hvdc_F;
    arma::Col<int64_t> hvdc_T;
};

class MultiCircuit : public Assets {
public:
    MultiCircuit(uint64_t nt = 1, std::string name = "", const std::string& idtag = "", double Sbase = 100.0,
                 double fBase = 50.0);
    MultiCircuit(const MultiCircuit&) = default;
    MultiCircuit(MultiCircuit&&) = default;
    MultiCircuit& operator=(const MultiCircuit&) = default;
    MultiCircuit& operator=(MultiCircuit&&) = default;
    ~MultiCircuit() override = default;

    void print() const override;

    BranchAreaInfo build_topology() const;

    // A deep copy: new devices with the same values and idtags, whose
    // references point at the copy's own buses, branches and groupings.
    MultiCircuit copy() const;

    std::string idtag;
    std::string name;
    double Sbase;  // MVA
    double fBase;  // Hz
};

}  // namespace mivo
