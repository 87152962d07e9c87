/*
 * Holds the shunt columns of a circuit and creates them in two ways: as default rows to be filled
 * later, or as a selection of a parent's rows for an island. The island form copies the device
 * values unchanged and renumbers only the bus references. Phase matrices are filled separately,
 * row by row, from a device's per-phase series, with the row's total admittance as fallback.
 */
#include "engine/numerical_circuit/shunt_data.h"

#include <stdexcept>

#include "engine/devices/shunt_parent.h"
#include "engine/numerical_circuit/block_rows.h"
#include "engine/numerical_circuit/load_data.h"
#include "engine/numerical_circuit/three_phase.h"

namespace mivo {

// Both bus columns start at 0, which is a real position and not the -1 that means none, so they
// need filling before the row is used. Devices start inactive and locked.
ShuntData::ShuntData(uint64_t nelm, uint64_t nbus)
    : nelm(nelm),
      nbus(nbus),
      names(nelm),
      idtag(nelm),
      active(nelm, arma::fill::zeros),
      controllable(nelm, arma::fill::zeros),
      control_mode(nelm, ShuntControlMode::Locked),
      Y(nelm, arma::fill::zeros),
      step(nelm, arma::fill::zeros),
      g_steps(nelm),
      b_steps(nelm),
      Y3(nelm),
      Y3_delta(nelm),
      qmin(nelm, arma::fill::zeros),
      qmax(nelm, arma::fill::zeros),
      q_share(nelm, arma::fill::zeros),
      Vmin(nelm, arma::fill::zeros),
      Vmax(nelm, arma::fill::zeros),
      cost(nelm, arma::fill::zeros),
      mttf(nelm, arma::fill::zeros),
      mttr(nelm, arma::fill::zeros),
      bus_idx(nelm, arma::fill::zeros),
      controllable_bus_idx(nelm, arma::fill::zeros),
      original_idx(block_rows::sequence(nelm)),
      vset(nelm, arma::fill::zeros) {}

// buses supplies only the island's bus count; the renumbering itself uses bus_map. Each column is
// copied explicitly, so a new one must be added here too or it stays empty in every island.
ShuntData::ShuntData(const ShuntData& parent, const arma::uvec& rows, const arma::uvec& buses,
                     const arma::ivec& bus_map)
    : nelm(rows.n_elem), nbus(buses.n_elem) {
    using block_rows::renumber;
    using block_rows::take;
    arma::ivec b = take(parent.bus_idx, rows);
    arma::ivec cb = take(parent.controllable_bus_idx, rows);
    for (arma::uword i = 0; i < rows.n_elem; ++i) {
        b[i] = renumber(b[i], bus_map);
        cb[i] = renumber(cb[i], bus_map);
    }
    names = take(parent.names, rows);
    idtag = take(parent.idtag, rows);
    active = take(parent.active, rows);
    controllable = take(parent.controllable, rows);
    control_mode = take(parent.control_mode, rows);
    Y = take(parent.Y, rows);
    step = take(parent.step, rows);
    g_steps = take(parent.g_steps, rows);
    b_steps = take(parent.b_steps, rows);
    Y3 = parent.Y3.take(rows);
    Y3_delta = parent.Y3_delta.take(rows);
    qmin = take(parent.qmin, rows);
    qmax = take(parent.qmax, rows);
    q_share = take(parent.q_share, rows);
    Vmin = take(parent.Vmin, rows);
    Vmax = take(parent.Vmax, rows);
    cost = take(parent.cost, rows);
    mttf = take(parent.mttf, rows);
    mttr = take(parent.mttr, rows);
    bus_idx = std::move(b);
    controllable_bus_idx = std::move(cb);
    // These are rows of the immediate parent. If that parent is itself an island, its own
    // original_idx is not followed: rows 2 and 5 give 2 and 5 whatever they were called further
    // up.
    original_idx = rows;
    vset = take(parent.vset, rows);
}

// Y of the row must already be set and scaled, because it is the fallback when the phases are
// empty; scale is applied here only to the per-phase values.
void ShuntData::fill_three_phase_row(uint64_t r, const ShuntParent& shunt, uint64_t t_idx, double scale) {
    using cx = std::complex<double>;
    // The columns are public and can be resized separately from nelm, so each one used is checked
    // before anything is written.
    if (r >= nelm || r >= Y.n_elem || r >= Y3.size() || r >= Y3_delta.size())
        throw std::out_of_range(block_rows::kIndexOutOfBounds);
    const uint64_t t = t_idx;
    // Slot 0 is the neutral and stays zero, which puts phases a, b and c at 1 to 3.
    arma::cx_vec4 y = {cx(0.0), scale * cx(shunt.Ga.get(t), shunt.Ba.get(t)),
                       scale * cx(shunt.Gb.get(t), shunt.Bb.get(t)), scale * cx(shunt.Gc.get(t), shunt.Bc.get(t))};
    // With all phases zero and Y of the row at 3 + j6, each phase becomes 1 + j2.
    three_phase::balance_if_empty(y, Y(r));
    switch (shunt.conn) {
        case ShuntConnectionType::Delta:
            // A delta row stores the same matrix in both places. The star cases write only Y3 and
            // leave Y3_delta of the row as it was.
            Y3_delta[r] = delta_admittance_matrix(y(1), y(2), y(3));
            Y3[r] = Y3_delta[r];
            break;
        case ShuntConnectionType::GroundedStar:
            Y3[r] = three_phase::grounded_star(y);
            break;
        default:  // floating and neutral star
            Y3[r] = three_phase::star_with_neutral(y);
            break;
    }
}

}  // namespace mivo
