// Curtailment engine: options checks, printed totals, generator tables and
// balance, generator classes and the lowering and raising moves, the
// redispatch of one congestion on hand-made sensitivities, the ranking keys,
// and the post-contingency sensitivity against recompiled grids.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/simulations/contingencies/apply_contingency_group.h"
#include "engine/simulations/contingencies/linear_analysis.h"
#include "engine/simulations/curtailment/congestion_ranking.h"
#include "engine/simulations/curtailment/curtailment_messages.h"
#include "engine/simulations/curtailment/curtailment_options.h"
#include "engine/simulations/curtailment/curtailment_results.h"
#include "engine/simulations/curtailment/generator_tables.h"
#include "engine/simulations/curtailment/redispatch.h"
#include "engine/simulations/curtailment/redispatch_context.h"
#include "pf_test_grids.h"
#include "test_support.h"

namespace mivo {
namespace {

namespace msg = curtailment_messages;
using testing_support::error_text;

const std::string kSpain = "España";

CurtailmentOptions make_options(std::optional<double> factor = 1.15, int32_t top_n = 50) {
    return CurtailmentOptions(0.05, 50, false, 0.1, {"Nuclear", "Other", "International Exchange", "Hydro", "Pumping"},
                              {"Solar", "Solar Thermal", "Wind", "Aggregator generator (renewable)"},
                              {"Solar Thermal"}, {}, {"Natural Gas", "Nuclear"}, kSpain, 100.0, true, false,
                              "absolute", false, "proportional", false, true, 1.0, 0, 0.001, 0.001, top_n, factor);
}

// ---------------------------------------------------------------- options

TEST(CurtailmentOptions, ConstructorChecks) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(error_text([] { make_options(-1.0, 0); }), msg::kSrapTopN);  // checked first
    for (const double bad : {std::nan(""), inf, -inf, 0.0, -2.0})
        EXPECT_EQ(error_text([bad] { make_options(bad); }), msg::kLineContingencyFactor) << bad;
    EXPECT_EQ(error_text([] { make_options(1e-9); }), "");
    EXPECT_EQ(error_text([] { make_options(std::nullopt); }), "");
    const CurtailmentOptions o = make_options();
    EXPECT_EQ(o.name, "CurtailmentOptions");
    EXPECT_EQ(o.get_rank_by(), "absolute");
}

TEST(CurtailmentOptions, CheckedSettersKeepTheValue) {
    CurtailmentOptions o = make_options(2.0, 7);
    EXPECT_THROW(o.set_srap_top_n(0), std::invalid_argument);
    EXPECT_EQ(o.get_srap_top_n(), 7);
    EXPECT_THROW(o.set_line_contingency_factor(std::nan("")), std::invalid_argument);
    EXPECT_EQ(o.get_line_contingency_factor(), 2.0);
    o.set_line_contingency_factor(std::nullopt);
    EXPECT_FALSE(o.get_line_contingency_factor().has_value());
    o.set_rank_by("anything");  // checked only when a study ranks
    EXPECT_EQ(o.get_rank_by(), "anything");
}

// ---------------------------------------------------------------- results

TEST(CurtailmentResults, PrintTotals) {
    CurtailmentResults r;
    r.generator_codes = {"A", "B", "C", "D"};
    r.displacements = {-12.5, 0.0, 12.5, -12.5};
    ::testing::internal::CaptureStdout();
    r.print_totals(1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "A -12.5\nD -12.5\nC 12.5\nTotal of -25 MW down and 12.5 MW up\n");

    ::testing::internal::CaptureStdout();
    r.print_totals(0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    r.displacements.zeros();
    ::testing::internal::CaptureStdout();
    r.print_totals(1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Total of 0 MW down and 0 MW up\n");

    // A displacement past the codes prints an empty code.
    r.displacements = {0.0, 0.0, 0.0, 0.0, 3.0};
    ::testing::internal::CaptureStdout();
    r.print_totals(1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), " 3\nTotal of 0 MW down and 3 MW up\n");

    r.displacements = {1.0, std::nan("")};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(error_text([&] { r.print_totals(1); }), msg::kSortNaN);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(CurtailmentResults, TimeSeriesRows) {
    CurtailmentTimeSeriesResults ts(arma::vec{0.0, 1.0, 2.0}, {"a", "b"});
    CurtailmentResults s;
    s.initial_dispatched_p = {1.0, 2.0};
    s.redispatched_p = {1.5, 2.0};
    s.displacements = {0.5, 0.0};
    s.solved = true;
    s.iterations_performed = 3;
    ts.set_row(1, s);
    EXPECT_EQ(ts.redispatched_p(1, 0), 1.5);
    EXPECT_EQ(arma::accu(arma::abs(ts.redispatched_p.row(0))) + arma::accu(arma::abs(ts.redispatched_p.row(2))), 0.0);
    EXPECT_EQ(ts.solved_values[1], 1);
    EXPECT_EQ(ts.iterations_performed[1], 3u);
    s.displacements = {1.0};
    EXPECT_THROW(ts.set_row(2, s), std::invalid_argument);
    EXPECT_EQ(ts.solved_values[2], 0);
}

// ---------------------------------------------------------------- generator tables

struct LabelCase {
    std::string code;
    std::string tpe;
    std::vector<std::pair<std::string, double>> techs;  // technology name and value, keys in this order
    std::string label;
    int aggregator;
};

TEST(CurtailmentTables, TechnologyLabelsAndAggregatorFlags) {
    const std::vector<LabelCase> cases = {
        {"agg-conv123", "", {}, "Aggregator generator (conventional)", 1},
        {"AGG-RENEWABLES", "", {}, "Aggregator generator (renewable)", 1},
        {"AGG-XYZ", "Wind", {}, "Wind", 1},
        {"G1", "", {{"Coal", 0.3}, {"Gas", 0.7}}, "Gas", 0},
        {"G2", "", {{"Coal", 0.5}, {"Gas", 0.5}}, "Coal", 0},
        {"G3", "Hydro", {{"Coal", -2.0}}, "Other", 0},
        {"G4", "", {}, "Other", 0},
        {"G5", "Solar", {}, "Solar", 0},
    };
    MultiCircuit grid(1);
    for (size_t i = 0; i < cases.size(); ++i) {
        auto g = std::make_shared<Generator>(1, nullptr, "g", "", cases[i].code);
        g->tpe = cases[i].tpe;
        for (size_t k = 0; k < cases[i].techs.size(); ++k) {
            // Keys sort in the listed order.
            auto tech = std::make_shared<Technology>(cases[i].techs[k].first, "t" + std::to_string(i) + char('a' + k));
            g->technologies.add(Association(tech, cases[i].techs[k].second));
        }
        grid.generators.push_back(g);
    }
    grid.generators.push_back(nullptr);  // an empty entry
    const auto labels = generator_technology_labels(grid);
    const auto codes = generator_codes(grid);
    const auto flags = generator_aggregator_flags(codes);
    ASSERT_EQ(labels.size(), cases.size() + 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(labels[i], cases[i].label) << i;
        EXPECT_EQ(flags[i], cases[i].aggregator) << i;
    }
    EXPECT_EQ(labels.back(), "Other");
    EXPECT_EQ(codes.back(), "");
    EXPECT_EQ(flags[cases.size()], 0);
}

TEST(CurtailmentTables, CountriesAndSrapEligibility) {
    MultiCircuit grid(2);
    auto spain = std::make_shared<Country>(kSpain);
    auto sub = std::make_shared<Substation>(2, "S");
    sub->country = spain;
    auto bus_sub = std::make_shared<Bus>(2, "with substation");
    bus_sub->substation = sub;
    auto bus_country = std::make_shared<Bus>(2, "country only");
    bus_country->country = spain;
    auto g0 = std::make_shared<Generator>(2, bus_sub, "g0");
    g0->tpe = "Nuclear";
    auto g1 = std::make_shared<Generator>(2, bus_country, "g1");
    g1->tpe = "Wind";
    auto g2 = std::make_shared<Generator>(2, bus_sub, "g2");
    g2->tpe = "Wind";
    g2->srap_enabled.fill(false);
    grid.generators = {g0, g1, g2, nullptr};

    const auto countries = generator_countries(grid);
    EXPECT_EQ(countries, (std::deque<std::string>{kSpain, "", kSpain, ""}));
    const auto labels = generator_technology_labels(grid);
    const arma::Col<int32_t> eligible = generator_srap_eligible_flags(grid, 1, labels, make_options());
    EXPECT_EQ(std::vector<int32_t>(eligible.begin(), eligible.end()), (std::vector<int32_t>{0, 1, 0, 0}));
    CurtailmentOptions none = make_options();
    none.non_curtailed_techs.clear();
    const arma::Col<int32_t> all = generator_srap_eligible_flags(grid, 0, labels, none);
    EXPECT_EQ(std::vector<int32_t>(all.begin(), all.end()), (std::vector<int32_t>{1, 1, 0, 0}));
}

// A circuit of nbus buses, the given generators (bus, p) and loads (MW).
NumericalCircuit circuit_with(uint64_t nbus, const std::vector<std::pair<int64_t, double>>& gens,
                              const std::vector<double>& loads) {
    NumericalCircuit nc(nbus, 0, 0, 0, loads.size(), gens.size(), 0, 0, 0, 0, 0, 0, 0, 100.0, 0);
    for (size_t i = 0; i < gens.size(); ++i) {
        nc.generator_data.bus_idx[i] = gens[i].first;
        nc.generator_data.p[i] = gens[i].second;
        nc.generator_data.active[i] = 1;
    }
    for (size_t i = 0; i < loads.size(); ++i) {
        nc.load_data.S[i] = {loads[i], 7.0};
        nc.load_data.active[i] = 1;
    }
    return nc;
}

TEST(CurtailmentTables, ActiveFlagsSrapPowerAndBusLists) {
    NumericalCircuit nc = circuit_with(3, {{2, 5e-10}, {0, -2.0}, {2, 30.0}, {-1, 9.0}, {7, 4.0}, {2, 10.0}}, {});
    nc.generator_data.active.zeros();
    refresh_active_generators(nc);
    EXPECT_EQ(std::vector<int>(nc.generator_data.active.begin(), nc.generator_data.active.end()),
              (std::vector<int>{0, 1, 1, 1, 1, 1}));
    const auto lists = generators_per_bus(nc);
    ASSERT_EQ(lists.size(), 3u);
    EXPECT_EQ(lists[0], (std::vector<uint64_t>{1}));
    EXPECT_TRUE(lists[1].empty());
    EXPECT_EQ(lists[2], (std::vector<uint64_t>{0, 2, 5}));
    update_srap_available_power(nc, arma::Col<int32_t>{1, 1, 1, 1, 1, 0});
    EXPECT_EQ(nc.bus_data.srap_available_power.n_elem, 3u);
    EXPECT_DOUBLE_EQ(nc.bus_data.srap_available_power[2], 30.0);  // inactive, negative and ineligible skipped
    EXPECT_DOUBLE_EQ(arma::accu(nc.bus_data.srap_available_power), 30.0);
}

TEST(CurtailmentTables, Balance) {
    NumericalCircuit ok = circuit_with(1, {{0, 60.0}, {0, 45.0}}, {40.0, 60.0});
    auto [accepted, imbalance] = check_curtailment_balance(ok, 1);
    EXPECT_TRUE(accepted);
    EXPECT_NEAR(imbalance, 5.0, 1e-12);
    EXPECT_NEAR(ok.load_data.S[0].real(), 42.0, 1e-12);
    EXPECT_NEAR(ok.load_data.S[1].real(), 63.0, 1e-12);
    EXPECT_EQ(ok.load_data.S[1].imag(), 7.0);

    NumericalCircuit refused = circuit_with(1, {{0, 111.0}}, {100.0});
    ::testing::internal::CaptureStdout();
    std::tie(accepted, imbalance) = check_curtailment_balance(refused, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Balance refused: imbalance 11 MW exceeds 10% of load (100 MW).\n");
    EXPECT_FALSE(accepted);
    EXPECT_NEAR(imbalance, 11.0, 1e-12);
    EXPECT_EQ(refused.load_data.S[0].real(), 100.0);

    NumericalCircuit no_load = circuit_with(1, {{0, 10.0}}, {50.0});
    no_load.load_data.active.zeros();
    ::testing::internal::CaptureStdout();
    std::tie(accepted, imbalance) = check_curtailment_balance(no_load, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(accepted);
    EXPECT_EQ(imbalance, 0.0);
}

// ---------------------------------------------------------------- classes

TEST(CurtailmentClasses, ClassOfEveryLabel) {
    CurtailmentOptions o = make_options();
    o.last_resort_techs = {"Wind", "Biomass", "Solar Thermal", "Nuclear"};
    const struct {
        std::string tech, country;
        GeneratorClass cls;
    } cases[] = {
        {"Natural Gas", kSpain, GeneratorClass::Conventional},
        {"Coal", "", GeneratorClass::None},  // no country, never moved
        {"Coal", "France", GeneratorClass::None},
        {"Solar Thermal", kSpain, GeneratorClass::SolarThermal},  // also renewable and last resort
        {"Solar", kSpain, GeneratorClass::Renewable},
        {"Wind", kSpain, GeneratorClass::Renewable},  // also last resort: counted once
        {"Biomass", kSpain, GeneratorClass::LastResort},
        {"Nuclear", kSpain, GeneratorClass::None},  // never curtailed, whatever list holds it
        {"Hydro", kSpain, GeneratorClass::None},
    };
    for (const auto& c : cases) EXPECT_EQ(generator_class(c.tech, c.country, o), c.cls) << c.tech << "/" << c.country;
    o.solar_thermal_techs.clear();
    EXPECT_EQ(generator_class("Solar Thermal", kSpain, o), GeneratorClass::Renewable);
}

TEST(CurtailmentClasses, AssistingRules) {
    const struct {
        std::string tech;
        double pmax, pmin;
        bool limit_subir;
        int lowered, aggregator;
        bool bus_rule, bag_rule;
    } cases[] = {
        {"Natural Gas", 200, 50, true, 0, 0, true, true},
        {"Natural Gas", 200, 0, true, 0, 0, true, false},  // bag rule with limit_subir: pmin exactly 0 excluded
        {"Natural Gas", 200, 0, false, 0, 0, true, true},
        {"Natural Gas", 100, 50, false, 0, 0, false, false},  // not above the size threshold
        {"Natural Gas", 80, -5, true, 0, 0, true, true},      // small with negative pmin
        {"Nuclear", 500, 100, true, 0, 0, true, true},
        {"Coal", 500, 100, true, 0, 0, false, false},
        {"Natural Gas", 200, 50, true, 1, 0, false, false},  // lowered earlier
        {"Natural Gas", 200, 50, true, 0, 1, false, false},  // aggregator
    };
    for (const auto& c : cases) {
        CurtailmentOptions o = make_options();
        o.limit_subir = c.limit_subir;
        RedispatchContext ctx({10.0}, {c.pmax}, {c.pmin}, {{0}}, {c.tech}, {kSpain}, o, {c.aggregator});
        ctx.lowered[0] = c.lowered;
        EXPECT_EQ(ctx.assisting_bus_rule(0), c.bus_rule) << c.tech << " " << c.pmax << " " << c.pmin;
        EXPECT_EQ(ctx.assisting_bag_rule(0), c.bag_rule) << c.tech << " " << c.pmax << " " << c.pmin;
    }
    CurtailmentOptions o = make_options();
    RedispatchContext foreign({10.0}, {500.0}, {50.0}, {{0}}, {"Natural Gas"}, {""}, o, {0});
    EXPECT_FALSE(foreign.assisting_bus_rule(0));
}

// ---------------------------------------------------------------- lowering

// One bus holding: a conventional unit (p 50, pmin 10), a started gas unit
// (p 30), a solar thermal unit (p 20), a wind unit (p 60) and a nuclear unit
// (p 100).
struct OneBus {
    CurtailmentOptions options = make_options();
    RedispatchContext ctx{{50.0, 30.0, 20.0, 60.0, 100.0},
                          {100.0, 300.0, 40.0, 80.0, 1000.0},
                          {10.0, 0.0, 0.0, 0.0, 0.0},
                          {{0, 1, 2, 3, 4}},
                          {"Coal", "Natural Gas", "Solar Thermal", "Wind", "Nuclear"},
                          {kSpain, kSpain, kSpain, kSpain, kSpain},
                          options,
                          {0, 0, 0, 0, 0}};
    arma::vec delta = arma::vec(5, arma::fill::zeros);
    OneBus() { ctx.started[1] = 1; }
};

TEST(CurtailmentMoves, BusCascade) {
    // The gas unit is conventional too: both lowered proportionally to their headroom (40 and 30).
    {
        OneBus b;
        const double rest = lower_bus_cascade(0, 0.5, b.ctx, b.delta, 14.0);  // 0.5 * 70 = 35 > 14
        EXPECT_EQ(rest, 0.0);
        EXPECT_NEAR(b.delta[0], -40.0 * 14.0 / 35.0, 1e-12);
        EXPECT_NEAR(b.delta[1], -30.0 * 14.0 / 35.0, 1e-12);
        EXPECT_EQ(b.delta[2], 0.0);
        EXPECT_EQ(b.ctx.lowered[0], 1);
        EXPECT_EQ(b.ctx.lowered[2], 0);
    }
    // Everything: conventional 70, then solar thermal 20, renewable 60 partly; nuclear never.
    {
        OneBus b;
        const double rest = lower_bus_cascade(0, 1.0, b.ctx, b.delta, 100.0);
        EXPECT_EQ(rest, 0.0);
        EXPECT_NEAR(b.delta[0], -40.0, 1e-12);
        EXPECT_NEAR(b.delta[1], -30.0, 1e-12);  // fully lowered, nothing left to shut down
        EXPECT_NEAR(b.delta[2], -20.0, 1e-12);
        EXPECT_NEAR(b.delta[3], -10.0, 1e-12);
        EXPECT_EQ(b.delta[4], 0.0);
    }
    // More than all: the rest is returned.
    {
        OneBus b;
        EXPECT_NEAR(lower_bus_cascade(0, 1.0, b.ctx, b.delta, 500.0), 500.0 - 150.0, 1e-12);
    }
    // A unit at pmin is marked lowered although it does not move.
    {
        OneBus b;
        b.ctx.p[0] = 10.0;
        lower_bus_cascade(0, 1.0, b.ctx, b.delta, 5.0);
        EXPECT_EQ(b.ctx.lowered[0], 1);
        EXPECT_EQ(b.delta[0], 0.0);
    }
}

TEST(CurtailmentMoves, ShutdownOfStartedUnits) {
    // A started nuclear unit (never lowered by a class) is shut down by the cascade.
    OneBus b;
    b.ctx.started.zeros();
    b.ctx.started[4] = 1;
    b.ctx.p[0] = 10.0;  // conventional at pmin
    b.ctx.p[1] = 0.0;
    const double rest = lower_bus_cascade(0, 0.5, b.ctx, b.delta, 20.0);
    EXPECT_EQ(rest, 0.0);  // 100 MW * 0.5 removes more than needed: 0, not negative
    EXPECT_NEAR(b.delta[4], -100.0, 1e-12);
    EXPECT_EQ(b.delta[2], 0.0);
    EXPECT_EQ(b.ctx.started[4], 1);
}

TEST(CurtailmentMoves, LowerOverBuses) {
    // Bus 0: a coal unit (headroom 40), bus 1: a coal unit (headroom 20) and a wind unit (60).
    CurtailmentOptions o = make_options();
    RedispatchContext ctx({50.0, 20.0, 60.0}, {100.0, 100.0, 100.0}, {10.0, 0.0, 0.0}, {{0}, {1, 2}},
                          {"Coal", "Coal", "Wind"}, {kSpain, kSpain, kSpain}, o, {0, 0, 0});
    const arma::vec s = {0.5, -0.25};
    arma::vec delta(3, arma::fill::zeros);
    // direction -1: relief per MW 0.5*-1 = -0.5 at bus 0, 0.25 at bus 1; only listed buses count.
    const double unmet = lower_bus_generators({1, 9}, s, ctx, delta, -1.0, 10.0);  // bus 9 skipped
    EXPECT_EQ(unmet, 0.0);
    EXPECT_NEAR(delta[1], -20.0, 1e-12);  // coal: 5 MW of relief
    EXPECT_NEAR(delta[2], -20.0, 1e-12);  // wind: the other 5
    EXPECT_EQ(delta[0], 0.0);
    arma::vec d2(3, arma::fill::zeros);
    EXPECT_NEAR(lower_bus_generators({0}, s, ctx, d2, 1.0, 50.0), 50.0 - 0.5 * 40.0, 1e-12);  // unmet part
    EXPECT_NEAR(d2[0], -40.0, 1e-12);
    EXPECT_EQ(ctx.lowered[0], 1);
    EXPECT_EQ(lower_bus_generators({}, s, ctx, d2, 1.0, 7.0), 7.0);
}

// ---------------------------------------------------------------- raising

TEST(CurtailmentMoves, RaiseAssisting) {
    const struct {
        bool limit_subir;
        double p, pmin, pmax, w, remaining;
        double delta, rest;
        int started;
    } cases[] = {
        // online, limited: rises to pmin at most
        {true, 60, 80, 200, 0.5, 100, 20, 90, 0},
        // online, unlimited: proportional share of the headroom to pmax
        {false, 60, 80, 200, 0.5, 35, 70, 0, 0},
        {false, 60, 80, 200, 0.5, 100, 140, 30, 0},
        // offline, limited: starts exactly at pmin even when less would do
        {true, 0, 80, 200, 0.5, 10, 80, 0, 1},
        // offline, unlimited: pmax when all is needed, else what is needed but not below pmin
        {false, 0, 80, 200, 0.5, 150, 200, 50, 1},
        {false, 0, 20, 200, 0.5, 30, 60, 0, 1},
        {false, 0, 80, 200, 0.5, 30, 80, 0, 1},
        // offline without capacity: skipped
        {false, 0, 0, 0, 0.5, 30, 0, 30, 0},
    };
    for (const auto& c : cases) {
        CurtailmentOptions o = make_options();
        o.limit_subir = c.limit_subir;
        RedispatchContext ctx({c.p}, {c.pmax}, {c.pmin}, {{0}}, {"Natural Gas"}, {kSpain}, o, {0});
        arma::vec delta(1, arma::fill::zeros);
        const double rest = raise_assisting_generators({0}, c.w, ctx, delta, c.remaining);
        EXPECT_NEAR(delta[0], c.delta, 1e-12) << c.limit_subir << " p=" << c.p << " rem=" << c.remaining;
        EXPECT_NEAR(rest, c.rest, 1e-12) << c.limit_subir << " p=" << c.p << " rem=" << c.remaining;
        EXPECT_EQ(ctx.started[0], c.started);
    }
    CurtailmentOptions o = make_options();
    RedispatchContext ctx({1.0, 2.0}, {9.0, 9.0}, {0.0, 0.0}, {{0, 1}}, {"a", "b"}, {kSpain, kSpain}, o, {0, 0});
    arma::vec short_delta(1, arma::fill::zeros);
    EXPECT_THROW(raise_assisting_generators({0}, 1.0, ctx, short_delta, 5.0), std::logic_error);
}

TEST(CurtailmentMoves, RaiseCapacity) {
    // Bus 0 with s -0.4: gas p 50 pmin 120 pmax 300 (bag rule passes), gas offline pmin 0 (excluded with limit).
    for (const bool limit : {true, false}) {
        CurtailmentOptions o = make_options();
        o.limit_subir = limit;
        RedispatchContext ctx({50.0, 0.0}, {300.0, 250.0}, {120.0, 0.0}, {{0, 1}}, {"Natural Gas", "Natural Gas"},
                              {kSpain, kSpain}, o, {0, 0});
        const double cap = assisting_raise_capacity({0, 5}, arma::vec{-0.4}, ctx, 1.0);
        const double expected = limit ? 0.4 * 70.0 : 0.4 * (250.0 + 250.0);
        EXPECT_NEAR(cap, expected, 1e-12) << limit;
    }
}

// ---------------------------------------------------------------- redispatch of one congestion

// Four buses with one coal unit at bus 0 (p 100, pmin 0), one gas unit at
// bus 3 (p 0, pmin 0, pmax 400) and a wind unit at bus 1 (p 50); the
// congested branch 0 has sensitivities s.
struct FourBus {
    CurtailmentOptions options = make_options();
    RedispatchContext ctx;
    explicit FourBus(const CurtailmentOptions& o)
        : options(o),
          ctx({100.0, 50.0, 0.0}, {200.0, 100.0, 400.0}, {0.0, 0.0, 0.0}, {{0}, {1}, {}, {2}},
              {"Coal", "Wind", "Natural Gas"}, {kSpain, kSpain, kSpain}, options, {0, 0, 0}) {}
};

TEST(CurtailmentRedispatch, BusByBus) {
    const arma::mat ptdf = {{0.5, 0.3, 0.0, -0.25}};
    const arma::mat lodf(1, 1, arma::fill::value(-1.0));
    CurtailmentOptions o = make_options();
    o.limit_subir = false;
    o.verbose = 1;
    FourBus f(o);
    RedispatchRequest req{0, 0, 60.0, 1.0, {}};
    ::testing::internal::CaptureStdout();
    const RedispatchResult r = curtailment_reduce_overloads(req, f.ctx, ptdf, lodf);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Coal at bus 0 gives 0.5 * 100 = 50, then wind at bus 1 (renewable) gives 10 of 15 possible,
    // no raise needed.
    EXPECT_FALSE(r.blocked);
    EXPECT_NEAR(r.delta[0], -100.0, 1e-12);
    EXPECT_NEAR(r.delta[1], -10.0 / 0.3, 1e-9);
    EXPECT_EQ(r.delta[2], 0.0);
    EXPECT_EQ(out, "Trying to reduce 60 at branch 0\nCongestion at branch 0 cleared!\n");

    // Negative flow: the gas unit at bus 3 now worsens the flow and the coal unit eases it;
    // only the gas unit could be lowered (it is at zero) and the coal unit is not assisting.
    FourBus g(o);
    ::testing::internal::CaptureStdout();
    const RedispatchResult neg = curtailment_reduce_overloads({0, 0, 10.0, -1.0, {}}, g.ctx, ptdf, lodf);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Trying to reduce 10 at branch 0\nOverload at branch 0 not solved. 10 remaining.\n");
    EXPECT_TRUE(neg.blocked);
    EXPECT_EQ(arma::accu(arma::abs(neg.delta)), 0.0);

    // Raising the gas unit when lowering is not enough: 50 + 15 from lowering, 0.25 * x for the rest.
    FourBus h(o);
    h.options.verbose = 0;
    const RedispatchResult raise = curtailment_reduce_overloads({0, 0, 75.0, 1.0, {}}, h.ctx, ptdf, lodf);
    EXPECT_FALSE(raise.blocked);
    EXPECT_NEAR(raise.delta[2], 10.0 / 0.25, 1e-9);
    EXPECT_EQ(h.ctx.started[2], 1);

    // direction 0 and a threshold above every sensitivity: nothing moves.
    FourBus z(o);
    z.options.verbose = 0;
    EXPECT_TRUE(curtailment_reduce_overloads({0, 0, 10.0, 0.0, {}}, z.ctx, ptdf, lodf).blocked);
    FourBus t(o);
    t.options.verbose = 0;
    t.options.ptdf_threshold = 0.6;
    const RedispatchResult high = curtailment_reduce_overloads({0, 0, 10.0, 1.0, {}}, t.ctx, ptdf, lodf);
    EXPECT_TRUE(high.blocked);
    EXPECT_EQ(arma::accu(arma::abs(high.delta)), 0.0);
    // An invalid within_band is never read without bag buses.
    FourBus w(o);
    w.options.verbose = 0;
    w.options.within_band = "nonsense";
    EXPECT_NO_THROW(curtailment_reduce_overloads({0, 0, 10.0, 1.0, {}}, w.ctx, ptdf, lodf));
    // Other kinds, and a contingency without outaged branches, are blocked at once.
    EXPECT_TRUE(curtailment_reduce_overloads({0, 2, 10.0, 1.0, {}}, w.ctx, ptdf, lodf).blocked);
    EXPECT_TRUE(curtailment_reduce_overloads({0, 1, 10.0, 1.0, {}}, w.ctx, ptdf, lodf).blocked);
}

TEST(CurtailmentRedispatch, Bags) {
    const arma::mat lodf(1, 1, arma::fill::value(-1.0));
    CurtailmentOptions o = make_options();
    o.bag_buses = true;
    o.limit_subir = false;
    o.verbose = 0;
    // Equal magnitudes 0.4 at the coal bus and the gas bus, 0.3 at the wind bus.
    const arma::mat ptdf = {{0.4, 0.3, 0.0, -0.4}};
    struct Case {
        std::string band;
        double pct;
        double overload;
        double coal, wind, gas;
    };
    // Relief from coal: 0.4 per MW (max 40), from wind 0.3 per MW (max 15), from gas 0.4 per MW (max 160).
    const Case cases[] = {
        // bag_pct 0: bag {0, 3} then {1}. alleviate_first: raise capacity 160 covers all, nothing lowered.
        {"alleviate_first", 0.0, 30.0, 0.0, 0.0, 75.0},
        // reduce_first: coal lowered first (40 ≥ 30), nothing raised.
        {"reduce_first", 0.0, 30.0, -75.0, 0.0, 0.0},
        // reduce_first with more than coal gives: the gas unit raises for the rest of the first bag.
        {"reduce_first", 0.0, 50.0, -100.0, 0.0, 25.0},
        // proportional: A = 0.4*100 = 40, D = 40, T = 160 + 40: m = 40/200 * 50 = 10 by lowering.
        {"proportional", 0.0, 50.0, -25.0, 0.0, 100.0},
        // bag_pct 1: one bag {0, 3, 1}: A = 40 + 0.3*50 = 55, D = 55, T = 215, m = 55/215 * 50;
        // coal and wind lowered in one class pass each (conventional first).
        {"proportional", 1.0, 50.0, -(55.0 / 215.0 * 50.0) / 0.4, 0.0, (50.0 - 55.0 / 215.0 * 50.0) / 0.4},
    };
    for (const Case& c : cases) {
        CurtailmentOptions oc = o;
        oc.within_band = c.band;
        oc.bag_pct = c.pct;
        FourBus f(oc);
        const RedispatchResult r = curtailment_reduce_overloads({0, 0, c.overload, 1.0, {}}, f.ctx, ptdf, lodf);
        EXPECT_FALSE(r.blocked) << c.band << " " << c.pct;
        EXPECT_NEAR(r.delta[0], c.coal, 1e-9) << c.band << " " << c.pct;
        EXPECT_NEAR(r.delta[1], c.wind, 1e-9) << c.band << " " << c.pct;
        EXPECT_NEAR(r.delta[2], c.gas, 1e-9) << c.band << " " << c.pct;
    }
    CurtailmentOptions bad = o;
    bad.within_band = "nonsense";
    FourBus f(bad);
    EXPECT_EQ(error_text([&] { curtailment_reduce_overloads({0, 0, 5.0, 1.0, {}}, f.ctx, ptdf, lodf); }),
              msg::kWithinBand);
}

// ---------------------------------------------------------------- ranking keys

TEST(CurtailmentRanking, Keys) {
    auto c = [](uint64_t branch, int kind, double overload, double rating) {
        Congestion k;
        k.branch = branch;
        k.kind = kind;
        k.overload = overload;
        k.rating = rating;
        return k;
    };
    const std::vector<Congestion> list = {c(0, 0, 5, 100), c(1, 1, 30, 100), c(2, 1, 8, 10), c(3, 0, 30, 0),
                                          c(4, 1, 5, 100)};
    const struct {
        std::string rank_by;
        bool base_first;
        std::vector<uint64_t> order;
    } cases[] = {
        {"absolute", false, {1, 3, 2, 0, 4}},  // equal keys keep report order
        {"absolute", true, {3, 0, 1, 2, 4}},
        {"relative", false, {3, 2, 1, 0, 4}},  // rating 0 ranks by its plain overload
        {"relative", true, {3, 0, 2, 1, 4}},
    };
    for (const auto& k : cases) {
        CurtailmentOptions o = make_options();
        o.rank_by = k.rank_by;
        o.base_first = k.base_first;
        const auto ranked = order_congestions(list, o);
        std::vector<uint64_t> order;
        for (const auto& r : ranked) order.push_back(r.branch);
        EXPECT_EQ(order, k.order) << k.rank_by << " " << k.base_first;
    }
    EXPECT_EQ(error_text([] { check_rank_by("size"); }), msg::kRankBy);
}

// ---------------------------------------------------------------- sensitivity after outages

// The PTDF row of a branch after outages equals the PTDF of the grid with
// those branches out of service.
TEST(CurtailmentRedispatch, PostContingencySensitivityMatchesRecompiledGrid) {
    const std::vector<pf_test::LineSpec> lines = {{0, 1, 0.0, 0.06, 0.0}, {0, 2, 0.0, 0.24, 0.0},
                                                  {1, 2, 0.0, 0.18, 0.0}, {1, 3, 0.0, 0.18, 0.0},
                                                  {1, 4, 0.0, 0.12, 0.0}, {2, 3, 0.0, 0.03, 0.0},
                                                  {3, 4, 0.0, 0.24, 0.0}};
    auto build = [&](const std::vector<size_t>& out) {
        pf_test::TestGrid g(5);
        for (const auto& l : lines) g.line(l);
        g.slack(0);
        g.generator(0, 0.0, 1.0);
        for (size_t k : out) g.grid.lines[k]->active.fill(false);
        Logger logger;
        return LinearAnalysis(compile(g.grid, logger));
    };
    const LinearAnalysis base = build({});
    for (const std::vector<size_t>& out : std::vector<std::vector<size_t>>{{2}, {1, 6}, {0, 5}}) {
        const LinearAnalysis after = build(out);
        arma::uvec k(out.size());
        for (size_t i = 0; i < out.size(); ++i) k[i] = out[i];
        const uint64_t m = 4;
        const auto s = post_contingency_sensitivity(k, m, base.PTDF, base.LODF);
        ASSERT_TRUE(s.has_value());
        for (arma::uword b = 0; b < 5; ++b) EXPECT_NEAR((*s)[b], after.PTDF(m, b), 1e-9) << out.size() << " " << b;
    }
    EXPECT_FALSE(post_contingency_sensitivity(arma::uvec{}, 0, base.PTDF, base.LODF).has_value());
    EXPECT_THROW(post_contingency_sensitivity(arma::uvec{9}, 0, base.PTDF, base.LODF), std::out_of_range);
}

}  // namespace
}  // namespace mivo

// ---------------------------------------------------------------- scan of the contingency groups

namespace mivo {
namespace {

// Triangle of equal lines (0-1, 1-2, 0-2), slack at bus 0, G1 80 MW at bus
// 1, G2 40 MW at bus 2, loads of 20 and 150 MW at buses 1 and 2.
struct ScanGrid {
    pf_test::TestGrid g{3};
    std::shared_ptr<Generator> g1, g2;
    ScanGrid(double rate = 9999.0) {
        for (const pf_test::LineSpec& s : std::vector<pf_test::LineSpec>{{0, 1, 0.0, 0.1, 0.0}, {1, 2, 0.0, 0.1, 0.0},
                                                                         {0, 2, 0.0, 0.1, 0.0}})
            g.line(s);
        for (auto& line : g.grid.lines) line->rate.fill(rate);
        g.slack(0);
        g.generator(0, 0.0, 1.0);
        g1 = g.generator(1, 80.0, 1.0);
        g2 = g.generator(2, 40.0, 1.0);
        g.load(1, 20.0, 0.0);
        g.load(2, 150.0, 0.0);
    }
    std::shared_ptr<ContingencyGroup> group(const std::string& name,
                                            const std::vector<std::tuple<std::string, DeviceType,
                                                                         ContingencyOperationTypes, double>>& changes) {
        auto grp = std::make_shared<ContingencyGroup>(name);
        g.grid.contingency_groups.push_back(grp);
        for (const auto& [idtag, tpe, prop, value] : changes)
            g.grid.contingencies.push_back(std::make_shared<Contingency>("", idtag, "", "", prop, value, grp, tpe));
        return grp;
    }
};

arma::vec dc_flows(const MultiCircuit& grid) {
    Logger logger;
    const NumericalCircuit nc = compile(grid, logger);
    return LinearAnalysis(nc).get_flows(nc.get_power_injections());
}

TEST(CurtailmentScan, InjectionChangesMoveTheFlowsOnce) {
    ScanGrid s;
    s.group("G1 out", {{s.g1->idtag, DeviceType::GeneratorDevice, ContingencyOperationTypes::Active, 0.0}});
    s.group("G2 at 30 %",
            {{s.g2->idtag, DeviceType::GeneratorDevice, ContingencyOperationTypes::PowerPercentage, 30.0}});
    Logger logger;
    NumericalCircuit nc = compile(s.g.grid, logger);
    nc.build_branch_index();
    const LinearAnalysis la(nc);
    LinearMultiContingencies mc(s.g.grid, s.g.grid.contingency_groups);
    mc.compute(la, 0.0, 0.0);
    const arma::vec base = dc_flows(s.g.grid);

    // The DC power flows of the grid with each change made.
    s.g1->active.fill(false);
    const arma::vec without_g1 = dc_flows(s.g.grid);
    s.g1->active.fill(true);
    s.g2->P.fill(12.0);
    const arma::vec g2_at_30 = dc_flows(s.g.grid);
    s.g2->P.fill(40.0);

    const std::vector<arma::vec> expected = {without_g1, g2_at_30};
    for (size_t k = 0; k < 2; ++k) {
        const ContingencyList list = mc.query_group(*mc.contingency_groups_used[k]);
        const arma::vec change = apply_contingency_group(nc, list);
        nc.set_contingencies_status(list, true);
        const arma::vec flows = contingency_flows_with_injections(mc.multi_contingencies[k], base, change);
        ASSERT_EQ(flows.n_elem, 3u);
        for (arma::uword i = 0; i < 3; ++i) EXPECT_NEAR(flows[i], expected[k][i], 1e-9) << k << " " << i;
    }
    EXPECT_EQ(nc.generator_data.p[2], 40.0);  // reverted
}

TEST(CurtailmentScan, EveryGroupSeesTheUnchangedCircuit) {
    ScanGrid s;
    const auto pct = std::make_tuple(s.g2->idtag, DeviceType::GeneratorDevice,
                                     ContingencyOperationTypes::PowerPercentage, 30.0);
    const auto line = std::make_tuple(s.g.grid.lines[2]->idtag, DeviceType::LineDevice,
                                      ContingencyOperationTypes::Active, 0.0);
    s.group("pct", {pct});
    s.group("line", {line});
    s.group("pct again", {pct});
    Logger logger;
    const NumericalCircuit nc = compile(s.g.grid, logger);
    const LinearAnalysis la(nc);
    const BranchAreaInfo topology = s.g.grid.build_topology();
    const CurtailmentOptions options = make_options();
    LinearMultiContingencies all(s.g.grid, s.g.grid.contingency_groups);
    all.compute(la, 0.001, 0.001);
    const OverloadScan scan = scan_overloads(nc, la, all, topology, 0, options);
    ASSERT_EQ(scan.contingency_flows.size(), 3u);
    EXPECT_TRUE(arma::approx_equal(scan.contingency_flows[0], scan.contingency_flows[2], "absdiff", 1e-12));
    EXPECT_FALSE(arma::approx_equal(scan.contingency_flows[0], scan.base_flows, "absdiff", 1.0));

    LinearMultiContingencies alone(s.g.grid, {s.g.grid.contingency_groups[1]});
    alone.compute(la, 0.001, 0.001);
    const OverloadScan single = scan_overloads(nc, la, alone, topology, 0, options);
    EXPECT_TRUE(arma::approx_equal(scan.contingency_flows[1], single.contingency_flows[0], "absdiff", 1e-12));
}

TEST(CurtailmentScan, BaseCaseWithoutGroupsAndInjectionOnlyCongestions) {
    // Injections 60 MW at bus 1 and -110 MW at bus 2: from the PTDF, L0 -10/3, L1 170/3 and L2 160/3 MW; a
    // rating of 40 overloads L1 and L2, ranked by overload.
    ScanGrid s(40.0);
    Logger logger;
    const NumericalCircuit nc = compile(s.g.grid, logger);
    const LinearAnalysis la(nc);
    const BranchAreaInfo topology = s.g.grid.build_topology();
    CurtailmentOptions options = make_options();
    options.security_margin = 0.9;
    LinearMultiContingencies none(s.g.grid, {});
    none.compute(la, 0.001, 0.001);
    bool converged = false;
    const std::vector<Congestion> ranked = rank_overloads(nc, la, none, topology, 0, options, &converged);
    EXPECT_TRUE(converged);
    const arma::vec flows = base_case_branch_flows(nc);
    const arma::vec dc = {-10.0 / 3.0, 170.0 / 3.0, 160.0 / 3.0};
    ASSERT_EQ(ranked.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const uint64_t k = i + 1;
        EXPECT_EQ(ranked[i].branch, k);
        EXPECT_EQ(ranked[i].kind, 0);
        EXPECT_EQ(ranked[i].group, 0u);
        EXPECT_EQ(ranked[i].contingency_name, "Base");
        EXPECT_NEAR(ranked[i].flow, dc[k], 0.5);  // AC, close to DC
        EXPECT_EQ(ranked[i].flow, flows[k]);
        EXPECT_NEAR(ranked[i].overload, std::fabs(flows[k]) - 0.9 * 40.0, 1e-12);
        EXPECT_EQ(ranked[i].rating, 40.0);
    }

    // A generator outage that overloads a line in a group without branch outages cannot be redispatched.
    ScanGrid t(65.0);
    t.group("G1 out", {{t.g1->idtag, DeviceType::GeneratorDevice, ContingencyOperationTypes::Active, 0.0}});
    const NumericalCircuit nc2 = compile(t.g.grid, logger);
    const LinearAnalysis la2(nc2);
    LinearMultiContingencies mc(t.g.grid, t.g.grid.contingency_groups);
    mc.compute(la2, 0.001, 0.001);
    options.use_srap = false;
    EXPECT_EQ(error_text([&] { rank_overloads(nc2, la2, mc, topology, 0, options); }), msg::kOnlyN1N2);
    options.rank_by = "size";
    EXPECT_EQ(error_text([&] { rank_overloads(nc2, la2, mc, topology, 0, options); }), msg::kRankBy);
}

}  // namespace
}  // namespace mivo
