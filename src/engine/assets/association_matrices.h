#pragma once
// Association matrices: the weighted links of generators and batteries to
// fuels, emission gases and technologies as sparse matrices with one row per
// catalogue object and one column per device (both in list order), and the
// thinning of chosen dense columns into a sparse matrix.

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include <armadillo>

#include "engine/assets/all_devices.h"
#include "engine/assets/multi_circuit.h"
#include "utils/index_errors.h"

namespace mivo {

namespace association_errors {
// A column position at or past the dense matrix's column count.
inline constexpr const char* kColumnOutOfBounds = kMatIndexOutOfBounds;
}  // namespace association_errors

namespace association_detail {

// idtag -> position; the first entry of an idtag keeps it, empty entries
// take a position but no key.
template <typename L>
PositionMap first_positions(const L& list) {
    PositionMap map;
    uint64_t position = 0;
    for (const auto& entry : list) {
        if (entry) map.emplace(entry->idtag, position);
        ++position;
    }
    return map;
}

// (column, row) -> value; the last value written to an element is kept.
using ElementMap = std::map<std::pair<arma::uword, arma::uword>, double>;

// The compressed-column matrix of the elements, zeros left out.
arma::sp_mat assemble_elements(arma::uword n_rows, arma::uword n_cols, const ElementMap& elements);

}  // namespace association_detail

// Rows: the catalogue list; columns: the device list; element (r, c): the
// value of device c's association (in Member) with catalogue object r. A
// device whose idtag repeats an earlier one writes into the earlier one's
// column, and the same holds for catalogue rows. An association with an
// object that is not in the catalogue list throws std::out_of_range
// "map::at"; one without an object passes Association's own error on.
// The grid is only read.
template <auto DeviceList, auto CatalogueList, auto Member>
arma::sp_mat build_association_matrix(const MultiCircuit& grid) {
    const auto& devices = grid.*DeviceList;
    const auto& catalogue = grid.*CatalogueList;
    const PositionMap device_positions = association_detail::first_positions(devices);
    const PositionMap catalogue_positions = association_detail::first_positions(catalogue);

    association_detail::ElementMap elements;
    for (const auto& device : devices) {
        if (!device) continue;
        const auto column = static_cast<arma::uword>(device_positions.at(device->idtag));
        const Associations& associations = (*device).*Member;
        for (const auto& [key, association] : associations.data) {
            (void)key;
            const auto row = static_cast<arma::uword>(catalogue_positions.at(association.get_api_object_idtag()));
            elements[{column, row}] = association.value;
        }
    }
    return association_detail::assemble_elements(static_cast<arma::uword>(catalogue.size()),
                                                  static_cast<arma::uword>(devices.size()), elements);
}

// The four matrices of the optimal power flow.
inline arma::sp_mat build_generator_fuel_matrix(const MultiCircuit& grid) {
    return build_association_matrix<&Assets::generators, &Assets::fuels, &Generator::fuels>(grid);
}
inline arma::sp_mat build_generator_emission_matrix(const MultiCircuit& grid) {
    return build_association_matrix<&Assets::generators, &Assets::emission_gases, &Generator::emissions>(grid);
}
inline arma::sp_mat build_generator_technology_matrix(const MultiCircuit& grid) {
    return build_association_matrix<&Assets::generators, &Assets::technologies, &InjectionParent::technologies>(
        grid);
}
inline arma::sp_mat build_battery_technology_matrix(const MultiCircuit& grid) {
    return build_association_matrix<&Assets::batteries, &Assets::technologies, &InjectionParent::technologies>(grid);
}

// Column k of the result is column columns[k] of dense, keeping only the
// entries whose magnitude is strictly above threshold (NaN is dropped). A
// position at or past dense's column count throws std::out_of_range
// "Mat::operator(): index out of bounds" when dense has rows (with no rows
// nothing is read). dense is not changed.
arma::sp_mat select_sparse_columns(const arma::mat& dense, const arma::Col<uint64_t>& columns, double threshold);

inline arma::sp_mat sparse_columns(const arma::mat& dense, const arma::Col<uint64_t>& columns, double threshold) {
    return select_sparse_columns(dense, columns, threshold);
}

}  // namespace mivo
