#pragma once
// A variable of the LP layer: one column of a model. Always held through
// LpVarPtr, shared between the model, the atoms that refer to it and Python.

#include <cstdint>
#include <memory>
#include <string>

namespace mivo {

struct LpVar;
using LpVarPtr = std::shared_ptr<LpVar>;

struct LpVar {
    int32_t idx;       // column index in its model
    std::string name;  // never empty: an empty name becomes "x<idx>"
    double lb;
    double ub;
    bool is_int;

    LpVar(int32_t idx, std::string name, double lb, double ub, bool is_int);

    // A fresh variable with the same fields.
    LpVarPtr copy() const;
    std::string to_string() const { return name; }

    // The column key of the variable in term maps (sign-extended).
    size_t column() const { return static_cast<size_t>(static_cast<int64_t>(idx)); }
};

}  // namespace mivo
