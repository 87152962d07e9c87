/*
 * Builds the bus table of a circuit, either with default values or as a selection of rows from
 * another table, and edits the control flags of single buses. The columns are parallel: position i
 * in each of them describes the same bus, so a row is selected by applying one position list to
 * all columns.
 */
#include "engine/numerical_circuit/bus_data.h"

#include <stdexcept>
#include <string>

#include "engine/numerical_circuit/block_rows.h"

namespace mivo {

BusData::BusData(uint64_t nbus)
    : nbus(nbus),
      idtag(nbus),
      names(nbus),
      active(nbus, arma::fill::ones),
      Vbus(nbus, arma::fill::zeros),
      Vmin(nbus, arma::fill::zeros),
      Vmax(nbus, arma::fill::zeros),
      Vnom(nbus, arma::fill::zeros),
      cost_v(nbus, arma::fill::zeros),
      angle_min(nbus),
      angle_max(nbus),
      cost_a(nbus, arma::fill::zeros),
      bus_types(nbus, static_cast<BusMode>(0)),
      is_p_controlled(nbus, false),
      is_q_controlled(nbus, false),
      is_va_controlled(nbus, false),
      is_vm_controlled(nbus, false),
      installed_power(nbus, arma::fill::zeros),
      srap_available_power(nbus, arma::fill::zeros),
      is_dc(nbus, arma::fill::zeros),
      areas(nbus, arma::fill::zeros),
      substations(nbus, arma::fill::zeros),
      q_shared_total(nbus, arma::fill::zeros),
      q_fixed(nbus, arma::fill::zeros),
      ii_fixed(nbus, arma::fill::zeros),
      b_fixed(nbus, arma::fill::zeros),
      original_idx(block_rows::sequence(nbus)) {
    // The initialiser list only sizes the two angle columns; their limits are set here.
    angle_min.fill(-3.14);
    angle_max.fill(3.14);
}

BusData::BusData(const BusData& parent, const arma::uvec& buses) : nbus(buses.n_elem) {
    // Positions are checked before any column is copied. Duplicates are not rejected: {4, 4} gives
    // nbus 2 and original_idx {4, 4}.
    for (arma::uword i = 0; i < buses.n_elem; ++i)
        if (buses[i] >= parent.nbus) throw std::out_of_range(block_rows::kIndexOutOfBounds);
    using block_rows::take;
    idtag = take(parent.idtag, buses);
    names = take(parent.names, buses);
    active = take(parent.active, buses);
    Vbus = take(parent.Vbus, buses);
    Vmin = take(parent.Vmin, buses);
    Vmax = take(parent.Vmax, buses);
    Vnom = take(parent.Vnom, buses);
    cost_v = take(parent.cost_v, buses);
    angle_min = take(parent.angle_min, buses);
    angle_max = take(parent.angle_max, buses);
    cost_a = take(parent.cost_a, buses);
    bus_types = take(parent.bus_types, buses);
    is_p_controlled = take(parent.is_p_controlled, buses);
    is_q_controlled = take(parent.is_q_controlled, buses);
    is_va_controlled = take(parent.is_va_controlled, buses);
    is_vm_controlled = take(parent.is_vm_controlled, buses);
    installed_power = take(parent.installed_power, buses);
    srap_available_power = take(parent.srap_available_power, buses);
    is_dc = take(parent.is_dc, buses);
    areas = take(parent.areas, buses);
    substations = take(parent.substations, buses);
    q_shared_total = take(parent.q_shared_total, buses);
    q_fixed = take(parent.q_fixed, buses);
    ii_fixed = take(parent.ii_fixed, buses);
    b_fixed = take(parent.b_fixed, buses);
    // These are positions in the direct parent, not the parent's own original_idx: taking {1} from
    // a table that was itself the selection {5, 7} stores 1, not 7.
    original_idx = buses;
}

void BusData::set_bus_as_slack(uint64_t i) {
    // The vectors are public and could differ in length, so each one is tested before the first
    // write; the unchecked writes below rely on it.
    if (i >= bus_types.size() || i >= is_p_controlled.size() || i >= is_q_controlled.size() ||
        i >= is_vm_controlled.size() || i >= is_va_controlled.size())
        throw std::out_of_range("BusData::set_bus_as_slack: bus " + std::to_string(i) + " out of range");
    bus_types[i] = BusMode::Slack;
    is_p_controlled[i] = false;
    is_q_controlled[i] = false;
    is_vm_controlled[i] = true;
    is_va_controlled[i] = true;
}

// at() does the range check. The bus type and the other flags stay, so a slack bus is still of
// type Slack afterwards.
void BusData::clear_vm_controlled(uint64_t i) { is_vm_controlled.at(i) = false; }

}  // namespace mivo
