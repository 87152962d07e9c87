#include "engine/numerical_circuit/load_data.h"

#include <stdexcept>

#include "engine/devices/load.h"
#include "engine/numerical_circuit/block_rows.h"
#include "engine/numerical_circuit/three_phase.h"

namespace mivo {

// Each admittance joins two phases, so it adds to both their diagonal entries and is subtracted in
// the two entries that couple them: a = 3 alone gives D(1,1) = D(2,2) = 1 and D(1,2) = D(2,1) =
// -1. The 3 is the square of the ratio between phase-to-phase and phase-to-neutral voltage.
arma::cx_mat44 delta_admittance_matrix(std::complex<double> a, std::complex<double> b, std::complex<double> c) {
    arma::cx_mat44 D(arma::fill::zeros);
    D(1, 1) = (a + c) / 3.0;
    D(2, 2) = (a + b) / 3.0;
    D(3, 3) = (b + c) / 3.0;
    D(1, 2) = D(2, 1) = -a / 3.0;
    D(2, 3) = D(3, 2) = -b / 3.0;
    D(1, 3) = D(3, 1) = -c / 3.0;
    return D;
}

// bus_idx starts at 0, which is a real bus position and not the -1 of a device without a bus, so
// the caller has to set it for each row.
LoadData::LoadData(uint64_t nelm, uint64_t nbus)
    : nelm(nelm),
      nbus(nbus),
      names(nelm),
      idtag(nelm),
      active(nelm, arma::fill::zeros),
      S(nelm, arma::fill::zeros),
      I(nelm, arma::fill::zeros),
      Y(nelm, arma::fill::zeros),
      S3_delta(nelm),
      S3_star(nelm),
      S3_floating(nelm),
      I3_delta(nelm),
      I3_star(nelm),
      I3_floating(nelm),
      Y3_delta(nelm),
      Y3(nelm),
      mttf(nelm, arma::fill::zeros),
      mttr(nelm, arma::fill::zeros),
      bus_idx(nelm, arma::fill::zeros),
      cost(nelm, arma::fill::zeros),
      slack_source(nelm, arma::fill::zeros),
      original_idx(block_rows::sequence(nelm)) {}

LoadData::LoadData(const LoadData& parent, const arma::uvec& rows, const arma::uvec& buses,
                   const arma::ivec& bus_map)
    : nelm(rows.n_elem), nbus(buses.n_elem) {
    using block_rows::take;
    arma::ivec b = take(parent.bus_idx, rows);
    // With bus_map[5] = 2, a device at parent bus 5 ends up at island bus 2.
    for (arma::uword i = 0; i < b.n_elem; ++i) b[i] = block_rows::renumber(b[i], bus_map);
    names = take(parent.names, rows);
    idtag = take(parent.idtag, rows);
    active = take(parent.active, rows);
    S = take(parent.S, rows);
    I = take(parent.I, rows);
    Y = take(parent.Y, rows);
    S3_delta = parent.S3_delta.take(rows);
    S3_star = parent.S3_star.take(rows);
    S3_floating = parent.S3_floating.take(rows);
    I3_delta = parent.I3_delta.take(rows);
    I3_star = parent.I3_star.take(rows);
    I3_floating = parent.I3_floating.take(rows);
    Y3_delta = parent.Y3_delta.take(rows);
    Y3 = parent.Y3.take(rows);
    mttf = take(parent.mttf, rows);
    mttr = take(parent.mttr, rows);
    bus_idx = std::move(b);
    cost = take(parent.cost, rows);
    // Not written from Python: rows past it (of columns Python made longer) read 0.
    slack_source.zeros(rows.n_elem);
    for (arma::uword i = 0; i < rows.n_elem; ++i)
        if (rows[i] < parent.slack_source.n_elem) slack_source[i] = parent.slack_source[rows[i]];
    // These are positions in the direct parent: an island cut from another island refers to that
    // one, not to the full circuit.
    original_idx = rows;
}

namespace {

// Tests the columns the fills touch and not just nelm, since they are public and can differ in
// length. Both fills call it first, so a bad row throws before anything is written.
void check_three_phase_row(const LoadData& d, uint64_t r) {
    if (r >= d.nelm || r >= d.S.n_elem || r >= d.I.n_elem || r >= d.Y.n_elem || r >= d.Y3.size() ||
        r >= d.S3_star.size() || r >= d.S3_delta.size() || r >= d.S3_floating.size() || r >= d.I3_star.size() ||
        r >= d.I3_delta.size() || r >= d.I3_floating.size() || r >= d.Y3_delta.size())
        throw std::out_of_range(block_rows::kIndexOutOfBounds);
}

}  // namespace

void LoadData::fill_balanced_three_phase_row(uint64_t r) {
    check_three_phase_row(*this, r);
    // Starting from zeros makes the row totals apply to all three quantities: S = 9 + 3j becomes 3
    // + 1j on each phase.
    arma::cx_vec4 s(arma::fill::zeros), i(arma::fill::zeros), y(arma::fill::zeros);
    three_phase::balance_if_empty(s, S(r));
    three_phase::balance_if_empty(i, I(r));
    three_phase::balance_if_empty(y, Y(r));
    S3_star[r] = s;
    I3_star[r] = i;
    Y3[r] = three_phase::grounded_star(y);
}

void LoadData::fill_three_phase_row(uint64_t r, const Load& load, uint64_t t_idx, double scale) {
    using cx = std::complex<double>;
    check_three_phase_row(*this, r);
    const uint64_t t = t_idx;
    // scale acts on the per-phase series only: P1 = 500 with scale 1e-3 enters as 0.5, while the
    // row totals used below are not scaled again.
    arma::cx_vec4 s = {cx(0.0), scale * cx(load.P1.get(t), load.Q1.get(t)), scale * cx(load.P2.get(t), load.Q2.get(t)),
                       scale * cx(load.P3.get(t), load.Q3.get(t))};
    arma::cx_vec4 i = {cx(0.0), scale * cx(load.Ir1.get(t), load.Ii1.get(t)),
                       scale * cx(load.Ir2.get(t), load.Ii2.get(t)), scale * cx(load.Ir3.get(t), load.Ii3.get(t))};
    arma::cx_vec4 y = {cx(0.0), scale * cx(load.G1.get(t), load.B1.get(t)), scale * cx(load.G2.get(t), load.B2.get(t)),
                       scale * cx(load.G3.get(t), load.B3.get(t))};
    // Each quantity is judged on its own, so uneven phase powers can stand beside a current split
    // evenly from I. This must precede the switch, where the neutral entry is summed from the
    // final phase values.
    three_phase::balance_if_empty(s, S(r));
    three_phase::balance_if_empty(i, I(r));
    three_phase::balance_if_empty(y, Y(r));

    switch (load.conn) {
        case ShuntConnectionType::Delta:
            S3_delta[r] = s;
            I3_delta[r] = i;
            // Here entries 1, 2 and 3 mean the phase pairs 1-2, 2-3 and 3-1. The result also goes
            // into Y3, which every connection type fills.
            Y3_delta[r] = delta_admittance_matrix(y(1), y(2), y(3));
            Y3[r] = Y3_delta[r];
            break;
        case ShuntConnectionType::NeutralStar:
            // The neutral carries the return of the phases: powers of 4, 3 and 2 give -9, so the
            // four entries sum to zero.
            s(0) = -(s(1) + s(2) + s(3));
            i(0) = -(i(1) + i(2) + i(3));
            S3_star[r] = s;
            I3_star[r] = i;
            Y3[r] = three_phase::star_with_neutral(y);
            break;
        case ShuntConnectionType::FloatingStar:
            // Unlike the neutral star, no return is summed into entry 0, though the admittance
            // matrix is built the same way.
            S3_floating[r] = s;
            I3_floating[r] = i;
            Y3[r] = three_phase::star_with_neutral(y);
            break;
        default:
            // Any other connection value is treated as a grounded star and fills the same columns
            // as fill_balanced_three_phase_row.
            S3_star[r] = s;
            I3_star[r] = i;
            Y3[r] = three_phase::grounded_star(y);
            break;
    }
}

}  // namespace mivo
