#pragma once
// Positions, in the arrays of the linear factors, of what one contingency
// group switches off or changes.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <armadillo>

#include "engine/devices/contingency.h"
#include "utils/hash_map.h"

namespace mivo {

using IdtagIndexMap = std::map<std::string, uint64_t>;
// The same lookups by hash, for builders of many groups: the keys view the
// idtags of devices that outlive the map.
using IdtagIndexHash = HashMap<std::string_view, uint64_t>;

class ContingencyIndices {
public:
    ContingencyIndices() = default;
    // Unknown idtags are reported on standard error and skipped; an
    // operation type other than Active and PowerPercentage throws
    // std::runtime_error "Unrecognized ContingencyOperationTypes value".
    ContingencyIndices(const std::deque<std::shared_ptr<Contingency>>& contingencies, const IdtagIndexMap& branches_dict,
                       const IdtagIndexMap& hvdc_dict, const IdtagIndexMap& vsc_dict,
                       const IdtagIndexMap& injections_bus_index_dict);
    // The same with the lookups by hash (a named function: braced empty
    // maps would not tell the two apart).
    static ContingencyIndices by_hash(const std::deque<std::shared_ptr<Contingency>>& contingencies,
                                      const IdtagIndexHash& branches_dict, const IdtagIndexHash& hvdc_dict,
                                      const IdtagIndexHash& vsc_dict, const IdtagIndexHash& injections_bus_index_dict);

    arma::uvec branch_contingency_indices;
    arma::uvec hvdc_contingency_indices;
    arma::uvec vsc_contingency_indices;
    arma::uvec bus_contingency_indices;
    arma::vec injections_factors;  // parallel to bus_contingency_indices

private:
    template <typename Map>
    void fill(const std::deque<std::shared_ptr<Contingency>>& contingencies, const Map& branches_dict,
              const Map& hvdc_dict, const Map& vsc_dict, const Map& injections_bus_index_dict);
};

}  // namespace mivo
