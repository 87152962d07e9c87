#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/device_powers.h"
#include "engine/simulations/power_flow/numeric_power_flow_results.h"

using namespace mivo;
using cx = std::complex<double>;

namespace {

using Mode = GeneratorControlMode;

struct Device {
    int64_t bus;
    Mode mode;
    double p, q, pmin, pmax, qmin, qmax;
    int active = 1;
    double v = 1.0, k_droop = 0.0, dead_band = 0.0;
};

void fill(GeneratorData& g, const std::vector<Device>& devices) {
    for (size_t k = 0; k < devices.size(); ++k) {
        const Device& d = devices[k];
        g.bus_idx[k] = d.bus;
        g.control_mode[k] = d.mode;
        g.p[k] = d.p;
        g.q[k] = d.q;
        g.pmin[k] = d.pmin;
        g.pmax[k] = d.pmax;
        g.qmin[k] = d.qmin;
        g.qmax[k] = d.qmax;
        g.active[k] = d.active;
        g.v[k] = d.v;
        g.k_droop[k] = d.k_droop;
        g.dead_band[k] = d.dead_band;
    }
}

// Buses 0 (slack) and 1, 2 (PV); the devices, loads and shunts given.
NumericalCircuit circuit(const std::vector<Device>& gens, const std::vector<Device>& batts,
                         const std::vector<cx>& load_S = {}, const std::vector<int64_t>& load_bus = {},
                         const std::vector<cx>& shunt_Y = {}, const std::vector<int64_t>& shunt_bus = {}) {
    NumericalCircuit nc(3, 0, 0, 0, load_S.size(), gens.size(), batts.size(), shunt_Y.size(), 0, 0, 0, 0, 0, 100.0,
                        0);
    nc.bus_data.bus_types = {BusMode::Slack, BusMode::PV, BusMode::PV};
    fill(nc.generator_data, gens);
    fill(nc.battery_data, batts);
    for (size_t k = 0; k < load_S.size(); ++k) {
        nc.load_data.active[k] = 1;
        nc.load_data.bus_idx[k] = load_bus[k];
        nc.load_data.S[k] = load_S[k];
    }
    for (size_t k = 0; k < shunt_Y.size(); ++k) {
        nc.shunt_data.active[k] = 1;
        nc.shunt_data.bus_idx[k] = shunt_bus[k];
        nc.shunt_data.Y[k] = shunt_Y[k];
    }
    return nc;
}

NumericPowerFlowResults solved(const arma::cx_vec& V, const arma::cx_vec& Scalc) {
    NumericPowerFlowResults r(3, 0, 0, 0);
    r.V = V;
    r.Scalc = Scalc;
    return r;
}

const arma::cx_vec kFlat = {cx(1, 0), cx(1, 0), cx(1, 0)};

}  // namespace

TEST(DevicePowers, VoltageControllersShareTheReactivePowerOfTheirBus) {
    // Bus 1: ranges [−10, 30] and [−20, 50] (total [−30, 80]) and a battery
    // in V mode of range [0, 0]; the Q-mode generator's 4 MVAr is fixed.
    const std::vector<Device> gens = {{1, Mode::V, 0, 0, 0, 0, -10, 30},
                                      {1, Mode::V, 0, 0, 0, 0, -20, 50},
                                      {1, Mode::Q, 0, 4, 0, 0, -99, 99}};
    const std::vector<Device> batts = {{1, Mode::V, 0, 0, 0, 0, 0, 0}};
    struct Case {
        double Qcalc;
        double q0, q1;
    };
    // λ = (Qcalc − 4 + 30) / 110: beyond [0, 1] the units are reported as
    // the flow put them (their sum is what the bus needs), within their
    // limits only when the limits were enforced.
    for (const bool enforced : {false, true}) {
        for (const Case& c : {Case{29.0, 10.0, 15.0},
                              Case{-100.0, -10.0 - 40.0 * 74.0 / 110.0, -20.0 - 70.0 * 74.0 / 110.0},
                              Case{200.0, -10.0 + 40.0 * 226.0 / 110.0, -20.0 + 70.0 * 226.0 / 110.0}}) {
            const NumericalCircuit nc = circuit(gens, batts);
            NumericPowerFlowResults r = solved(kFlat, {cx(0, 0), cx(0, c.Qcalc), cx(0, 0)});
            compute_device_powers(nc, arma::imag(r.Scalc), r, enforced);
            EXPECT_NEAR(r.gen_q[0], enforced ? std::clamp(c.q0, -10.0, 30.0) : c.q0, 1e-12) << c.Qcalc;
            EXPECT_NEAR(r.gen_q[1], enforced ? std::clamp(c.q1, -20.0, 50.0) : c.q1, 1e-12) << c.Qcalc;
            if (!enforced) {
                EXPECT_NEAR(r.gen_q[0] + r.gen_q[1] + 4.0, c.Qcalc, 1e-12);
            }
            EXPECT_EQ(r.gen_q[2], 4.0);
            EXPECT_EQ(r.battery_q[0], 0.0);
            // Not at a slack bus: the active powers are the set points.
            EXPECT_EQ(r.gen_p[0], 0.0);
        }
    }
    // A bus whose controllers have no range: what exceeds their lower limits
    // (25 − 10) in equal parts.
    const NumericalCircuit flat = circuit({{2, Mode::V, 0, 0, 0, 0, 7, 7}, {2, Mode::V, 0, 0, 0, 0, 3, 3}}, {});
    NumericPowerFlowResults r = solved(kFlat, {cx(0, 0), cx(0, 0), cx(0, 25)});
    compute_device_powers(flat, arma::imag(r.Scalc), r);
    EXPECT_EQ(r.gen_q[0], 14.5);
    EXPECT_EQ(r.gen_q[1], 10.5);
}

TEST(DevicePowers, UnitsWithoutAFiniteRangeShareTheirBusEqually) {
    // Bus 1 gives 30 MVAr, slack bus 0 gives 90 MW and 12 MVAr; limits of
    // ±inf leave no fraction of a range to take: every reported power stays
    // finite and the units of a bus add up to it, with the limits enforced
    // or not (a finite limit is not enforced on a bus without finite range).
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<Device> gens;
        std::vector<double> q, p;
    };
    const std::vector<Case> cases = {
        {"one unbounded", {{1, Mode::V, 5, 0, 0, 0, -inf, inf}}, {30.0}, {5.0}},
        {"two unbounded", {{1, Mode::V, 5, 0, 0, 0, -inf, inf}, {1, Mode::V, 5, 0, 0, 0, -inf, inf}}, {15, 15}, {5, 5}},
        {"unbounded and bounded",
         {{1, Mode::V, 5, 0, 0, 0, -inf, inf}, {1, Mode::V, 5, 0, 0, 0, -10, 10}},
         {15, 15},
         {5, 5}},
        {"no upper limit", {{1, Mode::V, 5, 0, 0, 0, 4, inf}, {1, Mode::V, 5, 0, 0, 0, 2, inf}}, {16, 14}, {5, 5}},
        {"slack without Pmax", {{0, Mode::V, 0, 0, 10, inf, -inf, inf}, {0, Mode::V, 0, 0, 20, inf, 0, 5}},
         {6, 6}, {40, 50}},
    };
    for (const Case& c : cases) {
        for (const bool enforced : {false, true}) {
            const NumericalCircuit nc = circuit(c.gens, {});
            NumericPowerFlowResults r = solved(kFlat, {cx(90, 12), cx(0, 30), cx(0, 0)});
            compute_device_powers(nc, arma::imag(r.Scalc), r, enforced);
            for (size_t k = 0; k < c.gens.size(); ++k) {
                EXPECT_NEAR(r.gen_q[k], c.q[k], 1e-12) << c.name << " " << k;
                EXPECT_NEAR(r.gen_p[k], c.p[k], 1e-12) << c.name << " " << k;
            }
        }
    }
}

TEST(DevicePowers, DroopGeneratorsFollowTheirCharacteristic) {
    // v 1.0, dead band 0.02, gain 10, limits [−12, 50] MVAr; a battery in
    // droop mode keeps its set point.
    struct Case {
        double Vm;
        double q;
    };
    const Device droop{2, Mode::QVDroop, 0, 3, 0, 0, -12, 50, 1, 1.0, 10.0, 0.02};
    for (const Case& c : {Case{0.95, 10.0 * 0.03 * 50.0}, Case{0.99, 0.0}, Case{1.01, 0.0}, Case{0.5, 50.0},
                          Case{1.04, 10.0 * -0.02 * 50.0}}) {
        const NumericalCircuit nc = circuit({droop}, {{2, Mode::QVDroop, 0, 6, 0, 0, -12, 50}});
        NumericPowerFlowResults r = solved({cx(1, 0), cx(1, 0), std::polar(c.Vm, -0.1)}, arma::cx_vec(3));
        compute_device_powers(nc, arma::imag(r.Scalc), r);
        EXPECT_NEAR(r.gen_q[0], std::max(-12.0, c.q), 1e-12) << c.Vm;
        EXPECT_EQ(r.battery_q[0], 6.0);
    }
}

TEST(DevicePowers, SlackBusDevicesShareWhatTheLoadsAndShuntsLeave) {
    // Slack bus 0 at 1.05∠0.3: generators of P ranges [0, 100] and [0, 300]
    // and Q ranges [−10, 10] and [−30, 30]; a load of 50 + j20 MW/MVAr, a
    // constant-current load of 10 MW and a shunt of j10 MVAr at the bus.
    NumericalCircuit nc = circuit({{0, Mode::V, 0, 0, 0, 100, -10, 10}, {0, Mode::V, 0, 0, 0, 300, -30, 30},
                                   {0, Mode::V, 0, 0, 0, 500, -50, 50, 0}},
                                  {}, {cx(50, 20)}, {0}, {cx(0, 10)}, {0});
    LoadData& l = nc.load_data;
    l = LoadData(2, 3);
    l.active = {1, 1};
    l.bus_idx = {0, 0};
    l.S = {cx(50, 20), cx(0, 0)};
    l.I = {cx(0, 0), cx(10, 0)};
    const double Vm = 1.05;
    const arma::cx_vec V = {std::polar(Vm, 0.3), cx(1, 0), cx(1, 0)};
    // Scalc is what the bus gives to its branches: the generators give that
    // plus the shunt's draw Vm²·conj(j10) = −j·10·Vm², less the loads'
    // injection −(50 + j20) − 10·Vm (the current load at the module).
    const double P_dem = -50.0 - 10.0 * Vm;
    const double Q_dem = -20.0 + 10.0 * Vm * Vm;
    const cx Scalc(150.0, 5.0);
    NumericPowerFlowResults r = solved(V, {Scalc, cx(0, 0), cx(0, 0)});
    compute_device_powers(nc, arma::imag(r.Scalc), r);
    const double lp = (Scalc.real() - P_dem) / 400.0;
    EXPECT_NEAR(r.gen_p[0], 100.0 * lp, 1e-9);
    EXPECT_NEAR(r.gen_p[1], 300.0 * lp, 1e-9);
    const double lq = (Scalc.imag() - Q_dem + 40.0) / 80.0;
    EXPECT_NEAR(r.gen_q[0], -10.0 + 20.0 * lq, 1e-9);
    EXPECT_NEAR(r.gen_q[1], -30.0 + 60.0 * lq, 1e-9);
    // The inactive generator gives nothing.
    EXPECT_EQ(r.gen_p[2], 0.0);
    EXPECT_EQ(r.gen_q[2], 0.0);
    // The shunt exchanges −Vm²·B.
    ASSERT_EQ(r.shunt_q.n_elem, 1u);
    EXPECT_NEAR(r.shunt_q[0], -Vm * Vm * 10.0, 1e-12);
}

TEST(DevicePowers, SlackSharesAreNotClipped) {
    // A masked bus: λ = (target − demand − Σlo) / (Σhi − Σlo) may leave [0, 1].
    const auto [g, b] = aggregate_bus_controls({500.0, 7.0}, {0.0, 0.0}, arma::Col<int>{1, 0}, arma::ivec{0, 1},
                                               {0.0, 0.0}, {100.0, 100.0}, arma::Col<int>{1, 1}, {1.0, 2.0},
                                               arma::ivec{0}, {0.0}, {300.0}, arma::Col<int>{1}, {3.0});
    EXPECT_NEAR(g[0], 125.0, 1e-12);
    EXPECT_NEAR(b[0], 375.0, 1e-12);
    EXPECT_EQ(g[1], 2.0);  // bus 1 is not masked: the device's own value
    // A masked bus without range: the active devices share what exceeds
    // their lower limits in equal parts.
    const auto [g2, b2] = aggregate_bus_controls({500.0}, {0.0}, arma::Col<int>{1}, arma::ivec{0}, {20.0}, {20.0},
                                                 arma::Col<int>{1}, {1.0}, arma::ivec{0}, {5.0}, {5.0},
                                                 arma::Col<int>{0}, {3.0});
    EXPECT_EQ(g2[0], 500.0);
    EXPECT_EQ(b2[0], 0.0);  // inactive
    const auto [g3, b3] = aggregate_bus_controls({500.0}, {100.0}, arma::Col<int>{1}, arma::ivec{0}, {20.0}, {20.0},
                                                 arma::Col<int>{1}, {1.0}, arma::ivec{0}, {10.0}, {10.0},
                                                 arma::Col<int>{1}, {3.0});
    EXPECT_EQ(g3[0], 20.0 + 185.0);
    EXPECT_EQ(b3[0], 10.0 + 185.0);
}

TEST(DevicePowers, FlowHeldSlacksAndDistributedShares) {
    // Bus 0: a 50 MW unit of 100 MVA; bus 1: units of 20 MW (range [0, 100],
    // 100 MVA) and 10 MW ([0, 300], Snom inf, no usable weight). The buses
    // give 30 and 80 MW.
    NumericalCircuit nc = circuit({{0, Mode::V, 50, 0, 0, 100, -10, 10}, {1, Mode::V, 20, 0, 0, 100, -10, 10},
                                   {1, Mode::V, 10, 0, 0, 300, -30, 30}},
                                  {});
    nc.generator_data.snom = {100.0, 100.0, std::numeric_limits<double>::infinity()};
    const arma::cx_vec S = {cx(30, 0), cx(80, 0), cx(0, 0)};
    auto powers = [&](bool distributed, const arma::uvec& flow_slack) {
        NumericPowerFlowResults r = solved(kFlat, S);
        compute_device_powers(nc, arma::imag(r.Scalc), r, false, distributed, flow_slack);
        return r.gen_p;
    };
    // No bus marked slack, bus 1 held as slack by the flow: its units share
    // the 80 MW by their ranges (λ = 0.2) instead of reporting 20 and 10.
    nc.bus_data.bus_types = {BusMode::PV, BusMode::PV, BusMode::PV};
    EXPECT_TRUE(arma::approx_equal(powers(false, {}), arma::vec({50.0, 20.0, 10.0}), "absdiff", 1e-12));
    EXPECT_TRUE(arma::approx_equal(powers(false, {1}), arma::vec({50.0, 20.0, 60.0}), "absdiff", 1e-12));
    // Distributed: a bus held by the flow keeps its set points; what it gives
    // beyond them (50 MW) goes to the unit with a usable weight.
    EXPECT_TRUE(arma::approx_equal(powers(true, {1}), arma::vec({30.0, 70.0, 10.0}), "absdiff", 1e-12));
    // Bus 0 marked slack: its unit counts from 0 and takes the whole 30 MW.
    nc.bus_data.bus_types = {BusMode::Slack, BusMode::PV, BusMode::PV};
    EXPECT_TRUE(arma::approx_equal(powers(true, {}), arma::vec({30.0, 70.0, 10.0}), "absdiff", 1e-12));
    nc.generator_data.p[0] = 0.0;
    EXPECT_TRUE(arma::approx_equal(powers(true, {}), arma::vec({30.0, 70.0, 10.0}), "absdiff", 1e-12));
    // A held bus outside the circuit: an error, the results as they were.
    NumericPowerFlowResults r = solved(kFlat, S);
    EXPECT_THROW(compute_device_powers(nc, arma::imag(r.Scalc), r, false, false, {3}), std::out_of_range);
    EXPECT_TRUE(r.gen_p.is_empty());
}

TEST(DevicePowers, ShuntPowersAndInactiveDevices) {
    NumericalCircuit nc = circuit({{1, Mode::V, 10, 2, 0, 50, -5, 5, 0}}, {{-1, Mode::Q, 10, 2, 0, 50, -5, 5, 0}}, {},
                                  {}, {cx(1, 20), cx(0, 20), cx(0, 30)}, {1, -1, 2});
    nc.shunt_data.active = {1, 1, 0};
    NumericPowerFlowResults r = solved({cx(1, 0), cx(1.05, 0), cx(1, 0)}, arma::cx_vec(3));
    compute_device_powers(nc, arma::imag(r.Scalc), r);
    EXPECT_NEAR(r.shunt_q[0], -1.1025 * 20.0, 1e-12);
    EXPECT_EQ(r.shunt_q[1], 0.0);  // no bus
    EXPECT_EQ(r.shunt_q[2], 0.0);  // inactive
    EXPECT_EQ(r.gen_p[0], 0.0);
    EXPECT_EQ(r.gen_q[0], 0.0);
    EXPECT_EQ(r.battery_p[0], 0.0);
}

TEST(DevicePowers, BadPositionsAndSizesLeaveTheResultsAlone) {
    NumericPowerFlowResults r = solved(kFlat, arma::cx_vec(3));
    r.gen_p = {42.0};
    auto unchanged = [&]() {
        ASSERT_EQ(r.gen_p.n_elem, 1u);
        EXPECT_EQ(r.gen_p[0], 42.0);
        EXPECT_TRUE(r.shunt_q.is_empty());
    };
    // An active generator without a bus.
    const NumericalCircuit no_bus = circuit({{-1, Mode::V, 0, 0, 0, 0, 0, 1}}, {});
    EXPECT_THROW(compute_device_powers(no_bus, arma::vec(3, arma::fill::zeros), r), std::out_of_range);
    unchanged();
    // A shunt at a bus outside the circuit (even when inactive).
    NumericalCircuit far_shunt = circuit({}, {}, {}, {}, {cx(0, 1)}, {3});
    far_shunt.shunt_data.active = {0};
    EXPECT_THROW(compute_device_powers(far_shunt, arma::vec(3, arma::fill::zeros), r), std::out_of_range);
    unchanged();
    // Qcalc of the wrong length.
    EXPECT_THROW(compute_device_powers(circuit({}, {}), arma::vec(2, arma::fill::zeros), r), std::logic_error);
    unchanged();
    // A control-mode list shorter than the generators.
    NumericalCircuit short_modes = circuit({{1, Mode::V, 0, 0, 0, 0, 0, 1}}, {});
    short_modes.generator_data.control_mode.clear();
    EXPECT_THROW(compute_device_powers(short_modes, arma::vec(3, arma::fill::zeros), r), std::out_of_range);
    unchanged();
}
