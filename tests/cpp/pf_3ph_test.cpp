#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/numerical_circuit/compile.h"
#include "engine/simulations/power_flow/formulations/pf_basic_formulation_3ph.h"
#include "engine/simulations/power_flow/multi_island_pf.h"
#include "engine/simulations/power_flow/power_flow_3ph.h"

using namespace mivo;
using cx = std::complex<double>;

namespace {

const cx kA = std::polar(1.0, -2.0943951023931953);  // phase b = a·kA, phase c = a·conj(kA)

struct Grid3 {
    MultiCircuit grid{1};
    std::vector<std::shared_ptr<Bus>> bus;
    std::vector<std::shared_ptr<Load>> loads;
};

// What the radial grid's lines and generators carry beyond the basics.
struct Extras {
    bool zero_sequence = true;  // lines with zero-sequence data equal to the positive one
    double B = 0.0;             // line charging, per unit
    bool pv = false;            // a voltage-controlling generator at bus 2
};

// Slack bus 0, buses 1 and 2 fed by lines whose zero-sequence impedance
// equals the positive one (no coupling between phases), loads at 1 and 2.
Grid3 radial(ShuntConnectionType conn, bool current = false, Extras extras = {}) {
    Grid3 g;
    for (int i = 0; i < 3; ++i) {
        g.bus.push_back(std::make_shared<Bus>(1, "B" + std::to_string(i)));
        g.grid.add_bus(g.bus.back());
    }
    g.bus[0]->is_slack.fill(true);
    g.grid.add_generator(std::make_shared<Generator>(1, g.bus[0], "G", "", "", 0.0, 0.0, 1.03));
    const double rx[2][2] = {{0.02, 0.06}, {0.03, 0.08}};
    for (int k = 0; k < 2; ++k) {
        auto l = std::make_shared<Line>(1, "L" + std::to_string(k), "", "", g.bus[k], g.bus[k + 1], rx[k][0],
                                        rx[k][1], extras.B, 60.0);
        if (extras.zero_sequence) {
            l->R0 = rx[k][0];
            l->X0 = rx[k][1];
            l->B0 = extras.B;
        }
        g.grid.add_line(l);
    }
    if (extras.pv) g.grid.add_generator(std::make_shared<Generator>(1, g.bus[2], "PV", "", "", 20.0, 0.0, 1.01));
    for (int b = 1; b < 3; ++b) {
        const double P = 30.0 * b, Q = 9.0 * b;
        // A current load draws conj(Ir + j·Ii)·|V| in both flows: Ii = Q here
        // gives the bus reactive power.
        auto ld = current ? std::make_shared<Load>(1, g.bus[b], "Ld" + std::to_string(b), "", "", 0.0, 0.0, P, Q)
                          : std::make_shared<Load>(1, g.bus[b], "Ld" + std::to_string(b), "", "", 0.0, 0.0, 0.0,
                                                   0.0, P, Q);
        ld->conn = conn;
        g.grid.add_load(ld);
        g.loads.push_back(ld);
    }
    return g;
}

// A chain of n buses, the slack at bus 0, joined by lines whose phases do
// not couple (zero-sequence impedance equal to the positive one) but for
// the first line; a voltage-controlling generator at bus 2 and one
// unbalanced load per bus from bus 1 on, cycling through the four
// connections (grounded star, star with neutral return, delta, floating
// star), each as constant power and as constant current, with a phase
// admittance on every load.
MultiCircuit unbalanced_chain(int n) {
    MultiCircuit grid(1);
    std::vector<std::shared_ptr<Bus>> bus;
    for (int i = 0; i < n; ++i) {
        bus.push_back(std::make_shared<Bus>(1, "B" + std::to_string(i)));
        grid.add_bus(bus.back());
    }
    bus[0]->is_slack.fill(true);
    grid.add_generator(std::make_shared<Generator>(1, bus[0], "G", "", "", 0.0, 0.0, 1.03));
    grid.add_generator(std::make_shared<Generator>(1, bus[2], "PV", "", "", 5.0, 0.0, 1.01));
    for (int k = 0; k + 1 < n; ++k) {
        auto l = std::make_shared<Line>(1, "L" + std::to_string(k), "", "", bus[k], bus[k + 1], 0.01, 0.03, 0.02,
                                        60.0);
        l->R0 = k == 0 ? 0.03 : 0.01;
        l->X0 = k == 0 ? 0.09 : 0.03;
        l->B0 = k == 0 ? 0.01 : 0.02;
        grid.add_line(l);
    }
    using C = ShuntConnectionType;
    const C conns[] = {C::GroundedStar, C::NeutralStar, C::Delta, C::FloatingStar};
    for (int b = 1; b < n; ++b) {
        const int kind = (b - 1) % 8;
        const double s = 1.0 + 0.1 * b;
        auto ld = std::make_shared<Load>(1, bus[b], "Ld" + std::to_string(b), "", "", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
        ld->conn = conns[kind / 2];
        if (kind % 2 == 0) {
            ld->P1.fill(3.0 * s), ld->P2.fill(2.0 * s), ld->P3.fill(4.0 * s);
            ld->Q1.fill(1.0 * s), ld->Q2.fill(0.5 * s), ld->Q3.fill(1.5 * s);
        } else {
            ld->Ir1.fill(3.0 * s), ld->Ir2.fill(1.0 * s), ld->Ir3.fill(2.0 * s);
            ld->Ii1.fill(0.5 * s), ld->Ii2.fill(0.2 * s), ld->Ii3.fill(0.8 * s);
        }
        ld->G1.fill(0.3), ld->B2.fill(0.2);
        grid.add_load(ld);
    }
    return grid;
}

NumericalCircuit compile_3ph(const MultiCircuit& grid) {
    Logger logger;
    return compile(grid, logger, 0, false, true, true, BranchImpedanceMode::Specified, true, true, true);
}

NumericPowerFlowResults single_phase(const MultiCircuit& grid, const PowerFlowOptions& options = {}) {
    Logger logger;
    return multi_island_pf_nc(compile(grid, logger), options);
}

}  // namespace

// A balanced circuit gives the single-phase voltages on every phase, with
// the phases 120 degrees apart, and the three phase powers add up to the
// single-phase power, whatever the load connection and model. (A balanced
// constant-power floating star is left out: its neutral voltage is a double
// root of its balance equation there, which no Newton step resolves.)
TEST(Pf3Ph, BalancedCasesMatchTheSinglePhaseSolution) {
    using C = ShuntConnectionType;
    const std::pair<C, bool> cases[] = {{C::GroundedStar, false}, {C::GroundedStar, true}, {C::Delta, false},
                                        {C::Delta, true},         {C::NeutralStar, false}, {C::NeutralStar, true},
                                        {C::FloatingStar, true}};
    for (const auto& [conn, current] : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(conn)) + (current ? " current" : " power"));
        const Grid3 g = radial(conn, current);
        // The reactive part of the current loads makes the loadings meet
        // within 1e-6 only once both flows are solved tighter.
        PowerFlowOptions options;
        if (current) options.tolerance = 1e-7;
        const NumericPowerFlowResults ref = single_phase(g.grid, options);
        ASSERT_TRUE(ref.converged);
        const NumericPowerFlowResults r = power_flow_3ph(g.grid, options);
        ASSERT_TRUE(r.converged);
        ASSERT_EQ(r.V.n_elem, 12u);
        ASSERT_EQ(r.Sf.n_elem, 8u);
        for (int b = 0; b < 3; ++b) {
            const cx va = ref.V[b];
            EXPECT_NEAR(std::abs(r.V[4 * b + 1] - va), 0.0, 1e-6) << b;
            EXPECT_NEAR(std::abs(r.V[4 * b + 2] - va * kA), 0.0, 1e-6) << b;
            EXPECT_NEAR(std::abs(r.V[4 * b + 3] - va * std::conj(kA)), 0.0, 1e-6) << b;
        }
        for (int k = 0; k < 2; ++k) {
            const cx sum = r.Sf[4 * k + 1] + r.Sf[4 * k + 2] + r.Sf[4 * k + 3];
            EXPECT_NEAR(std::abs(sum - ref.Sf[k]), 0.0, 1e-4) << k;
            EXPECT_NEAR(std::abs(r.loading[4 * k + 1] - ref.loading[k]), 0.0, 1e-6) << k;
        }
    }
}

// The positive-sequence data a grid usually carries make a balanced
// three-phase grid: lines without zero-sequence data do not couple their
// phases, line charging is in per unit on both models, and a generator's
// voltage set point holds each of its bus's phases.
TEST(Pf3Ph, PositiveSequenceDataGiveTheSinglePhaseSolution) {
    struct Case {
        const char* what;
        Extras extras;
    };
    const Case cases[] = {{"no zero sequence", {false, 0.0, false}},
                          {"line charging", {true, 0.08, false}},
                          {"voltage control", {true, 0.0, true}},
                          {"all three", {false, 0.08, true}}};
    PowerFlowOptions tight;
    tight.tolerance = 1e-11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Grid3 g = radial(ShuntConnectionType::GroundedStar, false, c.extras);
        Logger logger;
        const NumericPowerFlowResults ref = multi_island_pf_nc(compile(g.grid, logger), tight);
        ASSERT_TRUE(ref.converged);
        const NumericPowerFlowResults r = power_flow_3ph(g.grid, tight);
        EXPECT_TRUE(r.converged);
        for (int b = 0; b < 3; ++b) {
            const cx va = ref.V[b];
            EXPECT_NEAR(std::abs(r.V[4 * b + 1] - va), 0.0, 1e-9) << b;
            EXPECT_NEAR(std::abs(r.V[4 * b + 2] - va * kA), 0.0, 1e-9) << b;
            EXPECT_NEAR(std::abs(r.V[4 * b + 3] - va * std::conj(kA)), 0.0, 1e-9) << b;
        }
        if (c.extras.pv) {
            EXPECT_NEAR(std::abs(r.V[4 * 2 + 2]), 1.01, 1e-12);
        }
    }
}

// The windings of a three-winding transformer and a series reactance join
// the three-phase network as lines and two-winding transformers do: the
// balanced grid gives the single-phase solution on each phase.
TEST(Pf3Ph, WindingsAndSeriesReactancesTakePart) {
    MultiCircuit grid(1);
    std::vector<std::shared_ptr<Bus>> bus;
    for (int i = 0; i < 5; ++i) {
        bus.push_back(std::make_shared<Bus>(1, "B" + std::to_string(i)));
        grid.add_bus(bus.back());
    }
    bus[0]->is_slack.fill(true);
    grid.add_generator(std::make_shared<Generator>(1, bus[0], "G", "", "", 0.0, 0.0, 1.02));
    grid.add_line(std::make_shared<Line>(1, "L", "", "", bus[0], bus[1], 0.01, 0.05, 0.02, 100.0));
    auto t3 = std::make_shared<Transformer3W>(1, "", "", "T3", nullptr, bus[1], bus[2], bus[3], "", "", "", 10.0,
                                              10.0, 10.0, true, 0.01, 0.012, 0.011, 0.08, 0.1, 0.09, 100.0, 100.0,
                                              100.0);
    grid.add_bus(t3->bus0);
    for (const auto& w : {t3->winding1, t3->winding2, t3->winding3}) grid.add_winding(w);
    grid.add_transformer_3w(t3);
    grid.add_series_reactance(
        std::make_shared<SeriesReactance>(1, "SR", "", "", bus[3], bus[4], 0.005, 0.04, 100.0));
    const double pq[3][2] = {{20.0, 6.0}, {10.0, 3.0}, {15.0, 5.0}};
    for (int k = 0; k < 3; ++k)
        grid.add_load(std::make_shared<Load>(1, bus[k + 2], "Ld", "", "", 0.0, 0.0, 0.0, 0.0, pq[k][0], pq[k][1]));

    PowerFlowOptions tight;
    tight.tolerance = 1e-11;
    Logger logger;
    const NumericPowerFlowResults ref = multi_island_pf_nc(compile(grid, logger), tight);
    ASSERT_TRUE(ref.converged);
    const NumericPowerFlowResults r = power_flow_3ph(grid, tight);
    EXPECT_TRUE(r.converged);
    ASSERT_EQ(r.V.n_elem, 4 * ref.V.n_elem);
    for (arma::uword b = 0; b < ref.V.n_elem; ++b) {
        EXPECT_NEAR(std::abs(r.V[4 * b + 1] - ref.V[b]), 0.0, 1e-9) << b;
        EXPECT_NEAR(std::abs(r.V[4 * b + 3] - ref.V[b] * std::conj(kA)), 0.0, 1e-9) << b;
    }
}

// A load on phase a alone: phases b and c carry nothing and keep the slack's
// voltages; phase a balances the load's power at the far end.
TEST(Pf3Ph, SinglePhaseLoad) {
    Grid3 g = radial(ShuntConnectionType::GroundedStar);
    g.grid.delete_load(g.loads[1]);
    g.loads[0]->P1.fill(12.0);
    g.loads[0]->Q1.fill(4.0);
    for (const SolverType m : {SolverType::NR, SolverType::LM, SolverType::PowellDogLeg, SolverType::HELM}) {
        SCOPED_TRACE(solver_type_to_text(m));
        PowerFlowOptions o;
        o.solver_type = m;
        o.max_iter = 50;
        const NumericPowerFlowResults r = power_flow_3ph(g.grid, o);
        ASSERT_TRUE(r.converged);
        EXPECT_EQ(r.method, m);
        for (int b = 1; b < 3; ++b)
            for (int c = 2; c < 4; ++c) EXPECT_NEAR(std::abs(r.V[4 * b + c] - r.V[c]), 0.0, 1e-7);
        EXPECT_LT(std::abs(r.V[4 * 1 + 1]), std::abs(r.V[1]) - 1e-3);
        // Phase a of line 0 at bus 1 takes the load: 12 MW + 4 MVAr.
        EXPECT_NEAR(r.St[4 * 0 + 1].real(), -12.0, 1e-4);
        EXPECT_NEAR(r.St[4 * 0 + 1].imag(), -4.0, 1e-4);
        EXPECT_NEAR(std::abs(r.Sf[4 * 0 + 2]), 0.0, 1e-5);
        // Bus 2 has no load and line 1 carries nothing.
        EXPECT_NEAR(std::abs(r.V[4 * 2 + 1] - r.V[4 * 1 + 1]), 0.0, 1e-7);
    }
}

// Batteries, static generators, external grids, current injections and HVDC
// links (set-point power, losses on the receiving side, either direction,
// droop links at their set point) inject into the three-phase flow what they
// inject into the single-phase one: each phase of the balanced grid carries
// the single-phase voltages, and the links report the single-phase flows.
TEST(Pf3Ph, OtherInjectionsGiveTheSinglePhaseSolution) {
    auto hvdc = [](Grid3& g, double Pset, HvdcControlType mode) {
        auto h = std::make_shared<HvdcLine>(1, g.bus[1], g.bus[2], "HVDC", "", true, "", 9999.0, Pset, 0.5);
        h->control_mode = mode;
        h->angle_droop.fill(3.0);
        g.grid.add_hvdc_line(h);
    };
    struct Case {
        const char* what;
        std::function<void(Grid3&)> add;
    };
    const Case cases[] = {
        {"battery",
         [](Grid3& g) {
             g.grid.add_battery(std::make_shared<Battery>(1, g.bus[2], "Bt", "", "", 15.0, 0.9, 1.0, false));
         }},
        {"voltage-controlling battery",
         [](Grid3& g) {
             g.grid.add_battery(std::make_shared<Battery>(1, g.bus[2], "Bt", "", "", 15.0, 0.9, 1.01, true));
         }},
        {"static generator",
         [](Grid3& g) {
             g.grid.add_static_generator(std::make_shared<StaticGenerator>(1, g.bus[1], "SG", "", "", -8.0, -2.0));
         }},
        {"external grid",
         [](Grid3& g) {
             auto ext = std::make_shared<ExternalGrid>(1, g.bus[2], "EG");
             ext->P.fill(6.0);
             ext->Q.fill(1.0);
             g.grid.add_external_grid(ext);
         }},
        {"current injection",
         [](Grid3& g) {
             auto inj = std::make_shared<CurrentInjection>(1, g.bus[1], "CI");
             inj->Ir.fill(5.0);
             g.grid.add_current_injection(inj);
         }},
        {"HVDC link", [&](Grid3& g) { hvdc(g, 20.0, HvdcControlType::type_1_Pset); }},
        {"HVDC link backwards", [&](Grid3& g) { hvdc(g, -20.0, HvdcControlType::type_1_Pset); }},
        {"HVDC link with droop", [&](Grid3& g) { hvdc(g, 20.0, HvdcControlType::type_0_free); }},
    };
    PowerFlowOptions tight;
    tight.tolerance = 1e-11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid3 g = radial(ShuntConnectionType::GroundedStar);
        c.add(g);
        Logger logger;
        const NumericPowerFlowResults ref = multi_island_pf_nc(compile(g.grid, logger), tight);
        ASSERT_TRUE(ref.converged);
        const NumericPowerFlowResults r = power_flow_3ph(g.grid, tight);
        ASSERT_TRUE(r.converged);
        for (arma::uword b = 0; b < ref.V.n_elem; ++b) {
            EXPECT_NEAR(std::abs(r.V[4 * b + 1] - ref.V[b]), 0.0, 1e-9) << b;
            EXPECT_NEAR(std::abs(r.V[4 * b + 2] - ref.V[b] * kA), 0.0, 1e-9) << b;
            EXPECT_NEAR(std::abs(r.V[4 * b + 3] - ref.V[b] * std::conj(kA)), 0.0, 1e-9) << b;
        }
        ASSERT_EQ(r.Sf_hvdc.n_elem, ref.Sf_hvdc.n_elem);
        for (arma::uword k = 0; k < ref.Sf_hvdc.n_elem; ++k) {
            EXPECT_NEAR(std::abs(r.Sf_hvdc[k] - ref.Sf_hvdc[k]), 0.0, 1e-12);
            EXPECT_NEAR(std::abs(r.St_hvdc[k] - ref.St_hvdc[k]), 0.0, 1e-12);
            EXPECT_NEAR(std::abs(r.losses_hvdc[k] - ref.losses_hvdc[k]), 0.0, 1e-12);
            EXPECT_GT(r.losses_hvdc[k].real(), 0.0);
        }
    }
}

TEST(Pf3Ph, FormulationDetails) {
    const Grid3 g = radial(ShuntConnectionType::GroundedStar);
    const NumericalCircuit nc = compile_3ph(g.grid);
    PfBasicFormulation3Ph f(nc, PowerFlowOptions());
    // Lines and loads touch the phases only: the neutrals are not selected;
    // the slack's three phases are selected but not unknown.
    EXPECT_EQ(f.node_idx.n_elem, 9u);
    EXPECT_EQ(f.size(), 12u);
    const arma::vec x0 = f.get_x();
    const arma::vec fx0 = f.get_fx();
    const arma::sp_mat J = f.get_J();
    EXPECT_EQ(J.n_rows, 12u);
    EXPECT_EQ(J.n_cols, 12u);
    EXPECT_TRUE(arma::approx_equal(f.get_x(), x0, "absdiff", 0.0));  // J leaves the state as it was
    const PfCheckResult check = f.check_error(x0 + 0.01);
    EXPECT_GT(check.error, 0.0);
    EXPECT_TRUE(arma::approx_equal(f.get_x(), x0, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(f.fx, fx0, "absdiff", 0.0));
    // Convergence is error ≤ tolerance.
    PowerFlowOptions loose;
    loose.tolerance = arma::abs(fx0).max();
    PfBasicFormulation3Ph g2(nc, loose);
    EXPECT_TRUE(g2.update(g2.get_x(), 0.0).converged);
    // Names are blank, one per entry, so the verbose prints work.
    EXPECT_EQ(f.get_x_names().size(), 12u);
    EXPECT_NO_THROW(f.print_x(x0, "x"));

    // Every bus slack: nothing to solve.
    NumericalCircuit all_slack = nc;
    for (auto& t : all_slack.bus_data.bus_types) t = BusMode::Slack;
    const NumericPowerFlowResults r = multi_island_pf_nc_3ph(all_slack);
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(r.method, SolverType::NoSolver);
    EXPECT_EQ(r.iterations, 0);
    EXPECT_NEAR(std::abs(r.V[4 * 2 + 1]), std::abs(nc.bus_data.Vbus[2]), 1e-12);
    EXPECT_EQ(r.V[4 * 2], cx(0.0, 0.0));

    // Bad positions are refused before anything is built.
    NumericalCircuit bad = nc;
    bad.load_data.bus_idx[0] = 7;
    EXPECT_THROW(PfBasicFormulation3Ph(bad, PowerFlowOptions()), std::out_of_range);
}

TEST(Pf3Ph, CallerLoggerUnchanged) {
    const Grid3 g = radial(ShuntConnectionType::GroundedStar);
    Logger logger;
    logger.add_info("mine");
    const NumericPowerFlowResults r = power_flow_3ph(g.grid, PowerFlowOptions(), 0, logger);
    EXPECT_TRUE(r.converged);
    EXPECT_EQ(logger.entries_snapshot().size(), 1u);
}

// The Jacobian perturbs together the unknowns that no equation shares: each
// entry is the forward difference of its own column, bit for bit, for every
// load connection and model, at the start state and away from it.
TEST(Pf3Ph, GroupedJacobianEqualsTheColumnByColumnDifferences) {
    PfBasicFormulation3Ph f(compile_3ph(unbalanced_chain(10)), PowerFlowOptions());
    const arma::uword n = f.size();
    const arma::uword na = f.idx_dVa.n_elem;
    ASSERT_GT(n, 50u);
    EXPECT_GT(f.idx_dVa.n_elem, f.idx_dVm.n_elem);  // the voltage-controlled phases keep their magnitude
    EXPECT_LT(f.jacobian_groups(), n / 2);
    const arma::vec start = f.get_x();
    arma::vec away = start;
    for (arma::uword j = 0; j < n; ++j)
        away[j] += j < na ? 0.01 * std::sin(static_cast<double>(j)) : 0.002 * (1.0 + std::cos(static_cast<double>(j)));
    for (const arma::vec& x : {start, away}) {
        const double step = 1e-6;
        f.set_x(x);
        const arma::vec f0 = f.get_fx();
        arma::mat ref(f0.n_elem, n);
        for (arma::uword j = 0; j < n; ++j) {
            arma::vec xj = x;
            xj[j] += step;
            f.set_x(xj);
            const arma::vec fj = f.get_fx();
            for (arma::uword i = 0; i < f0.n_elem; ++i) ref(i, j) = (fj[i] - f0[i]) / step;
        }
        f.set_x(x);
        const arma::sp_mat J = f.get_J();
        ASSERT_EQ(J.n_rows, f0.n_elem);
        ASSERT_EQ(J.n_cols, n);
        EXPECT_EQ(arma::abs(arma::mat(J) - ref).max(), 0.0);
        EXPECT_EQ(J.n_nonzero, static_cast<arma::uword>(arma::accu(ref != 0.0)));  // only non-zero differences
        EXPECT_TRUE(arma::approx_equal(f.get_x(), x, "absdiff", 0.0));
        EXPECT_TRUE(arma::approx_equal(f.fx, f0, "absdiff", 0.0));
        // The kept matrix, built and then refilled in place, is the same.
        for (int again = 0; again < 2; ++again) EXPECT_EQ(arma::abs(arma::mat(f.jacobian()) - ref).max(), 0.0);
        // Its factorisation (on the structural pattern) solves with J.
        SparseLuStatus status = SparseLuStatus::NotFactorized;
        SparseLuReal& lu = f.factorize_jacobian(J, status);
        ASSERT_EQ(status, SparseLuStatus::Ok);
        const arma::vec b = arma::linspace(1.0, 2.0, n);
        arma::vec y = b;
        ASSERT_EQ(lu.solve(y), SparseLuStatus::Ok);
        EXPECT_LT(arma::abs(arma::vec(J * y) - b).max(), 1e-9);
    }
}

// One Jacobian costs a number of mismatch evaluations set by the local
// structure of the grid, not by its size.
TEST(Pf3Ph, JacobianEvaluationsDoNotGrowWithTheGrid) {
    const PfBasicFormulation3Ph small(compile_3ph(unbalanced_chain(17)), PowerFlowOptions());
    const PfBasicFormulation3Ph large(compile_3ph(unbalanced_chain(65)), PowerFlowOptions());
    EXPECT_GT(large.idx_dVa.n_elem, 3 * small.idx_dVa.n_elem);
    EXPECT_LE(large.jacobian_groups(), small.jacobian_groups());
    EXPECT_LE(small.jacobian_groups(), 40u);  // within two buses: 5 buses · 4 nodes · 2 unknowns
}
