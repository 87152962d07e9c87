/*
 * Builds a column variable and its copies; copy passes the finished name on, so a generated name
 * such as x7 is kept.
 */
#include "engine/optimization/lp_var.h"

namespace mivo {

LpVar::LpVar(int32_t idx_, std::string name_, double lb_, double ub_, bool is_int_)
    : idx(idx_), name(std::move(name_)), lb(lb_), ub(ub_), is_int(is_int_) {
    if (name.empty()) {
        name = std::to_string(idx);
        name.insert(name.begin(), 'x');
    }
}

LpVarPtr LpVar::copy() const { return std::make_shared<LpVar>(idx, name, lb, ub, is_int); }

}  // namespace mivo
