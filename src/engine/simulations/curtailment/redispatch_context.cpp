/*
 * Sorts generators into lowering classes and carries out the moves that relieve a congested flow
 * by changing their output. The moves that change output take ctx.p as a fixed start, add their
 * changes to the caller's delta and return the relief still needed, so several can be chained on
 * one delta. Lowering goes class by class, with started units taken to zero right after the
 * conventional class; raising uses running units before it starts others. The flags link both
 * directions: a lowered unit no longer counts as assisting, and a unit marked started can later be
 * shut down.
 */
#include "engine/simulations/curtailment/redispatch_context.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/simulations/curtailment/curtailment_messages.h"

namespace mivo {

namespace {

bool listed(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

bool in_country(const std::string& country) { return country == curtailment_messages::kRedispatchCountry; }

// A generator and the relief per MW of lowering (or raising) it.
struct Member {
    uint64_t g;
    double w;
};

// Lowers the members of one class: proportionally when their relief
// exceeds what is still needed (returns 0), else fully (returns the rest).
double lower_class(const std::vector<Member>& members, GeneratorClass cls, const RedispatchContext& ctx,
                   arma::vec& delta, arma::Col<int32_t>& lowered, double remaining) {
    // Relief if the whole class went down to pmin: headrooms of 100 and 50 at w 0.5 give 75.
    double x = 0.0;
    for (const Member& m : members)
        if (ctx.class_of(m.g) == cls) x += ctx.headroom(m.g) * m.w;
    // One share for all members splits the cut by headroom, not by w. With 30 needed out of 75 the
    // share is 0.4, the units drop by 40 and 20, and the relief is 20 + 10 = 30.
    if (remaining < x && x > 0.0) {
        const double share = remaining / x;
        for (const Member& m : members) {
            if (ctx.class_of(m.g) != cls) continue;
            delta[m.g] -= ctx.headroom(m.g) * share;
            // Set even for a member without headroom; assisting_common then refuses to raise it.
            lowered[m.g] = 1;
        }
        return 0.0;
    }
    for (const Member& m : members) {
        if (ctx.class_of(m.g) != cls) continue;
        delta[m.g] -= ctx.headroom(m.g);
        lowered[m.g] = 1;
    }
    return remaining - x;
}

// Takes started units back to zero output; returns 0 once the relief is
// reached.
double shut_down_started_generators(const std::vector<Member>& members, const RedispatchContext& ctx,
                                    arma::vec& delta, const arma::Col<int32_t>& started, double remaining) {
    for (const Member& m : members) {
        if (!started[m.g]) continue;
        // Counts what earlier steps already put into delta, otherwise the conventional cut would
        // be taken off twice.
        const double output = ctx.p[m.g] + delta[m.g];
        if (!(output > 0.0)) continue;
        // A unit goes off whole, even below its pmin, so the last one may give more than needed:
        // 40 MW at w 0.5 against a need of 15 gives 20, and the result is cut to 0.
        delta[m.g] -= output;
        remaining -= output * m.w;
        if (remaining <= 0.0) return 0.0;
    }
    return remaining;
}

}  // namespace

// The class for what is left over: a technology found in none of the four lists lands here, so a
// new or misspelt name is lowered first.
bool is_conventional_generator(const std::string& t, const std::string& c, const CurtailmentOptions& o) {
    return !listed(o.non_curtailed_techs, t) && !listed(o.renewable_techs, t) && !listed(o.solar_thermal_techs, t) &&
           !listed(o.last_resort_techs, t) && in_country(c);
}

bool is_solar_thermal_generator(const std::string& t, const std::string& c, const CurtailmentOptions& o) {
    return !listed(o.non_curtailed_techs, t) && listed(o.solar_thermal_techs, t) && in_country(c);
}

bool is_renewable_generator(const std::string& t, const std::string& c, const CurtailmentOptions& o) {
    return !listed(o.non_curtailed_techs, t) && listed(o.renewable_techs, t) && !listed(o.solar_thermal_techs, t) &&
           in_country(c);
}

bool is_last_resort_generator(const std::string& t, const std::string& c, const CurtailmentOptions& o) {
    return !listed(o.non_curtailed_techs, t) && listed(o.last_resort_techs, t) && in_country(c);
}

// The order settles technologies listed twice: one in both the renewable and the last resort list
// becomes Renewable, one in both the solar thermal and the renewable list SolarThermal. A
// non-curtailed technology fails all four tests and ends as None.
GeneratorClass generator_class(const std::string& t, const std::string& c, const CurtailmentOptions& o) {
    if (is_conventional_generator(t, c, o)) return GeneratorClass::Conventional;
    if (is_solar_thermal_generator(t, c, o)) return GeneratorClass::SolarThermal;
    if (is_renewable_generator(t, c, o)) return GeneratorClass::Renewable;
    if (is_last_resort_generator(t, c, o)) return GeneratorClass::LastResort;
    return GeneratorClass::None;
}

// lowered and started are sized from the member p, which works because p is declared before them.
// options is kept as a reference and must outlive the context.
RedispatchContext::RedispatchContext(arma::vec p_, arma::vec pmax_, arma::vec pmin_,
                                     std::vector<std::vector<uint64_t>> bus_generators_,
                                     std::deque<std::string> technology_, std::deque<std::string> country_,
                                     const CurtailmentOptions& options_, arma::Col<int32_t> aggregator_)
    : p(std::move(p_)),
      pmax(std::move(pmax_)),
      pmin(std::move(pmin_)),
      bus_generators(std::move(bus_generators_)),
      technology(std::move(technology_)),
      country(std::move(country_)),
      options(options_),
      lowered(p.n_elem, arma::fill::zeros),
      started(p.n_elem, arma::fill::zeros),
      aggregator(std::move(aggregator_)) {
    const size_t n = p.n_elem;
    classes_.assign(n, GeneratorClass::None);
    assisting_tech_.assign(n, 0);
    for (size_t g = 0; g < n; ++g) {
        // A generator without technology or country stays None and non-assisting, so no class
        // lowers it and it is not raised as assisting.
        if (g >= technology.size() || g >= country.size()) continue;
        classes_[g] = generator_class(technology[g], country[g], options);
        assisting_tech_[g] = in_country(country[g]) && listed(options.assisting_techs, technology[g]) ? 1 : 0;
    }
}

bool RedispatchContext::assisting_common(uint64_t g) const {
    if (g >= assisting_tech_.size() || !assisting_tech_[g]) return false;
    if (g < lowered.n_elem && lowered[g]) return false;
    if (g < aggregator.n_elem && aggregator[g]) return false;
    return g < pmax.n_elem && g < pmin.n_elem;
}

bool RedispatchContext::assisting_bus_rule(uint64_t g) const {
    if (!assisting_common(g)) return false;
    return pmax[g] > options.assisting_generator_min_pmax || pmin[g] < 0.0;
}

bool RedispatchContext::assisting_bag_rule(uint64_t g) const {
    if (!assisting_common(g)) return false;
    // Under limit_subir an offline unit is raised only to max(0, pmin), so a large unit with pmin
    // 0 would add nothing.
    if (pmax[g] > options.assisting_generator_min_pmax) return !options.limit_subir || pmin[g] != 0.0;
    return pmin[g] < 0.0;
}

// A unit already below pmin gives 0 instead of a negative value, which would turn the lowering
// into a raise.
double RedispatchContext::headroom(uint64_t g) const { return std::max(0.0, p[g] - pmin[g]); }

// remaining must be positive on entry: the conventional step runs unchecked and would set the
// lowered flags even for a need of 0. The later steps run only while relief is missing.
double lower_bus_cascade(uint64_t bus, double w, RedispatchContext& ctx, arma::vec& delta, double remaining) {
    if (bus >= ctx.bus_generators.size()) return remaining;
    std::vector<Member> members;
    for (const uint64_t g : ctx.bus_generators[bus]) members.push_back({g, w});

    remaining = lower_class(members, GeneratorClass::Conventional, ctx, delta, ctx.lowered, remaining);
    if (remaining > 0.0 && !members.empty())
        remaining = shut_down_started_generators(members, ctx, delta, ctx.started, remaining);
    if (remaining > 0.0)
        remaining = lower_class(members, GeneratorClass::SolarThermal, ctx, delta, ctx.lowered, remaining);
    if (remaining > 0.0)
        remaining = lower_class(members, GeneratorClass::Renewable, ctx, delta, ctx.lowered, remaining);
    if (remaining > 0.0)
        remaining = lower_class(members, GeneratorClass::LastResort, ctx, delta, ctx.lowered, remaining);
    return remaining;
}

// Pools the members of all buses before lowering, so one class is used up on every bus before the
// next is touched. A bus must not be listed twice, because its headroom would then be counted and
// cut twice.
double lower_bus_generators(const std::vector<uint64_t>& buses, const arma::vec& s, const RedispatchContext& ctx,
                            arma::vec& delta, arma::Col<int32_t>& lowered, const arma::Col<int32_t>& started,
                            double direction, double target) {
    std::vector<Member> members;
    for (const uint64_t b : buses) {
        if (b >= ctx.bus_generators.size() || b >= s.n_elem) continue;
        for (const uint64_t g : ctx.bus_generators[b]) members.push_back({g, s[b] * direction});
    }
    if (members.empty()) return target;

    double amount = lower_class(members, GeneratorClass::Conventional, ctx, delta, lowered, target);
    if (amount <= 0.0) return 0.0;
    amount = shut_down_started_generators(members, ctx, delta, started, amount);
    if (amount <= 0.0) return 0.0;
    for (const GeneratorClass cls : {GeneratorClass::SolarThermal, GeneratorClass::Renewable,
                                     GeneratorClass::LastResort}) {
        amount = lower_class(members, cls, ctx, delta, lowered, amount);
        if (amount <= 0.0) return 0.0;
    }
    return amount;
}

double lower_bus_generators(const std::vector<uint64_t>& buses, const arma::vec& s, RedispatchContext& ctx,
                            arma::vec& delta, double direction, double target) {
    // ctx is passed as const beside its own flags; this works because the lowering reads only p,
    // pmin and the classes from it.
    return lower_bus_generators(buses, s, ctx, delta, ctx.lowered, ctx.started, direction, target);
}

double assisting_raise_capacity(const std::vector<uint64_t>& buses, const arma::vec& s, const RedispatchContext& ctx,
                                double direction) {
    const bool limit = ctx.options.limit_subir;
    double relief = 0.0;
    for (const uint64_t b : buses) {
        if (b >= ctx.bus_generators.size() || b >= s.n_elem) continue;
        const double w = std::fabs(s[b] * direction);
        for (const uint64_t g : ctx.bus_generators[b]) {
            if (!ctx.assisting_bag_rule(g)) continue;
            const double p = ctx.p[g], pmax = ctx.pmax[g], pmin = ctx.pmin[g];
            double cap;
            if (p != 0.0) {
                if (limit) {
                    // A running unit is lifted only as far as pmin here, so one already at or
                    // above pmin adds 0.
                    const double t = pmax > 0.0 ? std::max(pmin, p) : pmax;
                    cap = std::max(0.0, t - p);
                } else {
                    cap = std::max(0.0, pmax - p);
                }
            } else if (limit) {
                // With pmin 30, pmax 100 and a weight of 0.4 an offline unit counts 12 MW under
                // limit_subir, and 40 MW without it.
                cap = pmax > 0.0 ? std::max(0.0, pmin) : 0.0;
            } else {
                cap = pmax > 0.0 ? pmax : 0.0;
            }
            relief += w * cap;
        }
    }
    return relief;
}

double raise_assisting_generators(const std::vector<uint64_t>& generators, double w, RedispatchContext& ctx,
                                  arma::vec& delta, double remaining) {
    if (remaining <= 0.0 || generators.empty()) return remaining;
    const arma::vec q = ctx.p + delta;  // the library's size check
    const bool limit = ctx.options.limit_subir;

    std::vector<uint64_t> online, offline;
    // Sorted by output including delta, so a unit that an earlier step took to exactly zero counts
    // as offline.
    for (const uint64_t g : generators) (q[g] != 0.0 ? online : offline).push_back(g);

    if (!online.empty()) {
        std::vector<double> h(online.size());
        double sum_h = 0.0;
        for (size_t i = 0; i < online.size(); ++i) {
            const uint64_t g = online[i];
            const double t = (limit && ctx.pmax[g] > 0.0) ? std::max(ctx.pmin[g], q[g]) : ctx.pmax[g];
            h[i] = std::max(0.0, t - q[g]);
            sum_h += h[i];
        }
        const double big_h = w * sum_h;
        // Splits by room: h of 30 and 10 at w 0.5 could give 20, so a need of 8 raises them by 12
        // and 4.
        if (big_h > remaining && sum_h > 0.0) {
            for (size_t i = 0; i < online.size(); ++i) delta[online[i]] += h[i] * remaining / big_h;
            return 0.0;
        }
        for (size_t i = 0; i < online.size(); ++i) delta[online[i]] += h[i];
        remaining -= big_h;
    }

    for (const uint64_t g : offline) {
        if (remaining <= 0.0) return 0.0;
        const double pmax = ctx.pmax[g];
        if (pmax <= 0.0) continue;
        const double a = std::max(0.0, ctx.pmin[g]);
        if (limit) {
            // The start goes straight to pmin whatever is still needed, so the relief may
            // overshoot.
            delta[g] += a;
            ctx.started[g] = 1;
            remaining -= w * a;
        } else if (remaining >= w * pmax) {
            delta[g] += pmax;
            ctx.started[g] = 1;
            remaining -= w * pmax;
        } else {
            // w is above zero here, since a positive remaining is below w * pmax. pmin is the
            // floor: a need of 10 at w 0.5 asks for 20 MW, but a unit with pmin 30 starts at 30.
            delta[g] += std::max(remaining / w, a);
            ctx.started[g] = 1;
            return 0.0;
        }
        if (remaining <= 0.0) return 0.0;
    }
    return remaining;
}

}  // namespace mivo
