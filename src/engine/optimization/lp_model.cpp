/*
 * Keeps the columns and rows of a program and hands it to HiGHS for solving. A variable's column
 * and a constraint's idx equal their positions in the two deques, and expressions refer to columns
 * by number alone, so a deep copy can take over constraints and objective without rewriting them.
 */
#include "engine/optimization/lp_model.h"

#include <algorithm>

#include "engine/optimization/highs_interface.h"
#include "engine/optimization/lp_messages.h"
#include "utils/console.h"

namespace mivo {

LpModel::LpModel(std::string name) : name_(std::move(name)) {}

LpModel::LpModel(const LpModel& other)
    : name_(other.name_), objective_(other.objective_), sense_(other.sense_) {
    for (const auto& v : other.vars_) vars_.push_back(v->copy());
    for (const auto& c : other.constraints_) constraints_.push_back(std::make_shared<LpCst>(*c));
}

LpModel& LpModel::operator=(const LpModel& other) {
    // The temporary makes this the defaulted move assignment, not a recursive call. If copying
    // throws, this model is still unchanged.
    if (this != &other) *this = LpModel(other);
    return *this;
}

LpModel LpModel::copy() const { return LpModel(*this); }

LpVarPtr LpModel::new_var(std::string name, double lb, double ub, bool is_int) {
    auto v = std::make_shared<LpVar>(static_cast<int32_t>(vars_.size()), std::move(name), lb, ub, is_int);
    vars_.push_back(v);
    return v;
}

LpVarPtr LpModel::add_var(std::string name, double lb, double ub) { return new_var(std::move(name), lb, ub, false); }
LpVarPtr LpModel::add_int(std::string name, double lb, double ub) { return new_var(std::move(name), lb, ub, true); }
LpVarPtr LpModel::add_bin(std::string name) { return new_var(std::move(name), 0.0, 1.0, true); }

void LpModel::set_var_bounds(const LpVarPtr& var, double lb, double ub) {
    const uint64_t column = var->column();
    if (column >= vars_.size()) lp_messages::throw_outside("column", column, "a model", vars_.size(), "columns");
    // Only the column number of var is used, so a variable taken from a copied model changes this
    // model's column and not its own bounds.
    vars_[column]->lb = lb;
    vars_[column]->ub = ub;
}

LpCst& LpModel::add_cst(LpCst&& c, const std::string& name) {
    auto record = std::make_shared<LpCst>(std::move(c));
    // Taken before the append, when the size is the new record's position.
    record->idx = constraints_.size();
    if (!name.empty()) record->name = name;
    constraints_.push_back(std::move(record));
    return *constraints_.back();
}

LpCst& LpModel::add_cst(const LpCst& c) { return add_cst(LpCst(c), std::string()); }

void LpModel::set_constraints(const std::deque<LpCst>& list) {
    const size_t kept = std::min(list.size(), constraints_.size());
    // Writes through the shared pointer, so holders of the record see the new content.
    for (size_t k = 0; k < kept; ++k) *constraints_[k] = list[k];
    for (size_t k = kept; k < list.size(); ++k) constraints_.push_back(std::make_shared<LpCst>(list[k]));
    // Can only shrink, never add null records: with 5 records and a list of 3 it drops two, and
    // with a list of 7 the loop above has already appended two.
    constraints_.resize(list.size());
    // The assignments above also copied idx from the list, so each row needs its own position
    // again.
    for (size_t k = 0; k < constraints_.size(); ++k) constraints_[k]->idx = k;
}

uint64_t LpModel::n_nonzeros() const {
    uint64_t n = 0;
    for (const auto& c : constraints_) n += c->expr.size();
    return n;
}

void LpModel::objective(const LpExp& expr) { objective_ = expr; }

void LpModel::minimize(const LpExp& expr) {
    // Checked before any member is written, so a throw leaves the old objective and sense in
    // place.
    expr.check_finite();
    objective_ = expr;
    sense_ = LpSense::MINIMIZE;
}

void LpModel::maximize(const LpExp& expr) {
    expr.check_finite();
    objective_ = expr;
    sense_ = LpSense::MAXIMIZE;
}

LpResult LpModel::solve(MIPSolvers solver, bool verbose) const {
    if (solver != MIPSolvers::HIGHS) write_stdout(lp_messages::kUnrecognizedSolver);
    return HighsInterface(*this, verbose);
}

}  // namespace mivo
