/*
 * Creates the generator columns in two ways, blank for a given number of devices or copied from
 * selected rows of a parent block for an island, and renumbers bus references when buses change.
 * The island path takes the row selection and bus map that get_island prepares, and both bus
 * columns pass through that map while the other copied columns keep their values. Batteries go
 * through the same kind of selection, and the island code reads both blocks as GeneratorData.
 */
#include "engine/numerical_circuit/generator_data.h"

#include <stdexcept>

#include "engine/numerical_circuit/block_rows.h"

namespace mivo {

// The two bus columns start at 0, which is a bus position and not the -1 for none, so code that
// fills a row has to set both. The initialisers follow the declaration order of the header, the
// order in which C++ runs them whatever is written here.
GeneratorData::GeneratorData(uint64_t nelm, uint64_t nbus)
    : nelm(nelm),
      nbus(nbus),
      names(nelm),
      idtag(nelm),
      controllable(nelm, arma::fill::zeros),
      installed_p(nelm, arma::fill::zeros),
      active(nelm, arma::fill::zeros),
      p(nelm, arma::fill::zeros),
      q(nelm, arma::fill::zeros),
      v(nelm, arma::fill::zeros),
      qmin(nelm, arma::fill::zeros),
      qmax(nelm, arma::fill::zeros),
      snom(nelm, arma::fill::zeros),
      q_share(nelm, arma::fill::zeros),
      control_mode(nelm, GeneratorControlMode::V),
      k_droop(nelm, arma::fill::zeros),
      dead_band(nelm, arma::fill::zeros),
      mttf(nelm, arma::fill::zeros),
      mttr(nelm, arma::fill::zeros),
      bus_idx(nelm, arma::fill::zeros),
      controllable_bus_idx(nelm, arma::fill::zeros),
      r0(nelm, arma::fill::zeros),
      r1(nelm, arma::fill::zeros),
      r2(nelm, arma::fill::zeros),
      x0(nelm, arma::fill::zeros),
      x1(nelm, arma::fill::zeros),
      x2(nelm, arma::fill::zeros),
      dispatchable(nelm, arma::fill::zeros),
      must_run(nelm, arma::fill::zeros),
      expansion_candidate(nelm, arma::fill::zeros),
      pmax(nelm, arma::fill::zeros),
      pmin(nelm, arma::fill::zeros),
      cost_1(nelm, arma::fill::zeros),
      cost_0(nelm, arma::fill::zeros),
      cost_2(nelm, arma::fill::zeros),
      startup_cost(nelm, arma::fill::zeros),
      shutdown_cost(nelm, arma::fill::zeros),
      availability(nelm, arma::fill::zeros),
      ramp_up(nelm, arma::fill::zeros),
      ramp_down(nelm, arma::fill::zeros),
      min_time_up(nelm, arma::fill::zeros),
      min_time_down(nelm, arma::fill::zeros),
      shift_key(nelm, arma::fill::zeros),
      enabled(nelm, arma::fill::zeros),
      expansion_rate(nelm, arma::fill::zeros),
      capex(nelm, arma::fill::zeros),
      original_idx(block_rows::sequence(nelm)),
      is_at_dc_bus(nelm, arma::fill::zeros) {}

// Only the length of buses is used; the renumbering rests on bus_map. Columns outside the
// initialiser list start empty and get their length from the take lines below, so a new column
// needs a line here too, or it stays empty while nelm counts rows.
GeneratorData::GeneratorData(const GeneratorData& parent, const arma::uvec& rows, const arma::uvec& buses,
                             const arma::ivec& bus_map)
    : nelm(rows.n_elem), nbus(buses.n_elem), is_at_dc_bus(rows.n_elem, arma::fill::zeros) {
    using block_rows::renumber;
    using block_rows::take;
    // Island buses {4, 7} give bus_map[4] = 0 and bus_map[7] = 1, so a device at bus 7 moves to 1.
    // If it regulates bus 5, outside the island, that reference becomes -1.
    arma::ivec b = take(parent.bus_idx, rows);
    arma::ivec cb = take(parent.controllable_bus_idx, rows);
    for (arma::uword i = 0; i < rows.n_elem; ++i) {
        b[i] = renumber(b[i], bus_map);
        cb[i] = renumber(cb[i], bus_map);
    }
    names = take(parent.names, rows);
    idtag = take(parent.idtag, rows);
    controllable = take(parent.controllable, rows);
    installed_p = take(parent.installed_p, rows);
    active = take(parent.active, rows);
    p = take(parent.p, rows);
    q = take(parent.q, rows);
    v = take(parent.v, rows);
    qmin = take(parent.qmin, rows);
    qmax = take(parent.qmax, rows);
    snom = take(parent.snom, rows);
    q_share = take(parent.q_share, rows);
    // Copied unchanged even where the regulated bus became -1; islands_to_solve later releases the
    // controls that reach into another island.
    control_mode = take(parent.control_mode, rows);
    k_droop = take(parent.k_droop, rows);
    dead_band = take(parent.dead_band, rows);
    mttf = take(parent.mttf, rows);
    mttr = take(parent.mttr, rows);
    bus_idx = std::move(b);
    controllable_bus_idx = std::move(cb);
    r0 = take(parent.r0, rows);
    r1 = take(parent.r1, rows);
    r2 = take(parent.r2, rows);
    x0 = take(parent.x0, rows);
    x1 = take(parent.x1, rows);
    x2 = take(parent.x2, rows);
    dispatchable = take(parent.dispatchable, rows);
    must_run = take(parent.must_run, rows);
    expansion_candidate = take(parent.expansion_candidate, rows);
    pmax = take(parent.pmax, rows);
    pmin = take(parent.pmin, rows);
    cost_1 = take(parent.cost_1, rows);
    cost_0 = take(parent.cost_0, rows);
    cost_2 = take(parent.cost_2, rows);
    startup_cost = take(parent.startup_cost, rows);
    shutdown_cost = take(parent.shutdown_cost, rows);
    availability = take(parent.availability, rows);
    ramp_up = take(parent.ramp_up, rows);
    ramp_down = take(parent.ramp_down, rows);
    min_time_up = take(parent.min_time_up, rows);
    min_time_down = take(parent.min_time_down, rows);
    shift_key = take(parent.shift_key, rows);
    enabled = take(parent.enabled, rows);
    expansion_rate = take(parent.expansion_rate, rows);
    capex = take(parent.capex, rows);
    // These are positions in the direct parent, not the parent's own original_idx: rows {2, 5}
    // make island row 1 point to parent row 5. DeviceNames and the release of remote controls find
    // devices through them.
    original_idx = rows;
}

void GeneratorData::remap_buses(const arma::uvec& bus_map) {
    // Both columns are checked in full before either is written. A check inside apply could throw
    // on the second column with the first already renumbered.
    auto check = [&](const arma::ivec& column) {
        for (arma::uword i = 0; i < column.n_elem; ++i)
            if (column[i] >= 0 && static_cast<arma::uword>(column[i]) >= bus_map.n_elem)
                throw std::out_of_range(block_rows::kIndexOutOfBounds);
    };
    check(bus_idx);
    check(controllable_bus_idx);
    // Negative entries are skipped before the cast, which would turn them into huge positions.
    // Several buses may map to one: with bus_map {0, 0, 1}, entries 0, 1, 2 and -1 become 0, 0, 1
    // and -1. nbus is not updated here, and a second call would renumber the new positions again.
    auto apply = [&](arma::ivec& column) {
        for (arma::uword i = 0; i < column.n_elem; ++i)
            if (column[i] >= 0) column[i] = static_cast<arma::sword>(bus_map[static_cast<arma::uword>(column[i])]);
    };
    apply(bus_idx);
    apply(controllable_bus_idx);
}

}  // namespace mivo
