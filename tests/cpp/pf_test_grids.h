#pragma once
// Grids for the power-flow tests: small grids built from devices and
// compiled, and grids "manufactured" from a chosen voltage solution: the
// injections are computed from the chosen voltages with an independent dense
// admittance matrix, so the solution a method must find is known exactly.

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/assets/all_devices.h"
#include "engine/assets/multi_circuit.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/power_flow/formulations/pf_basic_formulation.h"

namespace mivo::pf_test {

using cx = std::complex<double>;

struct LineSpec {
    size_t f, t;
    double r, x, b;  // per unit; b is the total charging susceptance
};

enum class Kind { Slack, PV, PQ };

// A grid of n buses (Sbase 100 MVA, one time step).
struct TestGrid {
    MultiCircuit grid;
    std::vector<std::shared_ptr<Bus>> buses;

    explicit TestGrid(size_t n) : grid(1) {
        for (size_t i = 0; i < n; ++i) {
            auto b = std::make_shared<Bus>(1, std::string("B").append(std::to_string(i)));
            grid.add_bus(b);
            buses.push_back(b);
        }
    }
    void line(const LineSpec& s) {
        grid.add_line(std::make_shared<Line>(1, std::string("L").append(std::to_string(grid.lines.size())), "", "", buses.at(s.f),
                                             buses.at(s.t), s.r, s.x, s.b));
    }
    std::shared_ptr<Generator> generator(size_t b, double P, double vset, double Qmin = -9999.0,
                                         double Qmax = 9999.0) {
        auto g = std::make_shared<Generator>(1, buses.at(b), std::string("G").append(std::to_string(grid.generators.size())), "", "", P,
                                             0.0, vset, true, Qmin, Qmax);
        grid.add_generator(g);
        return g;
    }
    void load(size_t b, double P, double Q) {
        grid.add_load(std::make_shared<Load>(1, buses.at(b), std::string("Ld").append(std::to_string(grid.loads.size())), "", "", 0.0,
                                             0.0, 0.0, 0.0, P, Q));
    }
    void slack(size_t b) { buses.at(b)->is_slack.fill(true); }
};

// The single island of a compiled grid.
inline NumericalCircuit compile_island(const MultiCircuit& grid) {
    Logger logger;
    const NumericalCircuit nc = compile(grid, logger);
    IslandList islands = nc.split_into_islands(logger, false, false);
    return islands.at(0);
}

// The formulation as the power-flow driver builds it for an island.
inline PfBasicFormulation make_formulation(const NumericalCircuit& island, const PowerFlowOptions& options) {
    const auto [Qmax, Qmin] = island.get_reactive_power_limits();
    return PfBasicFormulation(island.bus_data.Vbus, island.get_power_injections_pu(),
                              island.get_current_injections_pu(), island.get_admittance_injections_pu(), Qmin, Qmax,
                              island, options);
}

// Dense bus admittance matrix of pi-model lines.
inline arma::cx_mat dense_ybus(size_t n, const std::vector<LineSpec>& lines) {
    arma::cx_mat Y(n, n, arma::fill::zeros);
    for (const LineSpec& s : lines) {
        const cx y = 1.0 / cx(s.r, s.x);
        const cx sh(0.0, s.b / 2.0);
        Y(s.f, s.f) += y + sh;
        Y(s.t, s.t) += y + sh;
        Y(s.f, s.t) -= y;
        Y(s.t, s.f) -= y;
    }
    return Y;
}

// A grid whose power-flow solution is V: the slack bus (angle 0) and the PV
// buses get generators at |V|, the PV generators the active power of V, the
// PQ buses loads drawing the power of V.
inline TestGrid manufactured_grid(const arma::cx_vec& V, const std::vector<Kind>& kinds,
                                  const std::vector<LineSpec>& lines) {
    const size_t n = V.n_elem;
    TestGrid g(n);
    for (const LineSpec& s : lines) g.line(s);
    const arma::cx_vec S = V % arma::conj(dense_ybus(n, lines) * V) * 100.0;  // MVA
    for (size_t i = 0; i < n; ++i) {
        switch (kinds[i]) {
            case Kind::Slack:
                g.slack(i);
                g.generator(i, 0.0, std::abs(V[i]));
                break;
            case Kind::PV:
                g.generator(i, S[i].real(), std::abs(V[i]));
                break;
            case Kind::PQ:
                g.load(i, -S[i].real(), -S[i].imag());
                break;
        }
    }
    return g;
}

// A meshed grid of n buses: a ring plus chords, every tenth bus PV, bus 0
// the slack, voltages of a plausible operating point.
struct MeshedCase {
    arma::cx_vec V;
    std::vector<Kind> kinds;
    std::vector<LineSpec> lines;
};

inline MeshedCase meshed_case(size_t n, int seed) {
    arma::arma_rng::set_seed(seed);
    MeshedCase c;
    for (size_t i = 0; i < n; ++i) c.lines.push_back({i, (i + 1) % n, 0.01, 0.08, 0.02});
    for (size_t i = 0; i + 7 < n; i += 3) c.lines.push_back({i, i + 7, 0.02, 0.12, 0.01});
    const arma::vec vm = 0.96 + 0.08 * arma::vec(n, arma::fill::randu);
    const arma::vec va = -0.25 * arma::vec(n, arma::fill::randu);
    c.V.set_size(n);
    for (size_t i = 0; i < n; ++i) c.V[i] = std::polar(vm[i], i == 0 ? 0.0 : va[i]);
    c.kinds.assign(n, Kind::PQ);
    c.kinds[0] = Kind::Slack;
    for (size_t i = 10; i < n; i += 10) c.kinds[i] = Kind::PV;
    return c;
}

}  // namespace mivo::pf_test
