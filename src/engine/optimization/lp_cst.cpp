/*
 * Builds constraints from comparisons by moving the terms of both sides into one left-hand
 * expression. Comparisons with an expression leave 0 on the right, those with a number keep it
 * there, and both end in the LpCst constructor, which rejects NaN.
 */
#include "engine/optimization/lp_cst.h"

#include <cmath>
#include <stdexcept>

#include "engine/optimization/lp_messages.h"

namespace mivo {

LpCst::LpCst(LpExp&& expr_, LpConstraintType sense_, std::string&& name_, double val_)
    : expr(std::move(expr_)), val(val_), sense(sense_), name(std::move(name_)) {
    // The members have already taken over the arguments, so a throw here does not give the
    // caller's expression back. Infinite values pass both checks.
    if (std::isnan(val)) throw std::invalid_argument(lp_messages::kNanRhs);
    expr.check_finite();
}

namespace {

LpCst difference(LpExp a, const LpExp& b, LpConstraintType sense) {
    // For x + 1 <= x + y + 4, x cancels and is removed, leaving -y with offset -3, so the row
    // bound is 3.
    a -= b;
    return LpCst(std::move(a), sense, std::string(), 0.0);
}

LpCst variable_difference(const LpVarPtr& v, const LpExp& e, LpConstraintType sense) {
    LpExp d(v);
    d -= e;
    return LpCst(std::move(d), sense, std::string(), 0.0);
}

}  // namespace

LpCst operator<=(LpExp a, const LpExp& b) { return difference(std::move(a), b, LpConstraintType::LEQ); }
LpCst operator>=(LpExp a, const LpExp& b) { return difference(std::move(a), b, LpConstraintType::GEQ); }
LpCst operator==(LpExp a, const LpExp& b) { return difference(std::move(a), b, LpConstraintType::EQ); }

LpCst operator<=(LpExp e, double x) { return LpCst(std::move(e), LpConstraintType::LEQ, std::string(), x); }
LpCst operator>=(LpExp e, double x) { return LpCst(std::move(e), LpConstraintType::GEQ, std::string(), x); }
LpCst operator==(LpExp e, double x) { return LpCst(std::move(e), LpConstraintType::EQ, std::string(), x); }

LpCst operator<=(const LpVarPtr& v, const LpExp& e) { return variable_difference(v, e, LpConstraintType::LEQ); }
LpCst operator>=(const LpVarPtr& v, const LpExp& e) { return variable_difference(v, e, LpConstraintType::GEQ); }
LpCst operator==(const LpVarPtr& v, const LpExp& e) { return variable_difference(v, e, LpConstraintType::EQ); }

}  // namespace mivo
