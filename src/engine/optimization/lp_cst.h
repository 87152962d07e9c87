#pragma once
// A constraint of the LP layer: an affine expression compared with a
// constant, and the comparison builders that write constraints naturally.

#include <cstdint>
#include <deque>
#include <string>

#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_var.h"
#include "utils/enumerations.h"

namespace mivo {

struct LpCst {
    LpExp expr;  // left-hand side, offset included
    double val;  // right-hand side
    LpConstraintType sense;
    std::string name;
    uint64_t idx = 0;  // row index, set by the model

    // Takes expr and name over; refuses a NaN right-hand side, then a NaN in
    // the expression (std::invalid_argument).
    LpCst(LpExp&& expr, LpConstraintType sense, std::string&& name, double val);

    // The row bound: the right-hand side minus the expression's offset.
    double val_total() const { return val - expr.offset; }
    const LpExp& get_expr() const { return expr; }
    double get_val() const { return val; }
    LpConstraintType get_sense() const { return sense; }
    uint64_t get_idx() const { return idx; }

    // "name: <sorted terms> <= <val_total>", without blank or line end around it.
    static std::string to_string(const LpCst& cst, const std::deque<LpVarPtr>& vars);
};

// Comparisons of two expressions: left minus right against 0.
LpCst operator<=(LpExp a, const LpExp& b);
LpCst operator>=(LpExp a, const LpExp& b);
LpCst operator==(LpExp a, const LpExp& b);
// Expression (offset kept) against a number.
LpCst operator<=(LpExp e, double x);
LpCst operator>=(LpExp e, double x);
LpCst operator==(LpExp e, double x);
// Variable minus expression against 0.
LpCst operator<=(const LpVarPtr& v, const LpExp& e);
LpCst operator>=(const LpVarPtr& v, const LpExp& e);
LpCst operator==(const LpVarPtr& v, const LpExp& e);

}  // namespace mivo
