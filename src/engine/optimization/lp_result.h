#pragma once
// The answer of a solve: status, objective and the primal and dual values
// of every column and row.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/optimization/lp_cst.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_var.h"

namespace mivo {

struct LpResult {
    bool acceptable = false;
    bool optimal = false;
    double objective = 0.0;  // offset included
    std::string status_name;
    // 0 optimal, 1 infeasible, 2 unbounded, 3 model error, 4 iteration
    // limit, 5 any other model status, 6 the solver run failed.
    int32_t status = 6;
    std::vector<double> col_primal;
    std::vector<double> col_dual;
    std::vector<double> row_primal;  // row activity, offset not included
    std::vector<double> row_dual;

    LpResult() = default;
    // Zeros of n_col columns and n_row rows, status 6.
    LpResult(size_t n_col, size_t n_row);

    bool isAcceptable() const { return acceptable; }
    void setAcceptable(bool v) { acceptable = v; }
    bool isOptimal() const { return optimal; }
    void setOptimal(bool v) { optimal = v; }
    double getObjective() const { return objective; }
    void setObjective(double v) { objective = v; }
    const std::vector<double>& getColPrimal() const { return col_primal; }
    void setColPrimal(const std::vector<double>& v) { col_primal = v; }
    const std::vector<double>& getColDual() const { return col_dual; }
    void setColDual(const std::vector<double>& v) { col_dual = v; }
    const std::vector<double>& getRowPrimal() const { return row_primal; }
    void setRowPrimal(const std::vector<double>& v) { row_primal = v; }
    const std::vector<double>& getRowDual() const { return row_dual; }
    void setRowDual(const std::vector<double>& v) { row_dual = v; }

    // Single values; an index outside the vector read throws std::out_of_range.
    double getPrimal(const LpVarPtr& var) const;
    double getDual(const LpVarPtr& var) const;
    double getCstPrimal(const LpCst& cst) const;
    double getCstDual(const LpCst& cst) const;
    // offset + sum of coefficient * col_primal.
    double getExpValue(const LpExp& expr) const;
    // val_total + sum of coefficient * col_primal (not the expression's value).
    double getCstValue(const LpCst& cst) const;

private:
    // start + sum of coefficient * col_primal.
    double terms_value(const LpExp& expr, double start) const;
};

}  // namespace mivo
