#pragma once
// The LP atoms of one time group of the linear OPF: one sub-record per device
// family, each a set of (local time index) x (element) atom matrices that the
// blocks fill and the extraction evaluates; and the numeric results of the
// group after the solve, in physical units.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/optimization/lp_atom.h"
#include "engine/optimization/lp_model.h"

namespace mivo {

struct BusOpfVars {
    LpMat Va;        // angle variables "Va_", or 0
    LpMat Vm;        // module variables "Vm_", or 1
    LpMat Pinj;      // net injection, per unit
    LpMat Pgen;      // generation only, per unit
    LpMat Pbalance;  // nodal balance expression
    LpMat kirchhoff;  // balance rows (shared with the model)
    LpMat nodal_capacity;  // nt x ncapacity_nodes
};

struct LoadOpfVars {
    LpMat load_shedding;
    LpMat load_power;
    LpMat load_shedding_cost;
};

struct GenerationOpfVars {
    LpMat gen_p;
    LpMat gen_dp;
    LpMat gen_shedding;
    LpMat gen_reserve;
    LpMat gen_producing;
    LpMat gen_starting_up;
    LpMat gen_shutting_down;
    LpMat gen_cost;
    LpMat Ig;
};

struct BatteryOpfVars {
    LpMat batt_p;
    LpMat batt_dp;
    LpMat bat_shedding;
    LpMat batt_reserve;
    LpMat bat_producing;
    LpMat bat_starting_up;
    LpMat bat_shutting_down;
    LpMat batt_cost;
    LpMat batt_invested;
    LpMat batt_e;
};

// One post-contingency flow that received slacks.
struct ContingencyFlowVariables {
    LpVarPtr slack_pos;
    LpVarPtr slack_neg;
    LpAtom flow;
    size_t contingency = 0;
    size_t position = 0;
    size_t t = 0;
};

struct BranchOpfVars {
    LpMat flow;
    LpMat z_flow;
    LpMat losses;
    LpMat flow_slack_pos;
    LpMat flow_slack_neg;
    LpMat tap_ang;
    LpMat reserved_1;
    LpMat reserved_2;
    LpMat overloads_cost;
    arma::mat rates;  // MW
    std::vector<ContingencyFlowVariables> contingency_flows;
};

struct HvdcOpfVars {
    LpMat hvdc_flow;
    arma::mat rates;
};

struct VscOpfVars {
    LpMat vsc_flow;
    arma::mat rates;
};

struct FluidNodeOpfVars {
    LpMat p2x_flow;
    LpMat level;
    LpMat NodeSpillage;
    LpMat flow_in;
    LpMat flow_out;
    LpMat nodal_balance;
};

struct FluidPathOpfVars {
    LpMat hflow;
};

struct FluidInjectionOpfVars {
    LpMat flow;  // turbines, then pumps, then P2X units
};

class LinearOpfVars {
public:
    LinearOpfVars(uint64_t nt, uint64_t nbus, uint64_t ngen, uint64_t nbat, uint64_t nload, uint64_t nbr,
                  uint64_t nhvdc, uint64_t nvsc, uint64_t nfluid_nodes, uint64_t nfluid_paths,
                  uint64_t nfluid_injections, uint64_t ncapacity_nodes, uint64_t nfuels, uint64_t nemissions,
                  uint64_t ntech);
    LinearOpfVars(const LinearOpfVars&) = delete;
    LinearOpfVars& operator=(const LinearOpfVars&) = delete;

    uint64_t nt;
    uint64_t nbus;
    uint64_t ngen;
    uint64_t nbat;
    uint64_t nload;
    uint64_t nbr;
    uint64_t nhvdc;
    uint64_t nvsc;
    uint64_t nfluid_nodes;
    uint64_t nfluid_paths;
    uint64_t nfluid_injections;
    uint64_t ncapacity_nodes;
    uint64_t nfuels;
    uint64_t nemissions;
    uint64_t ntech;
    bool solved = false;

    BusOpfVars bus;
    LoadOpfVars load;
    GenerationOpfVars gen;
    BatteryOpfVars battery;
    BranchOpfVars branch;
    HvdcOpfVars hvdc;
    VscOpfVars vsc;
    FluidNodeOpfVars fluid_node;
    FluidPathOpfVars fluid_path;
    FluidInjectionOpfVars fluid_injection;
};

// A continuous column with bounds [0, ub] (LpModel::add_var with lb 0).
LpVarPtr add_nonneg_var(LpModel& model, std::string name, double ub);

// ---- numeric results of a solved group ----

struct BusOpfArrays {
    arma::mat Va;  // rad
    arma::mat Vm;  // p.u., 1 after resize
    arma::mat Pinj;  // MW
    arma::mat Pgen;  // p.u.
    arma::mat Pbalance;  // MW
    arma::mat shadow_price;
    void resize(uint64_t nt, uint64_t n);
};

struct LoadOpfArrays {
    arma::mat load_shedding;  // MW
    arma::mat load_power;     // MW
    arma::mat load_shedding_cost;
    void resize(uint64_t nt, uint64_t n);
};

// Generators and batteries alike (p, dp, shedding, reserve, the four status
// members, cost).
struct GenerationOpfArrays {
    arma::mat gen_p;
    arma::mat gen_dp;
    arma::mat gen_shedding;
    arma::mat gen_reserve;
    arma::umat gen_producing;
    arma::umat gen_starting_up;
    arma::umat gen_shutting_down;
    arma::umat Ig;
    arma::mat gen_cost;
    void resize(uint64_t nt, uint64_t n);
};

struct BatteryOpfArrays {
    arma::mat batt_p;
    arma::mat batt_dp;
    arma::mat bat_shedding;
    arma::mat batt_reserve;
    arma::umat bat_producing;
    arma::umat bat_starting_up;
    arma::umat bat_shutting_down;
    arma::umat batt_invested;
    arma::mat batt_cost;
    arma::mat batt_e;  // MWh
    void resize(uint64_t nt, uint64_t n);
};

struct ContingencyFlowEntry {
    size_t t = 0;
    size_t position = 0;
    size_t contingency = 0;
    double flow = 0.0;  // p.u.
    double slack_neg = 0.0;
    double slack_pos = 0.0;
};

struct BranchOpfArrays {
    arma::mat flow;  // MW
    arma::mat z_flow;
    arma::mat losses;
    arma::mat flow_slack_pos;
    arma::mat flow_slack_neg;
    arma::mat tap_ang;
    arma::mat reserved_1;
    arma::mat reserved_2;
    arma::mat overloads_cost;
    arma::mat rates;
    arma::mat loading;
    std::vector<ContingencyFlowEntry> contingency_flows;
    void resize(uint64_t nt, uint64_t n);
};

struct HvdcOpfArrays {
    arma::mat hvdc_flow;
    arma::mat rates;
    arma::mat loading;
    void resize(uint64_t nt, uint64_t n);
};

struct VscOpfArrays {
    arma::mat vsc_flow;
    arma::mat rates;
    arma::mat loading;
    void resize(uint64_t nt, uint64_t n);
};

struct FluidNodeOpfArrays {
    arma::mat p2x_flow;
    arma::mat level;
    arma::mat NodeSpillage;
    arma::mat flow_in;
    arma::mat flow_out;
    arma::mat fluid_value;
    void resize(uint64_t nt, uint64_t n);
};

struct SystemOpfArrays {
    arma::mat fuel;
    arma::mat emissions;
    arma::mat power_by_technology;
    arma::mat energy_cost;        // nt x 1
    arma::mat total_energy_cost;  // nt x 1
    void resize(uint64_t nt, uint64_t nfuels, uint64_t nemissions, uint64_t ntech);
};

struct LinearOpfGroupResults {
    bool converged = false;
    BusOpfArrays bus;
    arma::mat nodal_capacity;  // MW
    LoadOpfArrays load;
    GenerationOpfArrays gen;
    BatteryOpfArrays battery;
    BranchOpfArrays branch;
    HvdcOpfArrays hvdc;
    VscOpfArrays vsc;
    FluidNodeOpfArrays fluid_node;
    arma::mat fluid_path_hflow;
    arma::mat fluid_injection_flow;
    SystemOpfArrays system;
    // 1 for each generator (grid order) in service at some index of the group
    // whose cost has a quadratic term, priced by its costs (not shift keys).
    arma::uvec quadratic_cost_units;
};

}  // namespace mivo
