// The LP modelling layer's Python classes, registered in this order:
// LpResult, the enumerations LpSense and LpConstraintType, LpVar, LpExp,
// LpCst and LpModel.
//
// Variables, expressions and constraints are held through shared pointers;
// a model or a result has one owner. Every parameter that takes an LP object
// refuses None, so such a call raises TypeError (an operator returns
// NotImplemented) instead of handing an empty object to the engine.

#include <climits>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "engine/optimization/lp_cst.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_messages.h"
#include "engine/optimization/lp_model.h"
#include "engine/optimization/lp_result.h"
#include "engine/optimization/lp_var.h"
#include "utils/enumerations.h"
#include "utils/hash_map.h"

namespace mivo::bindings {

namespace {

namespace msg = lp_messages;

using ExpPtr = std::shared_ptr<LpExp>;
using CstPtr = std::shared_ptr<LpCst>;

// A positional argument that refuses None.
py::arg operand() { return py::arg().none(false); }
// A named argument that refuses None.
py::arg object_arg(const char* name) { return py::arg(name).none(false); }

// Elements of a container argument convert None to an empty pointer; refuse it.
template <typename Ptr>
void refuse_none_elements(const std::deque<Ptr>& items, const char* what) {
    // Marking an argument none(false) covers the container itself but not what is inside it, so
    // callers run this before they dereference any element. The first empty pointer raises
    // TypeError, for example "None is not an LpVar"; an empty container passes.
    for (const auto& p : items)
        if (!p) throw py::type_error(std::string("None is not ") + what);
}

// ---------------------------------------------------------------- LpResult and the enumerations

void bind_lp_result(py::module_& m) {
    py::class_<LpResult> cls(m, "LpResult",
                             "The outcome of LpModel.solve(): whether it is optimal and acceptable, the objective "
                             "value and the primal and dual values of the columns (variables) and rows "
                             "(constraints); getPrimal(var), getDual(var), getCstPrimal(cst), getCstDual(cst) and "
                             "getExpValue(expr) read them by object.");
    // The two sizes are unsigned, so pybind11 refuses a negative number with TypeError before the
    // constructor runs.
    cls.def(py::init([](size_t n_col, size_t n_row) { return LpResult(n_col, n_row); }), py::arg("n_col"),
            py::arg("n_row"));
    cls.def("isAcceptable", &LpResult::isAcceptable);
    // A bare py::arg() gives the parameter no name, so the setters of this class take their value
    // by position only.
    cls.def("setAcceptable", &LpResult::setAcceptable, py::arg());
    cls.def("isOptimal", &LpResult::isOptimal);
    cls.def("setOptimal", &LpResult::setOptimal, py::arg());
    cls.def("getObjective", &LpResult::getObjective);
    cls.def("setObjective", &LpResult::setObjective, py::arg());
    cls.def("getColPrimal", &LpResult::getColPrimal);
    cls.def("setColPrimal", &LpResult::setColPrimal, py::arg());
    cls.def("getColDual", &LpResult::getColDual);
    cls.def("setColDual", &LpResult::setColDual, py::arg());
    cls.def("getRowPrimal", &LpResult::getRowPrimal);
    cls.def("setRowPrimal", &LpResult::setRowPrimal, py::arg());
    cls.def("getRowDual", &LpResult::getRowDual);
    cls.def("setRowDual", &LpResult::setRowDual, py::arg());
    property(cls, "acceptable", &LpResult::acceptable);
    property(cls, "optimal", &LpResult::optimal);
    property(cls, "objective", &LpResult::objective);
    property(cls, "col_primal", &LpResult::col_primal);
    property(cls, "col_dual", &LpResult::col_dual);
    property(cls, "row_primal", &LpResult::row_primal);
    property(cls, "row_dual", &LpResult::row_dual);
    // Readable but not assignable from Python, unlike the fields above.
    readonly(cls, "status_name", &LpResult::status_name);
    cls.def("getPrimal", &LpResult::getPrimal, object_arg("x"));
    cls.def("getDual", &LpResult::getDual, object_arg("x"));
    cls.def("getCstPrimal", &LpResult::getCstPrimal, object_arg("cst"));
    cls.def("getCstDual", &LpResult::getCstDual, object_arg("cst"));
    cls.def("getCstValue", &LpResult::getCstValue, object_arg("cst"));
    cls.def("getExpValue", &LpResult::getExpValue, object_arg("e"));
}

// The LP enumerations compare equal to their integers, as plain enumerations
// do (the engine declares them scoped).
template <typename Enum>
void compare_with_integers(py::enum_<Enum>& cls) {
    // Assigned through attr because py::enum_ has already installed an __eq__ that accepts any
    // object. A def would only append an overload after it, and the first one would keep
    // answering. The left side becomes an integer and Python's own == does the rest. If b is an
    // enumeration value too, the integer cannot compare itself with it, so Python calls b's __eq__
    // with that integer and the comparison ends between two integers. None is answered first and
    // is never equal.
    cls.attr("__eq__") = py::cpp_function(
        [](const py::object& a, const py::object& b) { return !b.is_none() && py::int_(a).equal(b); },
        py::name("__eq__"), py::is_method(cls), py::arg("other"));
    // Has to be replaced along with __eq__, as its exact opposite; otherwise != would still follow
    // the rule of py::enum_ and an integer could be both equal and unequal to the same value. None
    // is always unequal.
    cls.attr("__ne__") = py::cpp_function(
        [](const py::object& a, const py::object& b) { return b.is_none() || !py::int_(a).equal(b); },
        py::name("__ne__"), py::is_method(cls), py::arg("other"));
}

void bind_lp_enums(py::module_& m) {
    py::enum_<LpSense> sense(m, "LpSense", "The direction of an LpModel's objective: MINIMIZE or MAXIMIZE.",
                             py::module_local());
    // export_values also places the names in the module itself, so MINIMIZE can be used there
    // without the LpSense prefix.
    sense.value("MINIMIZE", LpSense::MINIMIZE).value("MAXIMIZE", LpSense::MAXIMIZE).export_values();
    // Runs after the py::enum_ object is built, since it overwrites methods which that constructor
    // installs.
    compare_with_integers(sense);
    py::enum_<LpConstraintType> type(m, "LpConstraintType",
                                     "The sense of an LpCst: LEQ (<=), GEQ (>=) or EQ (==).", py::module_local());
    type.value("LEQ", LpConstraintType::LEQ)
        .value("GEQ", LpConstraintType::GEQ)
        .value("EQ", LpConstraintType::EQ)
        .export_values();
    compare_with_integers(type);
}

// ---------------------------------------------------------------- LpVar

// One column of v with coefficient c and an offset.
LpExp term(const LpVarPtr& v, double c, double offset) { return LpExp(v->column(), c, offset); }

// Here sign is used as the coefficient of w itself. For x - y the call passes -1, giving
// coefficient 1 on the column of x and -1 on that of y.
LpExp var_plus_var(const LpVarPtr& v, const LpVarPtr& w, double sign) {
    LpExp e(v);
    e.add_term(w->column(), sign);
    return e;
}

// Only the direction of sign counts here, not its size: above zero adds e, anything else subtracts
// it. Callers pass 1 or -1. The sum is built in a new expression, so e is left as it was. For
// example x - (2y + 3) becomes x - 2y - 3.
LpExp var_plus_exp(const LpVarPtr& v, const LpExp& e, double sign) {
    LpExp r(v);
    if (sign > 0)
        r += e;
    else
        r -= e;
    return r;
}

// The message is a parameter because / and /= report a zero divisor with different texts. pybind11
// turns std::invalid_argument into ValueError. Dividing multiplies by the reciprocal, so x / 4 has
// coefficient 0.25; only an exact zero (of either sign) is refused, not a very small divisor.
LpExp var_divided(const LpVarPtr& v, double x, const char* error) {
    if (x == 0.0) throw std::invalid_argument(error);
    LpExp e(v);
    e *= 1.0 / x;
    return e;
}

void bind_lp_var(py::module_& m) {
    py::class_<LpVar, LpVarPtr> cls(m, "LpVar",
                                    "A variable (column) of an LpModel, made by LpModel.add_var, add_int or "
                                    "add_bin: its name, bounds lb and ub, integrality and column index idx. "
                                    "Combined with numbers and other variables by + - * / it makes an LpExp, and "
                                    "by <=, >= and == an LpCst.");
    cls.def(py::init([](size_t i, std::string name, double lb, double ub, bool is_int) {
                // The column is stored as int32_t while Python may pass any size_t. An index of
                // 2147483648 would not fit the cast below and could become a negative column, so
                // it is refused here. A negative index never gets this far: the conversion to
                // size_t already fails with TypeError.
                if (i > static_cast<size_t>(INT32_MAX)) {
                    PyErr_SetString(PyExc_OverflowError, "LpVar index must be at most 2147483647");
                    // error_already_set picks up the Python error that was just set, so the two
                    // statements belong together and nothing that calls into Python may come
                    // between them.
                    throw py::error_already_set();
                }
                return std::make_shared<LpVar>(static_cast<int32_t>(i), std::move(name), lb, ub, is_int);
            }),
            py::arg("i"), py::arg("name"), py::arg("lb") = 1e-20, py::arg("ub") = 1e20, py::arg("is_int") = true);
    property(cls, "name", &LpVar::name);
    property(cls, "lb", &LpVar::lb);
    property(cls, "ub", &LpVar::ub);
    property(cls, "is_int", &LpVar::is_int);
    // Read-only because expressions copy the column number when they are built. An index changed
    // later would leave existing expressions on the old column.
    readonly(cls, "idx", &LpVar::idx);
    cls.def("__str__", &LpVar::to_string);
    cls.def("__repr__", &LpVar::to_string);
    cls.def("copy", &LpVar::copy);

    using V = const LpVarPtr&;
    // With is_operator, a call that matches no overload returns NotImplemented, which lets Python
    // go on to the other operand's reflected method before it gives up with TypeError.
    const auto op = py::is_operator();
    // Overloads per name in the order: LpVar, LpExp, number.
    auto add_family = [&](const char* name, double sign) {
        // sign tells addition from subtraction, so the same three overloads serve + and - as well
        // as += and -=.
        cls.def(name, [sign](V v, V w) { return var_plus_var(v, w, sign); }, op, operand());
        cls.def(name, [sign](V v, const LpExp& e) { return var_plus_exp(v, e, sign); }, op, operand());
        cls.def(name, [sign](V v, double x) { return LpExp(v->column(), sign * x); }, op, operand());
    };
    // Everything that holds a variable is moved to the left and compared with 0, while a plain
    // number stays on the right. So x <= y becomes x - y <= 0, x <= y + 3 becomes x - y - 3 <= 0
    // with the -3 kept as the expression's offset, and x <= 5 keeps 5 as its right-hand side.
    auto compare_family = [&](const char* name, LpConstraintType sense) {
        // The constraint starts with an empty name; LpModel.add_cst is where a name is given.
        auto build = [sense](LpExp e, double x) { return LpCst(std::move(e), sense, std::string(), x); };
        cls.def(name, [build](V v, V w) { return build(var_plus_var(v, w, -1.0), 0.0); }, op, operand());
        cls.def(name, [build](V v, const LpExp& e) { return build(var_plus_exp(v, e, -1.0), 0.0); }, op, operand());
        cls.def(name, [build](V v, double x) { return build(LpExp(v), x); }, op, operand());
    };
    auto reflected_compare = [&](const char* name, LpConstraintType sense) {
        cls.def(name, [sense](V v, double x) { return LpCst(LpExp(v), sense, std::string(), x); }, op, operand());
    };

    add_family("__add__", 1.0);
    cls.def("__radd__", [](V v, double x) { return LpExp(v->column(), x); }, op, operand());
    add_family("__sub__", -1.0);
    // The number is on the left, so the variable enters with coefficient -1 and the number as
    // offset: 10 - x gives coefficient -1 and offset 10.
    cls.def("__rsub__", [](V v, double x) { return term(v, -1.0, x); }, op, operand());
    // Only a number is accepted, which keeps expressions linear: x * y matches no overload and
    // ends in TypeError.
    cls.def("__mul__", [](V v, double x) { return term(v, x, 0.0); }, op, operand());
    cls.def("__rmul__", [](V v, double x) { return term(v, x, 0.0); }, op, operand());
    compare_family("__le__", LpConstraintType::LEQ);
    // The sense is mirrored because the number stands on the left: 5 <= x says the same as x >= 5.
    reflected_compare("__rle__", LpConstraintType::GEQ);
    // This family also answers 5 <= x, since Python turns a comparison with a number on the left
    // into x.__ge__(5).
    compare_family("__ge__", LpConstraintType::GEQ);
    reflected_compare("__rge__", LpConstraintType::LEQ);
    // == builds a constraint and does not test whether two variables are the same. An LpCst counts
    // as true in Python, so "x in some_list" succeeds at the first LpVar of the list, whichever it
    // is. Compare idx, or use "is", to identify a variable.
    compare_family("__eq__", LpConstraintType::EQ);
    reflected_compare("__req__", LpConstraintType::EQ);
    cls.def("__truediv__", [](V v, double x) { return var_divided(v, x, msg::kVarDivisionByZero); }, op, operand());
    // A variable is never turned into an expression in place. x += y returns a new LpExp, so the
    // Python name x then refers to that expression, while the LpVar and whoever else holds it stay
    // unchanged. The other in-place operators of this class work the same way.
    add_family("__iadd__", 1.0);
    add_family("__isub__", -1.0);
    cls.def(
        "__imul__",
        [](V v, double x) {
            LpExp e(v);
            e *= x;
            return e;
        },
        op, operand());
    cls.def("__itruediv__", [](V v, double x) { return var_divided(v, x, msg::kExpInPlaceDivisionByZero); }, op,
            operand());
    cls.def("__neg__", [](V v) { return term(v, -1.0, 0.0); }, op);
}

// ---------------------------------------------------------------- LpExp

void bind_lp_exp(py::module_& m) {
    // The shared_ptr holder is what allows the in-place operators below to take self as a pointer
    // and hand the same object back.
    py::class_<LpExp, ExpPtr> cls(m, "LpExp",
                                  "A linear expression: a coefficient per variable column (coefficients) plus a "
                                  "constant offset, built from LpVar objects with + - * /; compared with <=, >= or "
                                  "== it makes an LpCst, and LpModel.minimize or maximize takes it as the "
                                  "objective.");
    cls.def(py::init<>());
    auto text = [](const LpExp& e, const std::deque<LpVarPtr>& vars, bool sort) {
        refuse_none_elements(vars, "an LpVar");
        return LpExp::to_string(e, vars, sort);
    };
    cls.def("__str__", text, operand(), py::arg());
    cls.def("__repr__", text, operand(), py::arg());
    cls.def("prune_zeros", &LpExp::prune_zeros, py::arg("eps"));
    // Returns a reference into the expression and not a copy, and reference_internal keeps the
    // expression alive for as long as Python holds the map.
    cls.def_property_readonly(
        "coefficients", [](LpExp& e) -> HashMapSizeTDouble& { return e.coefficients; },
        py::return_value_policy::reference_internal);
    property(cls, "offset", &LpExp::offset);

    using E = const LpExp&;
    using V = const LpVarPtr&;
    const auto op = py::is_operator();
    // In place: the receiving expression's own shared object is changed and
    // returned, so the result is the receiving Python object itself.
    auto in_place_add = [&](const char* name) {
        cls.def(
            name,
            [](ExpPtr self, E f) {
                *self += f;
                // Given back the pointer it came from, pybind11 finds the existing Python object.
                // Returning a copy would make e += f bind e to a new object, and other names for
                // the old one would miss the change.
                return self;
            },
            op, operand());
        cls.def(
            name,
            [](ExpPtr self, V v) {
                // The variable is recorded by column number with coefficient 1; the expression
                // keeps no pointer to the LpVar.
                self->add_term(v->column(), 1.0);
                return self;
            },
            op, operand());
        cls.def(
            name,
            [](ExpPtr self, double x) {
                self->offset += x;
                return self;
            },
            op, operand());
    };
    auto compare_family = [&](const char* name, LpConstraintType sense) {
        auto build = [sense](LpExp e, double x) { return LpCst(std::move(e), sense, std::string(), x); };
        cls.def(
            name,
            [build](E e, E f) {
                // The subtraction works on a copy, so a comparison leaves both operands as they
                // were. For (2x + 3) <= (y + 1) the copy becomes 2x - y + 2, compared with 0.
                LpExp d = e;
                d -= f;
                return build(std::move(d), 0.0);
            },
            op, operand());
        cls.def(
            name,
            [build](E e, V v) {
                LpExp d = e;
                d.add_term(v->column(), -1.0);
                return build(std::move(d), 0.0);
            },
            op, operand());
        // The offset is not moved across: 2x + 3 <= 10 keeps 2x + 3 on the left, offset included,
        // and 10 as val.
        cls.def(name, [build](E e, double x) { return build(LpExp(e), x); }, op, operand());
    };
    // As with LpVar, callers pass the mirrored sense, because the number is the left operand.
    auto reflected_compare = [&](const char* name, LpConstraintType sense) {
        cls.def(name, [sense](E e, double x) { return LpCst(LpExp(e), sense, std::string(), x); }, op, operand());
    };
    // Scales a copy, so multiplying, dividing or negating an expression does not alter the
    // operand.
    auto scaled = [](E e, double x) {
        LpExp r = e;
        r *= x;
        return r;
    };

    in_place_add("__add__");
    cls.def(
        "__radd__",
        [](E e, double x) {
            // The copy matters to Python's sum(), which starts from 0 and so reaches this method
            // with its first expression: the running total is this copy, and the first expression
            // of the list keeps its value.
            LpExp r = e;
            r.offset += x;
            return r;
        },
        op, operand());
    cls.def(
        "__sub__",
        [](E e, E f) {
            // Subtraction copies first, in all three overloads: (2x + 3) - (x + 1) gives x + 2 and
            // leaves 2x + 3 usable as it was.
            LpExp r = e;
            r -= f;
            return r;
        },
        op, operand());
    cls.def(
        "__sub__",
        [](E e, V v) {
            LpExp r = e;
            r.add_term(v->column(), -1.0);
            return r;
        },
        op, operand());
    cls.def(
        "__sub__",
        [](E e, double x) {
            LpExp r = e;
            r.offset -= x;
            return r;
        },
        op, operand());
    cls.def(
        "__rsub__",
        [](E e, double x) {
            // The operand is const and the negation gives a separate expression, to which the
            // number on the left is added: 10 - 2x gives -2x with offset 10.
            LpExp r = LpExp::negated(e);
            r.offset += x;
            return r;
        },
        op, operand());
    cls.def("__mul__", scaled, op, operand());
    cls.def("__rmul__", scaled, op, operand());
    compare_family("__le__", LpConstraintType::LEQ);
    reflected_compare("__rle__", LpConstraintType::GEQ);
    compare_family("__ge__", LpConstraintType::GEQ);
    reflected_compare("__rge__", LpConstraintType::LEQ);
    compare_family("__eq__", LpConstraintType::EQ);
    reflected_compare("__req__", LpConstraintType::EQ);
    cls.def(
        "__truediv__",
        [scaled](E e, double x) {
            // Checked before the reciprocal is taken; in floating point 1.0 / 0.0 raises nothing
            // and would spread infinities or NaN through the coefficients. Python sees a
            // ValueError.
            if (x == 0.0) throw std::invalid_argument(msg::kExpDivisionByZero);
            return scaled(e, 1.0 / x);
        },
        op, operand());
    in_place_add("__iadd__");
    // These overloads change the receiving expression itself, where __sub__ works on a copy.
    cls.def(
        "__isub__",
        [](ExpPtr self, E f) {
            *self -= f;
            return self;
        },
        op, operand());
    cls.def(
        "__isub__",
        [](ExpPtr self, V v) {
            self->add_term(v->column(), -1.0);
            return self;
        },
        op, operand());
    cls.def(
        "__isub__",
        [](ExpPtr self, double x) {
            self->offset -= x;
            return self;
        },
        op, operand());
    cls.def(
        "__imul__",
        [](ExpPtr self, double x) {
            *self *= x;
            return self;
        },
        op, operand());
    cls.def(
        "__itruediv__",
        [](ExpPtr self, double x) {
            // The test comes before the expression is touched, so a refused division leaves it
            // unchanged.
            if (x == 0.0) throw std::invalid_argument(msg::kExpInPlaceDivisionByZero);
            *self *= 1.0 / x;
            return self;
        },
        op, operand());
    cls.def("__neg__", [scaled](E e) { return scaled(e, -1.0); }, op);
}

// ---------------------------------------------------------------- LpCst

void bind_lp_cst(py::module_& m) {
    py::class_<LpCst, CstPtr> cls(m, "LpCst",
                                  "A linear constraint expr sense val (sense an LpConstraintType: <=, >= or ==), "
                                  "made by comparing an LpVar or LpExp with a number or another expression and "
                                  "added to a model with LpModel.add_cst; idx is its row once added.");
    // The sense, right-hand side and index have no setters, so from Python they stay as the
    // comparison or the model set them.
    cls.def_property_readonly("sense", [](const LpCst& c) { return c.sense; });
    cls.def_property_readonly("val", [](const LpCst& c) { return c.val; });
    cls.def_property_readonly("val_total", &LpCst::val_total);
    // Gives the constraint's own expression, not a copy, and keeps the constraint alive while
    // Python holds it. Once the constraint is handed to add_cst, its coefficients are seen to be
    // empty through this reference too.
    cls.def_property_readonly(
        "expr", [](LpCst& c) -> LpExp& { return c.expr; }, py::return_value_policy::reference_internal);
    cls.def_property_readonly("idx", [](const LpCst& c) { return c.idx; });
    auto text = [](const LpCst& c, const std::deque<LpVarPtr>& vars) {
        refuse_none_elements(vars, "an LpVar");
        return LpCst::to_string(c, vars);
    };
    cls.def("__str__", text, operand());
    cls.def("__repr__", text, operand());
}

// ---------------------------------------------------------------- LpModel

void bind_lp_model(py::module_& m) {
    py::class_<LpModel> cls(m, "LpModel",
                            "A linear or mixed-integer program solved by HiGHS: add variables (add_var, add_int, "
                            "add_bin) and constraints (add_cst), set the objective (minimize, maximize), then "
                            "solve() returns an LpResult. writeLP writes the model as CPLEX-LP text.");
    cls.def(py::init([](std::string name) { return LpModel(std::move(name)); }), py::arg("name") = "");
    cls.def("add_var", &LpModel::add_var, py::arg("name"), py::arg("lb") = -1e20, py::arg("ub") = 1e20);
    cls.def("add_int", &LpModel::add_int, py::arg("name"), py::arg("lb") = -1e20, py::arg("ub") = 1e20);
    cls.def("add_bin", &LpModel::add_bin, py::arg("name"));
    cls.def_property(
        "name", [](const LpModel& self) { return self.name(); },
        [](LpModel& self, std::string name) { self.set_name(std::move(name)); });
    // The lambda returns by value, so Python gets a copy of the container: adding to it does not
    // add a variable to the model.
    cls.def_property_readonly("vars", [](const LpModel& self) { return self.vars(); });
    cls.def("set_var_bounds", &LpModel::set_var_bounds, object_arg("var"), py::arg("lb"), py::arg("ub"));
    cls.def(
        "add_cst",
        [](LpModel& self, LpCst& c, const std::string& name) {
            // The model takes the terms and the name over; c keeps its offset,
            // right-hand side, type and index.
            const LpCst& stored = self.add_cst(std::move(c), name);
            // A moved-from object may hold anything valid, so the map and the name are cleared
            // explicitly to give c a definite state. As a result c cannot be reused as the same
            // constraint: adding it a second time would add one with no variable terms. Make the
            // comparison again instead.
            c.expr.coefficients.clear();
            c.name.clear();
            // Python receives a separate copy of the stored constraint, so it does not depend on
            // the model's storage. Since c keeps its old index, the row must be read from the
            // object returned here.
            return std::make_shared<LpCst>(stored);
        },
        object_arg("c"), py::arg("name") = "");
    cls.def_property(
        "constraints", [](const LpModel& self) { return self.constraints(); },
        [](LpModel& self, const std::deque<CstPtr>& list) {
            // Has to come before the loop below, which dereferences every pointer.
            refuse_none_elements(list, "an LpCst");
            // The model is given copies, so later changes to the objects in the Python list do not
            // reach it. All copies are made before the single call that passes them on.
            std::deque<LpCst> copies;
            for (const auto& c : list) copies.push_back(*c);
            self.set_constraints(copies);
        });
    // Static, so it is called without a model, as LpModel.col(x).
    cls.def_static("col", &LpModel::col, object_arg("var"));
    cls.def("objective", &LpModel::objective, object_arg("expr"));
    // Objectives come in two overloads, tried in this order: an LpExp, or a bare LpVar that is
    // wrapped as an expression with coefficient 1. The keyword differs between them, expr for the
    // first and var for the second.
    cls.def("minimize", &LpModel::minimize, object_arg("expr"));
    cls.def(
        "minimize", [](LpModel& self, const LpVarPtr& var) { self.minimize(LpExp(var)); }, object_arg("var"));
    cls.def("maximize", &LpModel::maximize, object_arg("expr"));
    cls.def(
        "maximize", [](LpModel& self, const LpVarPtr& var) { self.maximize(LpExp(var)); }, object_arg("var"));
    // The default solver is converted to a Python object when this line runs, so MIPSolvers must
    // already be registered.
    cls.def("solve", &LpModel::solve, py::arg("solver") = MIPSolvers::HIGHS, py::arg("verbose") = false);
    cls.def("print", &LpModel::print);
    cls.def("writeLP", &LpModel::writeLP, py::arg("filename"));
    cls.def("__str__", &LpModel::to_string);
    // repr gives just the model's name, while str gives the text made by LpModel::to_string.
    cls.def("__repr__", [](const LpModel& self) { return self.name(); });
    cls.def("copy", &LpModel::copy);
}

}  // namespace

// pybind11 looks up argument and return types when a method is called, so LpResult can have
// methods that take an LpVar or LpCst although those classes are registered after it. Default
// values are different: they are converted during registration, which is why MIPSolvers has to be
// known before this function runs.
void bind_lp(py::module_& m) {
    bind_lp_result(m);
    bind_lp_enums(m);
    bind_lp_var(m);
    bind_lp_exp(m);
    bind_lp_cst(m);
    bind_lp_model(m);
}

}  // namespace mivo::bindings
