#pragma once
// The synthetic grid every benchmark runs on, built from devices the way a
// user's grid is, so that the benchmarks measure the road a real model takes.
//
// A side x side square mesh (10,000 buses by default): every bus joined to
// its right and lower neighbours, plus a diagonal to the lower-right
// neighbour from every seventh bus, which breaks the regular pattern the way
// real meshes do. Per-unit line impedances on the 100 MVA base are typical of
// a meshed network (X between 0.02 and 0.08, R a quarter of X, small line
// charging). Every bus has a load (about 1 MW); voltage-controlling
// generators (set points 1.00 to 1.03) sit at one bus in 25, spread at
// random over the whole mesh; the slack generator is the one nearest the
// centre. Generation covers 97 % of the load, the slack the rest and the
// losses. Loads and generators follow the same daily shape over the time
// steps, so every step is a balanced, easily solved case: Newton-Raphson
// reaches 1e-8 from a flat start in a handful of iterations.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/assets/multi_circuit.h"

namespace mivo::bench {

inline constexpr int kGridSide = 100;  // buses per side of the mesh

// The daily load and generation factor of time step t out of n_steps: one
// sine period over the steps, between 0.6 and 1.0 of the nominal value.
inline double daily_shape(uint64_t t, uint64_t n_steps) {
    return 0.8 + 0.2 * std::sin(2.0 * M_PI * static_cast<double>(t) / static_cast<double>(n_steps));
}

// prefix followed by the number i ("B17").
inline std::string numbered(const char* prefix, int i) { return std::string(prefix).append(std::to_string(i)); }

// The synthetic grid with n_steps time steps of 15 minutes and side x side
// buses (at least one of each). The same arguments always give the same grid.
inline MultiCircuit synthetic_grid(uint64_t n_steps, int side = kGridSide) {
    n_steps = std::max<uint64_t>(n_steps, 1);
    side = std::max(side, 1);
    const int n_bus = side * side;
    MultiCircuit grid(n_steps, numbered("synthetic ", n_bus).append(" buses"));
    for (uint64_t t = 0; t < n_steps; ++t) grid.set_time_at(t, 900.0 * static_cast<double>(t));
    std::vector<double> shape(n_steps);
    for (uint64_t t = 0; t < n_steps; ++t) shape[t] = daily_shape(t, n_steps);

    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> u(0.0, 1.0);

    std::vector<std::shared_ptr<Bus>> bus;
    bus.reserve(static_cast<size_t>(n_bus));
    for (int i = 0; i < n_bus; ++i) {
        bus.push_back(std::make_shared<Bus>(static_cast<int64_t>(n_steps), numbered("B", i)));
        grid.add_bus(bus.back());
    }

    auto add_line = [&](int from, int to) {
        const double x = 0.02 + 0.06 * u(rng);
        const double b = 0.0005 + 0.0015 * u(rng);
        grid.add_line(std::make_shared<Line>(n_steps, numbered("L", from).append("_").append(std::to_string(to)), "", "",
                                             bus[from], bus[to], 0.25 * x, x, b));
    };
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const int i = r * side + c;
            if (c + 1 < side) add_line(i, i + 1);
            if (r + 1 < side) add_line(i, i + side);
            if (i % 7 == 0 && r + 1 < side && c + 1 < side) add_line(i, i + side + 1);
        }

    double total_load = 0.0;
    for (int i = 0; i < n_bus; ++i) {
        const double p = 0.5 + u(rng);
        const double q = p * (0.2 + 0.2 * u(rng));
        total_load += p;
        auto load = std::make_shared<Load>(n_steps, bus[i], numbered("D", i), "", "", 0.0, 0.0, 0.0, 0.0, p, q);
        for (uint64_t t = 0; t < n_steps; ++t) {
            load->P.set(t, p * shape[t]);
            load->Q.set(t, q * shape[t]);
        }
        grid.add_load(load);
    }

    // Generator buses: one bus in 25, drawn at random over the whole mesh
    // (a perfectly regular pattern is an unrepresentative case for the
    // orderings of the sparse factorisation); the one nearest the centre of
    // the mesh is the slack.
    std::vector<int> gen_bus(static_cast<size_t>(n_bus));
    for (int i = 0; i < n_bus; ++i) gen_bus[static_cast<size_t>(i)] = i;
    const int n_gen = std::max(1, n_bus / 25);
    for (int k = 0; k < n_gen; ++k) {
        const int j = std::min(n_bus - 1, k + static_cast<int>(u(rng) * (n_bus - k)));
        std::swap(gen_bus[static_cast<size_t>(k)], gen_bus[static_cast<size_t>(j)]);
    }
    gen_bus.resize(static_cast<size_t>(n_gen));
    std::sort(gen_bus.begin(), gen_bus.end());
    const int centre = (side / 2) * side + side / 2;
    auto dist2 = [side](int a, int b) {
        const int dr = a / side - b / side, dc = a % side - b % side;
        return dr * dr + dc * dc;
    };
    int slack = gen_bus.front();
    for (const int g : gen_bus)
        if (dist2(g, centre) < dist2(slack, centre)) slack = g;
    bus[slack]->is_slack.fill(true);

    std::vector<double> weight(gen_bus.size());
    double weight_sum = 0.0;
    for (double& w : weight) weight_sum += (w = 0.5 + u(rng));
    for (size_t k = 0; k < gen_bus.size(); ++k) {
        const int i = gen_bus[k];
        const double p = 0.97 * total_load * weight[k] / weight_sum;
        const double vset = (i == slack) ? 1.02 : 1.0 + 0.03 * u(rng);
        auto gen = std::make_shared<Generator>(n_steps, bus[i], numbered("G", i), "", "", p, 0.0, vset);
        for (uint64_t t = 0; t < n_steps; ++t) gen->P.set(t, p * shape[t]);
        grid.add_generator(gen);
    }
    return grid;
}

}  // namespace mivo::bench
