/*
 * Turns small network tables into circuits and bundles each circuit with all that a solver takes
 * as input. Data runs one way: a table goes through build_circuit into a NumericalCircuit,
 * IslandData takes a copy and derives indices, per-unit injections and matrices from it once, and
 * the run_ functions hand those to a solver. Edits to loads, bus types or branches must therefore
 * be made on the circuit before IslandData is built, since nothing is derived again later. Tables
 * are in MW, MVAr and degrees, while the derived vectors are per unit and the tap angles radians.
 */
#pragma once
// Islands for the tests of the numerical methods that work on matrices:
// circuits built straight from bus, branch and generator tables (MATPOWER
// style), two published cases with reference solutions computed by PYPOWER
// (Newton-Raphson to 1e-13 and its DC power flow), and the matrices and
// runners every method needs.

#include <cmath>
#include <complex>
#include <vector>

#include <armadillo>

#include "engine/numerical_circuit/linear_admittance.h"
#include "engine/numerical_circuit/numerical_circuit.h"
#include "engine/simulations/power_flow/formulations/pf_basic_formulation.h"
#include "engine/simulations/power_flow/numerical_methods/fast_decoupled.h"
#include "engine/simulations/power_flow/numerical_methods/gauss_seidel.h"
#include "engine/simulations/power_flow/numerical_methods/helm.h"
#include "engine/simulations/power_flow/numerical_methods/newton_raphson.h"
#include "engine/simulations/power_flow/power_flow_options.h"

namespace mivo::pf_cases {

using cx = std::complex<double>;

// The tables fill these structs by position, so the order of the fields is part of every table: in
// {PQ, 29.5, 16.6, 19.0} the last number is the shunt, not a load. Pd and Qd count as consumption,
// and a negative Qd is a load that gives reactive power.
struct CaseBus {
    BusMode type;
    double Pd = 0.0;  // MW
    double Qd = 0.0;  // MVAr
    double Bs = 0.0;  // MVAr at 1 p.u.
};

// f and t are 0-based rows of the bus table. A trailing field can be given only together with all
// those before it, which is why a row that sets active spells out ratio, shift and rate too.
struct CaseBranch {
    int64_t f, t;
    double r, x, b;        // per unit, b the total charging
    double ratio = 0.0;    // 0: no transformer
    double shift = 0.0;    // degrees
    double rate = 100.0;   // MVA
    int active = 1;
};

// The limits are in MVAr. The defaults lie far beyond any load in these tables, so a case that
// wants a binding limit has to state it, as case14 does.
struct CaseGen {
    int64_t bus;
    double P;  // MW
    double v;  // p.u. set point
    double qmin = -9999.0;
    double qmax = 9999.0;
};

// The circuit of the tables: one load and one shunt row per bus, one
// generator row per generator (voltage control), Vbus at the generators'
// set points and 1 elsewhere.
inline NumericalCircuit build_circuit(const std::vector<CaseBus>& buses, const std::vector<CaseBranch>& branches,
                                      const std::vector<CaseGen>& gens, double Sbase = 100.0) {
    // The counts passed to the constructor give the load and shunt tables one row per bus. Row i
    // then belongs to bus i, and a test can change the load of bus 2 by writing to load_data.S[2].
    const uint64_t nb = buses.size();
    NumericalCircuit nc(nb, branches.size(), 0, 0, nb, gens.size(), 0, nb, 0, 0, 0, 0, 0, Sbase, 0);
    BusData& bd = nc.bus_data;
    bd.bus_types.resize(nb);
    bd.Vbus.ones(nb);
    for (uint64_t i = 0; i < nb; ++i) {
        bd.bus_types[i] = buses[i].type;
        nc.load_data.active[i] = 1;
        nc.load_data.bus_idx[i] = static_cast<int64_t>(i);
        nc.load_data.S[i] = cx(buses[i].Pd, buses[i].Qd);
        nc.shunt_data.active[i] = 1;
        nc.shunt_data.bus_idx[i] = static_cast<int64_t>(i);
        // The tables carry no shunt conductance, so the real part stays zero. A test that needs
        // one writes it into shunt_data.Y before it builds the island.
        nc.shunt_data.Y[i] = cx(0.0, buses[i].Bs);
    }
    PassiveBranchData& p = nc.passive_branch_data;
    ActiveBranchData& a = nc.active_branch_data;
    // The mask includes branches that are out of service as well. Their state is carried by the
    // active flag alone.
    std::vector<bool> rows(branches.size(), true);
    for (size_t k = 0; k < branches.size(); ++k) {
        const CaseBranch& b = branches[k];
        p.connect(k, b.f, b.t);
        p.R[k] = b.r;
        p.X[k] = b.x;
        p.B[k] = b.b;
        p.rates[k] = b.rate;
        // Both virtual taps are neutral, so the ratio of the table acts through tap_module and
        // nothing else.
        p.virtual_tap_f[k] = 1.0;
        p.virtual_tap_t[k] = 1.0;
        p.active[k] = b.active;
        // A ratio of 0 marks a plain line and must become 1, as a tap module of 0 has no meaning
        // in the admittances. A real ratio such as 0.978 passes unchanged.
        a.tap_module[k] = b.ratio == 0.0 ? 1.0 : b.ratio;
        // The circuit keeps radians: a shift of 30 in the table becomes 0.5236.
        a.tap_angle[k] = b.shift * M_PI / 180.0;
    }
    // Runs after the loop, when the ends and the service state of all branches are known.
    p.build_connectivity(rows);
    GeneratorData& g = nc.generator_data;
    for (size_t k = 0; k < gens.size(); ++k) {
        g.active[k] = 1;
        g.controllable[k] = 1;
        g.bus_idx[k] = gens[k].bus;
        g.p[k] = gens[k].P;
        g.v[k] = gens[k].v;
        g.qmin[k] = gens[k].qmin;
        g.qmax[k] = gens[k].qmax;
        g.pmin[k] = 0.0;
        g.pmax[k] = 1000.0;
        // The set point becomes the start voltage at angle 0, for a slack bus too. If two
        // generators share a bus, the later row decides.
        bd.Vbus[static_cast<arma::uword>(gens[k].bus)] = gens[k].v;
    }
    return nc;
}

// MATPOWER case9 (buses numbered from 0).
inline NumericalCircuit case9() {
    using B = BusMode;
    const std::vector<CaseBus> buses = {{B::Slack}, {B::PV}, {B::PV}, {B::PQ}, {B::PQ, 90, 30},
                                        {B::PQ},    {B::PQ, 100, 35}, {B::PQ}, {B::PQ, 125, 50}};
    const std::vector<CaseBranch> branches = {
        {0, 3, 0.0, 0.0576, 0.0},      {3, 4, 0.017, 0.092, 0.158},  {4, 5, 0.039, 0.17, 0.358},
        {2, 5, 0.0, 0.0586, 0.0},      {5, 6, 0.0119, 0.1008, 0.209}, {6, 7, 0.0085, 0.072, 0.149},
        {7, 1, 0.0, 0.0625, 0.0},      {7, 8, 0.032, 0.161, 0.306},  {8, 3, 0.01, 0.085, 0.176}};
    // Without losses the slack covers what the other units leave of the load: 90 + 100 + 125 = 315
    // MW, less 163 and 85, gives 67 MW. That is the first entry of case9_dc_flows.
    const std::vector<CaseGen> gens = {{0, 0.0, 1.0}, {1, 163.0, 1.0}, {2, 85.0, 1.0}};
    return build_circuit(buses, branches, gens);
}

// The loop runs over vm, so va_deg needs at least as many entries. Surplus angles would be dropped
// without notice.
inline arma::cx_vec polar_degrees(const arma::vec& vm, const arma::vec& va_deg) {
    arma::cx_vec V(vm.n_elem);
    for (arma::uword i = 0; i < vm.n_elem; ++i) V[i] = std::polar(vm[i], va_deg[i] * M_PI / 180.0);
    return V;
}

// PYPOWER's AC solution of case9.
inline arma::cx_vec case9_solution() {
    return polar_degrees({1.0, 1.0, 1.0, 0.987006852392, 0.975472177085, 1.003375436453, 0.985644881725,
                          0.996185245809, 0.95762104043},
                         {0.0, 9.668741126628, 4.771073237177, -2.406643919519, -4.017264326708, 1.925601686829,
                          0.621544555389, 3.799120192692, -4.349933576561});
}

// PYPOWER's DC solution of case9: angles (degrees) and flows (MW).
inline arma::vec case9_dc_angles() {
    return {0.0, 9.796018855086, 5.060560045142, -2.211158722969, -3.738091246993, 2.206657267596,
            0.822441056977, 3.959011317191, -4.063400490782};
}
inline arma::vec case9_dc_flows() {
    // One entry per row of the case9 branch table, positive from f to t. The row {7, 1} reads -163
    // because the generator at bus 1 feeds towards bus 7.
    return {67.0, 28.967391304348, -61.032608695652, 85.0, 23.967391304348, -76.032608695652, -163.0,
            86.967391304348, -38.032608695652};
}

// MATPOWER case14: three tap transformers and a 19 MVAr shunt. qmax8 is the
// upper reactive limit of the generator at bus 7 (0-based).
inline NumericalCircuit case14(double qmax8 = 24.0) {
    using B = BusMode;
    const std::vector<CaseBus> buses = {
        {B::Slack},          {B::PV, 21.7, 12.7}, {B::PV, 94.2, 19.0}, {B::PQ, 47.8, -3.9}, {B::PQ, 7.6, 1.6},
        {B::PV, 11.2, 7.5},  {B::PQ},             {B::PV},             {B::PQ, 29.5, 16.6, 19.0},
        {B::PQ, 9.0, 5.8},   {B::PQ, 3.5, 1.8},   {B::PQ, 6.1, 1.6},   {B::PQ, 13.5, 5.8}, {B::PQ, 14.9, 5.0}};
    const std::vector<CaseBranch> branches = {
        {0, 1, 0.01938, 0.05917, 0.0528},  {0, 4, 0.05403, 0.22304, 0.0492}, {1, 2, 0.04699, 0.19797, 0.0438},
        {1, 3, 0.05811, 0.17632, 0.034},   {1, 4, 0.05695, 0.17388, 0.0346}, {2, 3, 0.06701, 0.17103, 0.0128},
        {3, 4, 0.01335, 0.04211, 0.0},     {3, 6, 0.0, 0.20912, 0.0, 0.978}, {3, 8, 0.0, 0.55618, 0.0, 0.969},
        {4, 5, 0.0, 0.25202, 0.0, 0.932},  {5, 10, 0.09498, 0.1989, 0.0},    {5, 11, 0.12291, 0.25581, 0.0},
        {5, 12, 0.06615, 0.13027, 0.0},    {6, 7, 0.0, 0.17615, 0.0},        {6, 8, 0.0, 0.11001, 0.0},
        {8, 9, 0.03181, 0.0845, 0.0},      {8, 13, 0.12711, 0.27038, 0.0},   {9, 10, 0.08205, 0.19207, 0.0},
        {11, 12, 0.22092, 0.19988, 0.0},   {12, 13, 0.17093, 0.34802, 0.0}};
    const std::vector<CaseGen> gens = {{0, 232.4, 1.06, 0.0, 10.0},   {1, 40.0, 1.045, -40.0, 50.0},
                                       {2, 0.0, 1.01, 0.0, 40.0},     {5, 0.0, 1.07, -6.0, 24.0},
                                       {7, 0.0, 1.09, -6.0, qmax8}};
    return build_circuit(buses, branches, gens);
}

// Buses 6 and 7 share one angle: the branch between them has no resistance, and bus 7 has neither
// load nor active generation, so no active power crosses it.
inline arma::cx_vec case14_solution() {
    return polar_degrees({1.06, 1.045, 1.01, 1.017670853692, 1.019513859819, 1.07, 1.061519532491, 1.09,
                          1.055931720637, 1.050984625, 1.05690651854, 1.055188563197, 1.050381713629,
                          1.035529945854},
                         {0.0, -4.982589141975, -12.725099938268, -10.312901092332, -8.773853898295,
                          -14.220946463702, -13.359627365346, -13.359627365346, -14.938521295229,
                          -15.097288463071, -14.790622031322, -15.075584520424, -15.156276336222,
                          -16.033644529206});
}

// case14 with the generator at bus 7 held at its 10 MVAr limit (bus 7 PQ).
inline arma::cx_vec case14_limited_solution() {
    // Bus 7 drops from 1.09 to about 1.0675 p.u. here, while the other generator buses keep their
    // set points.
    return polar_degrees({1.06, 1.045, 1.01, 1.015320166793, 1.018014289551, 1.07, 1.051000163821, 1.067501314463,
                          1.048621406865, 1.044923252091, 1.053806062014, 1.054634382018, 1.049304090899,
                          1.030853471827},
                         {0.0, -4.985414645143, -12.738426887135, -10.277641490848, -8.761270824657,
                          -14.28295909125, -13.321697590512, -13.321697590512, -14.906538729712,
                          -15.080596166934, -14.808749426952, -15.136589222581, -15.204121607321,
                          -16.044239266716});
}

// Everything a method needs of an island, as the single-island driver
// prepares it.
struct IslandData {
    // Must stay the first member. Members are initialised in the order of declaration, and the
    // initialisers of the others read nc.
    NumericalCircuit nc;
    SimulationIndices idx;
    // Net injections in per unit, generation positive: a bus with a 20 MW load and a 10 MW unit
    // has -0.1 on a 100 MVA base.
    arma::cx_vec S, I, Y;
    arma::vec Qmax, Qmin;
    AdmittanceMatrices adm;
    SeriesAdmittanceMatrices series;
    FastDecoupledAdmittanceMatrices fd;
    LinearAdmittanceMatrices lin;

    explicit IslandData(NumericalCircuit c)
        : nc(std::move(c)),
          idx(nc.get_simulation_indices()),
          S(nc.get_power_injections_pu()),
          I(nc.get_current_injections_pu()),
          Y(nc.get_admittance_injections_pu()),
          adm(nc.get_admittance_matrices()),
          series(nc.get_series_admittances()),
          fd(nc.get_fast_decoupled_admittances()) {
        // The pair comes with the upper limits first. Swapped names would still compile, as both
        // are vectors of the same type.
        std::tie(Qmax, Qmin) = nc.get_reactive_power_limits();
        const ConnectivityMatrices conn = nc.get_connectivity_matrices();
        lin = compute_linear_admittances(nc.passive_branch_data.X, nc.active_branch_data.tap_module, conn.Cf,
                                         conn.Ct);
    }

    // Refers into nc, so it is valid as long as the island lives. Writing nc.bus_data.Vbus on a
    // finished island moves the start point, and no matrix has to be rebuilt for it.
    const arma::cx_vec& V0() const { return nc.bus_data.Vbus; }
};

inline PowerFlowOptions options_with(double tolerance, int32_t max_iter) {
    PowerFlowOptions o;
    o.tolerance = tolerance;
    o.max_iter = max_iter;
    return o;
}

// The solver writes to the injections it is given when it enforces limits or spreads the slack.
// The local copy keeps the const island reusable for further runs, but it also hides those
// changes, so a test that wants to see them calls the solver itself. V_start replaces the island's
// start voltages when it is not null.
inline NumericPowerFlowResults run_fd(const IslandData& d, const PowerFlowOptions& o, Logger& logger,
                                      const arma::cx_vec* V_start = nullptr) {
    arma::cx_vec S = d.S;
    return fast_decoupled_power_flow(d.nc, V_start ? *V_start : d.V0(), S, d.I, d.Y, o.tolerance, d.adm.Ybus,
                                     d.adm.Yf, d.adm.Yt, d.adm.Yshunt_bus, d.fd.B1, d.fd.B2, d.idx.pv, d.idx.pq,
                                     d.idx.pqv, d.idx.p, d.idx.vd, d.Qmin, d.Qmax, d.nc.bus_data.installed_power,
                                     o.max_iter, o.control_Q, o.distributed_slack, logger);
}

inline NumericPowerFlowResults run_gs(const IslandData& d, const PowerFlowOptions& o, Logger& logger) {
    return gauss_seidel_power_flow(d.nc, d.V0(), d.S, d.I, d.Y, d.Qmin, d.Qmax, d.idx, d.adm, o, logger);
}

// Takes no logger and passes on neither control_Q nor distributed_slack, so those options have no
// effect here. use_germ chooses between starting from the germ and from the given voltage.
inline NumericPowerFlowResults run_helm(const IslandData& d, const PowerFlowOptions& o, bool use_germ,
                                        const arma::cx_vec* V_start = nullptr) {
    return helm_power_flow(d.nc, d.adm.Ybus, d.adm.Yf, d.adm.Yt, d.series.Yseries, o.tolerance, d.adm.Yshunt_bus,
                           d.series.Yshunt, V_start ? *V_start : d.V0(), d.S, d.idx.pq, d.idx.pv, d.idx.pqv,
                           d.idx.p, d.idx.vd, d.idx.no_slack, o.max_iter, use_germ);
}

// The formulation is built anew for each call, so one solve cannot leave its state to the next.
inline NumericPowerFlowResults run_nr(const IslandData& d, const PowerFlowOptions& o, Logger& logger) {
    PfBasicFormulation f(d.V0(), d.S, d.I, d.Y, d.Qmin, d.Qmax, d.nc, o);
    return newton_raphson(f, o.max_iter, logger, o.tolerance, o.trust_radius);
}

}  // namespace mivo::pf_cases
