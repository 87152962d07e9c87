#pragma once
// An affine expression of the LP layer: a constant offset plus a sparse sum
// of coefficient times column. Expressions name columns by index, never by
// variable, so they stay valid for a copy of their model.

#include <cstddef>
#include <deque>
#include <string>

#include "engine/optimization/lp_var.h"
#include "utils/hash_map.h"

namespace mivo {

class LpAtom;

struct LpExp {
    double offset = 0.0;
    HashMapSizeTDouble coefficients;  // column -> coefficient, one entry per column

    LpExp() = default;
    // One term: v's column with coefficient 1.
    explicit LpExp(const LpVarPtr& v);
    // One term: the column with coefficient 1, and the offset.
    LpExp(size_t column, double offset);
    // One term with the given coefficient (stored also when 0), and the offset.
    LpExp(size_t column, double coefficient, double offset);
    // The atom added with coefficient 1.
    explicit LpExp(const LpAtom& a);

    // Adds x to the column's coefficient; an existing term whose sum is
    // exactly 0 is removed, an absent column is inserted even for x = 0.
    // Returns the coefficient the column has afterwards.
    double add_term(size_t column, double x);

    LpExp& operator+=(const LpExp& other);
    LpExp& operator-=(const LpExp& other);
    // Multiplies every coefficient and the offset; removes no term.
    LpExp& operator*=(double x);

    // A copy with every sign flipped (0 becomes -0).
    static LpExp negated(const LpExp& e);

    // Removes every term with |coefficient| <= eps (NaN terms stay).
    void prune_zeros(double eps);

    // std::invalid_argument for the first NaN coefficient, then a NaN offset.
    void check_finite() const;

    // this += a: a number to the offset, a variable with coefficient 1, an
    // expression term by term; a constraint throws std::logic_error.
    void add_atom(const LpAtom& a);

    size_t size() const { return coefficients.size(); }
    double get_offset() const { return offset; }
    void set_offset(double v) { offset = v; }

    // The terms as CPLEX-LP text (no offset); column names are taken from
    // vars by position. sort: by variable name; otherwise in map order.
    static std::string to_string(const LpExp& expr, const std::deque<LpVarPtr>& vars, bool sort);
};

}  // namespace mivo
