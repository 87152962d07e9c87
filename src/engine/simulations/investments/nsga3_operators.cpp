/*
 * Selects parents and varies copies of them to make offspring. The tournament reads feasibility,
 * rank and CV, so these must be up to date for the population; crossover and mutation then change
 * the child rows in place and keep varied genes inside the box. Adding, dropping or reordering a
 * draw shifts the results of a seeded run.
 */
#include "engine/simulations/investments/nsga3_operators.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace mivo {

namespace {

double bounded(double value, double l, double h) { return value < l ? l : std::min(h, value); }

// Spread of a child around the parents' midpoint, limited by the room beta up to the bound. At r =
// 1 it equals beta, which puts the child exactly on the bound: with l = 0, y1 = 2 and y2 = 6, beta
// is 2 and c1 = 0.5 * (8 - 2 * 4) = 0.
double spread_factor(double beta, double r, double eta) {
    const double alpha = 2.0 - std::pow(beta, -(eta + 1.0));
    if (r <= 1.0 / alpha) return std::pow(r * alpha, 1.0 / (eta + 1.0));
    return std::pow(1.0 / (2.0 - r * alpha), 1.0 / (eta + 1.0));
}

}  // namespace

uint64_t binary_tournament(const Nsga3Population& population, Nsga3Random& rng) {
    const uint64_t n = population.size();
    const uint64_t i1 = uniform_index(rng, n);
    // May equal i1; the comparisons then tie and the last draw returns the same row either way.
    const uint64_t i2 = uniform_index(rng, n);
    const bool f1 = population.feasible[i1] != 0, f2 = population.feasible[i2] != 0;
    if (f1 && !f2) return i1;
    if (f2 && !f1) return i2;
    if (f1 && f2) {
        if (population.rank[i1] < population.rank[i2]) return i1;
        if (population.rank[i2] < population.rank[i1]) return i2;
    } else {
        if (population.CV[i1] < population.CV[i2]) return i1;
        if (population.CV[i2] < population.CV[i1]) return i2;
    }
    return uniform_unit(rng) < 0.5 ? i1 : i2;
}

void sbx_crossover(arma::rowvec& child1, arma::rowvec& child2, const arma::vec& xl, const arma::vec& xu,
                   double eta, Nsga3Random& rng) {
    for (arma::uword j = 0; j < child1.n_elem; ++j) {
        const double a = child1[j], b = child2[j];
        const double l = xl[j], h = xu[j];
        const double u0 = uniform_unit(rng);
        if (!(u0 <= 0.5 && std::fabs(a - b) > 1e-14 && h > l)) continue;
        const double y1 = std::min(a, b), y2 = std::max(a, b), d = y2 - y1;
        const double r = uniform_unit(rng);
        const double bq1 = spread_factor(1.0 + 2.0 * (y1 - l) / d, r, eta);
        const double c1 = bounded(0.5 * ((y1 + y2) - bq1 * d), l, h);
        const double bq2 = spread_factor(1.0 + 2.0 * (h - y2) / d, r, eta);
        const double c2 = bounded(0.5 * ((y1 + y2) + bq2 * d), l, h);
        child1[j] = c1;
        child2[j] = c2;
        // Without this swap child1 would take the value from the lower side at each crossed gene.
        if (uniform_unit(rng) <= 0.5) std::swap(child1[j], child2[j]);
    }
}

void polynomial_mutation(arma::rowvec& child, const arma::vec& xl, const arma::vec& xu, Nsga3Random& rng,
                         double probability, double eta) {
    for (arma::uword i = 0; i < child.n_elem; ++i) {
        if (uniform_unit(rng) > probability) continue;
        const double l = xl[i], h = xu[i], y = child[i];
        if (h <= l) {
            child[i] = l;
            continue;
        }
        const double r = uniform_unit(rng);
        const double delta = h - l;
        double dq;
        // The lower half of r moves the gene down, the upper half up, and the extremes reach the
        // bounds. With l = 0, h = 1, y = 0.4 and r = 0, x is 0.6 and dq is -0.4, so the gene lands
        // on 0.
        if (r < 0.5) {
            const double x = 1.0 - (y - l) / delta;
            const double v = 2.0 * r + (1.0 - 2.0 * r) * std::pow(x, eta + 1.0);
            dq = std::pow(v, 1.0 / (eta + 1.0)) - 1.0;
        } else {
            const double x = 1.0 - (h - y) / delta;
            const double v = 2.0 * (1.0 - r) + 2.0 * (r - 0.5) * std::pow(x, eta + 1.0);
            dq = 1.0 - std::pow(v, 1.0 / (eta + 1.0));
        }
        child[i] = bounded(y + dq * delta, l, h);
    }
}

}  // namespace mivo
