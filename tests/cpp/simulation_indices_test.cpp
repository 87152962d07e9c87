/*
 * Checks how buses are sorted into index sets by type, and how a slack bus is chosen when none is
 * given. The constructor takes the injections P and the bus types, may turn one PV bus into the
 * slack, and then exposes the sets and the adjusted types. Later tests replace sets by hand, feed
 * in bad input and build the indices from a whole circuit.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/numerical_circuit/simulation_indices.h"

using namespace mivo;

namespace {

constexpr BusMode PQ = BusMode::PQ;
constexpr BusMode PV = BusMode::PV;
constexpr BusMode Slack = BusMode::Slack;
constexpr BusMode PQV = BusMode::PQV;
constexpr BusMode Pb = BusMode::P;

// Armadillo compares vectors element by element; a std::vector gives one yes or no that also
// covers the length.
std::vector<arma::uword> as_list(const arma::uvec& v) { return std::vector<arma::uword>(v.begin(), v.end()); }

}  // namespace

TEST(SimulationIndices, SetsByBusType) {
    struct Case {
        const char* name;
        std::vector<BusMode> types;
        arma::vec P;
        std::vector<arma::uword> pq, pv, vd, no_slack;
        std::vector<BusMode> types_after;
    };
    // A given slack is kept, even two of them. Otherwise the PV bus with the largest positive P is
    // taken, the first one on a tie: P = {0, 5, 7} picks bus 2, whose type becomes Slack. If no PV
    // bus has a positive P, the first PV bus is taken: {1, -2, 0} picks bus 1 although bus 2 has
    // more, and the 1 on the PQ bus does not count. Without a PV bus, vd stays empty and no error
    // is raised.
    const std::vector<Case> cases = {
        {"slack given", {Slack, PV, PQ}, {0, 0, 0}, {2}, {1}, {0}, {1, 2}, {Slack, PV, PQ}},
        {"largest PV injection", {PQ, PV, PV}, {0, 5, 7}, {0}, {1}, {2}, {0, 1}, {PQ, PV, Slack}},
        {"first of equal values", {PV, PV}, {3, 3}, {}, {1}, {0}, {1}, {Slack, PV}},
        {"no positive PV injection", {PQ, PV, PV}, {1, -2, 0}, {0}, {2}, {1}, {0, 2}, {PQ, Slack, PV}},
        {"no slack possible", {PQ, PQ}, {1, 1}, {0, 1}, {}, {}, {0, 1}, {PQ, PQ}},
        {"two slacks kept", {Slack, PV, Slack}, {0, 9, 0}, {}, {1}, {0, 2}, {1}, {Slack, PV, Slack}},
        {"empty", {}, {}, {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        const SimulationIndices idx(c.P, c.types);
        EXPECT_EQ(as_list(idx.pq), c.pq) << c.name;
        EXPECT_EQ(as_list(idx.pv), c.pv) << c.name;
        EXPECT_EQ(as_list(idx.vd), c.vd) << c.name;
        EXPECT_EQ(as_list(idx.no_slack), c.no_slack) << c.name;
        EXPECT_EQ(idx.types, c.types_after) << c.name;
    }

    // pqv and p buses have their own sets and are in no_slack, sorted.
    const SimulationIndices mixed(arma::vec(6, arma::fill::zeros), {Pb, Slack, PQV, PV, PQ, Pb});
    EXPECT_EQ(as_list(mixed.p), (std::vector<arma::uword>{0, 5}));
    EXPECT_EQ(as_list(mixed.pqv), (std::vector<arma::uword>{2}));
    EXPECT_EQ(as_list(mixed.no_slack), (std::vector<arma::uword>{0, 2, 3, 4, 5}));
}

TEST(SimulationIndices, UpdateBusTypes) {
    SimulationIndices idx(arma::vec{0, 0, 0, 0}, {Slack, PV, PQ, PQV});
    // The lists are pq, pv, pqv and p. Leaving out the last two keeps those sets, so pqv is still
    // {3} afterwards.
    idx.update_bus_types({1, 2}, {});
    EXPECT_EQ(as_list(idx.pq), (std::vector<arma::uword>{1, 2}));
    EXPECT_TRUE(idx.pv.is_empty());
    EXPECT_EQ(as_list(idx.no_slack), (std::vector<arma::uword>{1, 2, 3}));  // as built
    EXPECT_EQ(as_list(idx.pqv), (std::vector<arma::uword>{3}));

    // An empty pqv list that is passed, unlike one left out, clears the set, here as bus 3 moves
    // to p.
    idx.update_bus_types({2}, {1}, {}, {3});
    EXPECT_TRUE(idx.pqv.is_empty());
    EXPECT_EQ(as_list(idx.p), (std::vector<arma::uword>{3}));
    EXPECT_EQ(as_list(idx.vd), (std::vector<arma::uword>{0}));

    const SimulationIndices empty;
    EXPECT_TRUE(empty.pq.is_empty() && empty.vd.is_empty() && empty.types.empty());
}

TEST(SimulationIndices, BadInput) {
    // Capture must start before the constructor runs, since the message is printed ahead of the
    // exception.
    testing::internal::CaptureStderr();
    try {
        SimulationIndices(arma::vec{0, 0}, {PQ, static_cast<BusMode>(7)});
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "BusMode to string failed");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "SimulationIndices::SimulationIndices -> Trying to set an unknown Bus type...7\n");

    // A PV bus past the end of P when a slack must be chosen.
    try {
        // Bus 1 is the only PV candidate, but P ends at index 0, so the search reads out of
        // bounds.
        SimulationIndices(arma::vec{1.0}, {PQ, PV});
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "Mat::operator(): index out of bounds");
    }
    // Not needed when a slack is given.
    EXPECT_NO_THROW(SimulationIndices(arma::vec{1.0}, {Slack, PV, PQ}));
}

TEST(SimulationIndices, FromACircuit) {
    NumericalCircuit nc(3, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 100.0, 0);
    nc.bus_data.bus_types = {PV, PV, PQ};
    nc.generator_data.active = {1, 1};
    nc.generator_data.bus_idx = {0, 1};
    // Generators add and loads subtract: bus 0 gets 40 - 25 = 15 and bus 1 gets 30. Without the
    // load, bus 0 would win.
    nc.generator_data.p = {40, 30};
    nc.load_data.active = {1};
    nc.load_data.bus_idx = {0};
    nc.load_data.S = {std::complex<double>(25, 0)};
    // Injections 15 and 30 MW: bus 1 becomes the slack.
    const SimulationIndices idx = nc.get_simulation_indices();
    EXPECT_EQ(as_list(idx.vd), (std::vector<arma::uword>{1}));
    EXPECT_EQ(as_list(idx.pv), (std::vector<arma::uword>{0}));
    // A given P decides instead; the circuit keeps its bus types.
    const SimulationIndices given = nc.get_simulation_indices(arma::vec{5, 1, 0});
    EXPECT_EQ(as_list(given.vd), (std::vector<arma::uword>{0}));
    // Had the first call written its slack back to the circuit, the second would have found bus 1
    // as a given slack and ignored P.
    EXPECT_EQ(nc.bus_data.bus_types[1], PV);
}
