/*
 * Looks up solved values by position: variables through their column, constraints through their
 * idx. Each lookup is checked against the stored vector, so an index from a larger model throws
 * instead of reading past the end.
 */
#include "engine/optimization/lp_result.h"

#include "engine/optimization/lp_messages.h"

namespace mivo {

namespace {

double column_entry(const std::vector<double>& v, uint64_t column) {
    if (column >= v.size()) lp_messages::throw_outside("column", column, "a result", v.size(), "columns");
    return v[column];
}

double row_entry(const std::vector<double>& v, uint64_t row) {
    if (row >= v.size()) lp_messages::throw_outside("row", row, "a result", v.size(), "rows");
    return v[row];
}

}  // namespace

// Entries start at 0, so an index in range reads 0 until a solution is written.
LpResult::LpResult(size_t n_col, size_t n_row)
    : col_primal(n_col, 0.0), col_dual(n_col, 0.0), row_primal(n_row, 0.0), row_dual(n_row, 0.0) {}

double LpResult::getPrimal(const LpVarPtr& var) const { return column_entry(col_primal, var->column()); }
double LpResult::getDual(const LpVarPtr& var) const { return column_entry(col_dual, var->column()); }
// Relies on idx being set by the model; a constraint that was never added still has 0 and would
// read the first row.
double LpResult::getCstPrimal(const LpCst& cst) const { return row_entry(row_primal, cst.idx); }
double LpResult::getCstDual(const LpCst& cst) const { return row_entry(row_dual, cst.idx); }

double LpResult::terms_value(const LpExp& expr, double start) const {
    double sum = start;
    for (const auto& [column, c] : expr.coefficients) sum += c * column_entry(col_primal, column);
    return sum;
}

// With x = 4, 2x + 3 gives 3 + 2 * 4 = 11; without terms the offset is the value.
double LpResult::getExpValue(const LpExp& expr) const { return terms_value(expr, expr.offset); }

double LpResult::getCstValue(const LpCst& cst) const { return terms_value(cst.expr, cst.val_total()); }

}  // namespace mivo
