#pragma once
// The DTLZ1 and DTLZ2 test problems (Deb, Thiele, Laumanns, Zitzler) with
// known Pareto fronts: the optimiser's own checks and benchmarks use them.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/simulations/investments/nsga3_records.h"

namespace mivo {

class DtlzProblem : public MultiObjectiveProblem {
public:
    // name "dtlz1" or "dtlz2" (std::invalid_argument otherwise); n_obj >= 2
    // and n_var >= n_obj.
    DtlzProblem(const std::string& name, uint64_t n_var, uint64_t n_obj);
    void evaluate(const arma::mat& X, arma::mat& F, arma::mat& G) const override;

private:
    bool dtlz1_;
};

}  // namespace mivo
