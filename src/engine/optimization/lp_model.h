#pragma once
// One linear or mixed-integer program: variables (columns), constraints
// (rows), an objective and its sense. Columns and rows are numbered in the
// order they are added.

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>

#include "engine/optimization/lp_cst.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_result.h"
#include "engine/optimization/lp_var.h"
#include "utils/enumerations.h"

namespace mivo {

class LpModel {
public:
    explicit LpModel(std::string name = std::string());
    // Copies are deep (new variables and constraint records), as copy().
    LpModel(const LpModel& other);
    LpModel& operator=(const LpModel& other);
    LpModel(LpModel&&) = default;
    LpModel& operator=(LpModel&&) = default;

    // A new column at the next index; an empty name becomes "x<index>".
    LpVarPtr add_var(std::string name, double lb, double ub);
    LpVarPtr add_int(std::string name, double lb, double ub);
    LpVarPtr add_bin(std::string name);
    // Bounds of the model's column of var (std::out_of_range outside the model).
    void set_var_bounds(const LpVarPtr& var, double lb, double ub);
    static uint64_t col(const LpVarPtr& var) { return var->column(); }

    // Appends c (moved) as the next row; a non-empty name replaces c's own.
    // The stored record never moves while the model lives.
    LpCst& add_cst(LpCst&& c, const std::string& name);
    LpCst& add_cst(const LpCst& c);
    // The stored records, shared with whoever holds a view of them.
    const std::deque<std::shared_ptr<LpCst>>& constraints() const { return constraints_; }
    // Rewrites the records in place from the first one on, appends records
    // past the old length and drops those past the new one; rows renumbered.
    void set_constraints(const std::deque<LpCst>& list);

    const std::deque<LpVarPtr>& vars() const { return vars_; }
    const std::string& name() const { return name_; }
    void set_name(std::string name) { name_ = std::move(name); }

    // The objective becomes a copy of expr; the sense is unchanged.
    void objective(const LpExp& expr);
    // Refuse a NaN (std::invalid_argument, model unchanged), then set the
    // objective and the sense.
    void minimize(const LpExp& expr);
    void maximize(const LpExp& expr);
    const LpExp& get_objective() const { return objective_; }
    LpSense sense() const { return sense_; }

    size_t n_cols() const { return vars_.size(); }
    size_t n_rows() const { return constraints_.size(); }
    // Sum of the term counts of the rows as they stand: a row whose terms
    // another model took over (add_cst moves) no longer counts here.
    // Walks every row.
    uint64_t n_nonzeros() const;

    // Solves with HiGHS (any other solver is announced and replaced by HiGHS).
    LpResult solve(MIPSolvers solver, bool verbose) const;

    // CPLEX-LP text.
    void to_lp_string(std::ostream& os) const;
    std::string to_string() const;
    bool writeLP(const std::string& filename) const;
    void print() const;

    LpModel copy() const;

private:
    LpVarPtr new_var(std::string name, double lb, double ub, bool is_int);
    void write_body(std::ostream& os) const;

    std::string name_;
    std::deque<LpVarPtr> vars_;
    std::deque<std::shared_ptr<LpCst>> constraints_;
    LpExp objective_;
    LpSense sense_ = LpSense::MINIMIZE;
};

}  // namespace mivo
