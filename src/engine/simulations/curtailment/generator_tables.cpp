/*
 * Derives per-generator lookup tables from the grid and adjusts the compiled circuit after
 * generator output has changed. build_generator_tables runs the table functions in dependency
 * order, since the aggregator flags need the codes and the eligibility flags need the technology
 * labels. The update functions work in place on the circuit: the active flags follow from the
 * power, and both the SRAP power per bus and the balance check read those flags. Refresh the flags
 * first after changing power, or the other two work with old ones.
 */
#include "engine/simulations/curtailment/generator_tables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>

#include "engine/assets/all_devices.h"
#include "engine/simulations/curtailment/curtailment_console.h"

namespace mivo {

namespace {

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char can hold for non-ASCII bytes.
std::string upper(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Searching backwards from position 0 can only match at the start, so the rest of the string is
// not scanned.
bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

bool contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// The code prefix wins over the associations, and these win over tpe. A generator that has
// associations, none of them usable, gets "Other" even when tpe is filled.
std::string technology_label(const Generator* g) {
    if (!g) return "Other";
    const std::string code = upper(g->code);
    if (starts_with(code, "AGG-CONV")) return "Aggregator generator (conventional)";
    if (starts_with(code, "AGG-RENEW")) return "Aggregator generator (renewable)";
    if (!g->technologies.data.empty()) {
        std::string label = "Other";
        // Starting below zero lets an association of value 0 win. The strict comparison keeps the
        // first of equals: with 0.3, 0.6 and 0.6 the second entry gives the label.
        double best = -1.0;
        for (const auto& [key, assoc] : g->technologies.data) {
            // Associations that hold another kind of object or an empty pointer are passed over.
            const auto* tech = std::get_if<std::shared_ptr<Technology>>(&assoc.api_object);
            if (!tech || !*tech) continue;
            if (assoc.value > best) {
                label = (*tech)->name;
                best = assoc.value;
            }
        }
        return label;
    }
    if (!g->tpe.empty()) return g->tpe;
    return "Other";
}

}  // namespace

std::deque<std::string> generator_technology_labels(const MultiCircuit& grid) {
    std::deque<std::string> out;
    for (const auto& g : grid.generators) out.push_back(technology_label(g.get()));
    return out;
}

std::deque<std::string> generator_countries(const MultiCircuit& grid) {
    std::deque<std::string> out;
    for (const auto& g : grid.generators) {
        std::string name;
        // Each link is tested before the next is followed, as any of them may be empty. The push
        // below happens regardless, which keeps positions aligned with the generator list.
        if (g && g->bus && g->bus->substation && g->bus->substation->country) name = g->bus->substation->country->name;
        out.push_back(std::move(name));
    }
    return out;
}

std::deque<std::string> generator_codes(const MultiCircuit& grid) {
    std::deque<std::string> out;
    for (const auto& g : grid.generators) out.push_back(g ? g->code : std::string());
    return out;
}

arma::Col<int32_t> generator_aggregator_flags(const std::deque<std::string>& codes) {
    arma::Col<int32_t> out(codes.size(), arma::fill::zeros);
    for (size_t i = 0; i < codes.size(); ++i) out[i] = starts_with(upper(codes[i]), "AGG-") ? 1 : 0;
    return out;
}

// An empty generator entry keeps its 0. A position beyond the end of labels is treated as having
// an empty label.
arma::Col<int32_t> generator_srap_eligible_flags(const MultiCircuit& grid, uint64_t t,
                                                 const std::deque<std::string>& labels,
                                                 const CurtailmentOptions& options) {
    arma::Col<int32_t> out(grid.generators.size(), arma::fill::zeros);
    for (size_t i = 0; i < grid.generators.size(); ++i) {
        const auto& g = grid.generators[i];
        if (!g) continue;
        const std::string& label = i < labels.size() ? labels[i] : std::string();
        out[i] = (g->srap_enabled.get(t) && !contains(options.non_curtailed_techs, label)) ? 1 : 0;
    }
    return out;
}

// Walking the generators in index order is what makes each bus list ascending.
std::vector<std::vector<uint64_t>> generators_per_bus(const NumericalCircuit& nc) {
    const uint64_t nbus = nc.bus_data.nbus;
    std::vector<std::vector<uint64_t>> out(nbus);
    const auto& gd = nc.generator_data;
    for (arma::uword i = 0; i < gd.bus_idx.n_elem; ++i) {
        const int64_t b = gd.bus_idx[i];
        // A negative or too large bus index puts the generator in no list; the sign is tested
        // before the cast, which would turn -1 into a huge number.
        if (b >= 0 && static_cast<uint64_t>(b) < nbus) out[static_cast<size_t>(b)].push_back(i);
    }
    return out;
}

GeneratorTables build_generator_tables(const MultiCircuit& grid, const NumericalCircuit& nc, uint64_t t,
                                       const CurtailmentOptions& options) {
    GeneratorTables tables;
    tables.technology = generator_technology_labels(grid);
    tables.country = generator_countries(grid);
    tables.codes = generator_codes(grid);
    tables.aggregator = generator_aggregator_flags(tables.codes);
    tables.srap_eligible = generator_srap_eligible_flags(grid, t, tables.technology, options);
    tables.bus_generators = generators_per_bus(nc);
    return tables;
}

// Works in both directions: a generator that was off is switched on when its power is 5, and one
// lowered to 0 is switched off. Negative power also counts as active.
void refresh_active_generators(NumericalCircuit& nc) {
    auto& gd = nc.generator_data;
    const arma::uword n = std::min<arma::uword>(gd.p.n_elem, gd.active.n_elem);
    for (arma::uword i = 0; i < n; ++i) gd.active[i] = std::fabs(gd.p[i]) > 1e-9 ? 1 : 0;
}

// Sums into a fresh vector that replaces the old one, so buses without a contributing generator
// end at 0 and repeated calls do not add up.
void update_srap_available_power(NumericalCircuit& nc, const arma::Col<int32_t>& srap_eligible) {
    const uint64_t nbus = nc.bus_data.nbus;
    arma::vec power(nbus, arma::fill::zeros);
    const auto& gd = nc.generator_data;
    const arma::uword n = std::min({static_cast<arma::uword>(gd.p.n_elem), gd.active.n_elem, gd.bus_idx.n_elem,
                                    srap_eligible.n_elem});
    for (arma::uword i = 0; i < n; ++i) {
        // Written as a negation so that a NaN power is skipped as well.
        if (srap_eligible[i] != 1 || gd.active[i] != 1 || !(gd.p[i] > 0.0)) continue;
        const int64_t b = gd.bus_idx[i];
        if (b >= 0 && static_cast<uint64_t>(b) < nbus) power[static_cast<arma::uword>(b)] += gd.p[i];
    }
    nc.bus_data.srap_available_power = std::move(power);
}

// Batteries count as generation with their own sign. The returned imbalance is the one before
// scaling, also when the balance is accepted.
std::pair<bool, double> check_curtailment_balance(NumericalCircuit& nc, int32_t verbose) {
    double generation = 0.0;
    const auto& gd = nc.generator_data;
    for (arma::uword i = 0; i < std::min<arma::uword>(gd.p.n_elem, gd.active.n_elem); ++i)
        if (gd.active[i]) generation += gd.p[i];
    const auto& bd = nc.battery_data;
    for (arma::uword i = 0; i < std::min<arma::uword>(bd.p.n_elem, bd.active.n_elem); ++i)
        if (bd.active[i]) generation += bd.p[i];
    auto& ld = nc.load_data;
    double load = 0.0;
    const arma::uword nl = std::min<arma::uword>(ld.S.n_elem, ld.active.n_elem);
    for (arma::uword i = 0; i < nl; ++i)
        if (ld.active[i]) load += ld.S[i].real();

    // Leaves before the division by load below.
    if (load <= 0.0) return {false, 0.0};
    const double imbalance = generation - load;
    // With a load of 100 MW, an imbalance of 8 MW in either direction is accepted and one of 12 MW
    // refused.
    if (std::fabs(imbalance) > 0.1 * load) {
        if (verbose >= 1)
            console_line("Balance refused: imbalance ", imbalance, " MW exceeds ", 10, "% of load (", load, " MW).");
        return {false, imbalance};
    }
    // Generation 105 and load 100 give 1.05, so a load of 40 MW becomes 42 MW.
    const double scale = generation / load;
    // Inactive loads are scaled too, though they were not part of the sum. The reactive part
    // stays, so the power factor of a load shifts slightly.
    for (arma::uword i = 0; i < ld.S.n_elem; ++i)
        ld.S[i] = std::complex<double>(ld.S[i].real() * scale, ld.S[i].imag());
    return {true, imbalance};
}

}  // namespace mivo
