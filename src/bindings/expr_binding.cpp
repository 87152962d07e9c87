// The expression classes Expr, Const and Var, their operators, and the
// module functions that build, evaluate and differentiate expressions.
// Every class is held by a shared pointer of its own engine class and the
// engine takes and returns std::shared_ptr<const Expr>: a returned node comes
// back as its most specific bound class, and as the same Python object while
// one is alive. None is never an expression: it matches no expression
// argument, operand or bindings key.

#include <memory>
#include <string>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "bindings/registration.h"
#include "engine/optimization/expr.h"

// The expression pointer conversion, refusing None (pybind11's own would turn
// it into an empty pointer when conversions are allowed).
namespace pybind11::detail {
template <>
class type_caster<std::shared_ptr<const mivo::Expr>>
    : public copyable_holder_caster<const mivo::Expr, std::shared_ptr<const mivo::Expr>> {
public:
    bool load(handle src, bool convert) {
        if (src.is_none()) return false;
        return copyable_holder_caster::load(src, convert);
    }
};
}  // namespace pybind11::detail

namespace mivo::bindings {

namespace {

constexpr int kAdd = 0;
constexpr int kSub = 1;
constexpr int kMul = 2;
constexpr int kDiv = 3;
constexpr int kPow = 4;

// self (op) other, and the reflected other (op) self with a number on the left.
template <int Op>
ExprPtr with_expr(const ExprPtr& self, const ExprPtr& other) {
    return make_binop(Op, self, other);
}
template <int Op>
ExprPtr with_number(const ExprPtr& self, double x) {
    return make_binop(Op, self, make_const(x));
}
template <int Op>
ExprPtr number_with(const ExprPtr& self, double x) {
    return make_binop(Op, make_const(x), self);
}

// eval_ptr: a dict only, each value and then its key converted (a failure is
// the cast error); a later key of the same uid overwrites the earlier value.
double eval_ptr(const ExprPtr& self, const py::dict& values) {
    ExprBindings bindings;
    bindings.reserve(values.size());
    for (const auto& [key, value] : values) {
        const double v = py::cast<double>(value);
        bindings.insert_or_assign(py::cast<ExprPtr>(key), v);
    }
    return sym_eval(self, bindings);
}

double eval_names(const Expr& self, const py::kwargs& kwargs) {
    NameValues names;
    for (const auto& [key, value] : kwargs) names[py::cast<std::string>(key)] = py::cast<double>(value);
    return self.eval(names);
}

void bind_expr_class(py::module_& m) {
    py::class_<Expr, std::shared_ptr<Expr>> cls(m, "Expr",
                                                "An immutable symbolic expression (a tree of constants, variables, "
                                                "operators and functions), built from make_var, make_const, the "
                                                "functions sin, exp, ... and the operators + - * / **; eval and "
                                                "eval_ptr evaluate it, diff differentiates it and simplify "
                                                "simplifies it. str() gives its text form.",
                                                py::module_local());
    cls.def("eval", &eval_names, "The value of the expression, the variables given by name as keywords (x=1.0).");
    cls.def("eval_ptr", &eval_ptr, "The value of the expression, the variables given as a dict from Var to float.");
    cls.def("diff", &sym_diff, py::arg("var"), py::arg("order") = 1,
            "The derivative of the expression with respect to var, of the given order (an Expr).");
    cls.def("simplify", [](const Expr& self) { return self.simplify(); }, "A simplified copy of the expression.");
    cls.def("__str__", [](const Expr& self) { return self.to_string(); });
    cls.def("__repr__", [](const Expr& self) { return "Expr(" + self.to_string() + ")"; });

    cls.def("__add__", &with_expr<kAdd>, py::is_operator());
    cls.def("__sub__", &with_expr<kSub>, py::is_operator());
    cls.def("__mul__", &with_expr<kMul>, py::is_operator());
    cls.def("__truediv__", &with_expr<kDiv>, py::is_operator());
    cls.def("__pow__", static_cast<ExprPtr (*)(ExprPtr, ExprPtr)>(&mivo::pow), py::is_operator());
    cls.def("__add__", &with_number<kAdd>, py::is_operator());
    cls.def("__sub__", &with_number<kSub>, py::is_operator());
    cls.def("__mul__", &with_number<kMul>, py::is_operator());
    cls.def("__truediv__", &with_number<kDiv>, py::is_operator());
    cls.def("__pow__", static_cast<ExprPtr (*)(ExprPtr, double)>(&mivo::pow), py::is_operator());
    cls.def("__radd__", &number_with<kAdd>, py::is_operator());
    cls.def("__rsub__", &number_with<kSub>, py::is_operator());
    cls.def("__rmul__", &number_with<kMul>, py::is_operator());
    cls.def("__rtruediv__", &number_with<kDiv>, py::is_operator());
    cls.def("__rpow__", &number_with<kPow>, py::is_operator());
    // Any other exponent: an expression, or else whatever converts to a
    // number (a failure is the cast error).
    cls.def(
        "__pow__",
        [](const ExprPtr& self, const py::object& other) {
            if (py::isinstance<Expr>(other)) return mivo::pow(self, py::cast<ExprPtr>(other));
            return mivo::pow(self, py::cast<double>(other));
        },
        py::is_operator());
}

}  // namespace

void bind_expr(py::module_& m) {
    bind_expr_class(m);

    py::class_<Const, Expr, std::shared_ptr<Const>> const_cls(m, "Const",
                                                              "A constant of an expression: Const(value), value a "
                                                              "float.",
                                                              py::module_local());
    const_cls.def(py::init<double>(), py::arg("value"));
    const_cls.def_property_readonly("value", [](const Const& self) { return self.value; });

    py::class_<Var, Expr, std::shared_ptr<Var>> var_cls(m, "Var",
                                                        "A named variable of an expression: Var(name); eval(x=...) "
                                                        "and eval_ptr give it its value.",
                                                        py::module_local());
    var_cls.def(py::init<std::string>(), py::arg("name"));
    var_cls.def_property_readonly("name", [](const Var& self) { return self.name; });

    m.def("make_var", &make_var, py::arg("name"), "A new variable of the given name (an Expr).");
    m.def("make_const", static_cast<ExprPtr (*)(double)>(&make_const), py::arg("value"), "A constant (an Expr).");
    m.def("sin", &mivo::sin, "The expression sin(x) (an Expr).");
    m.def("cos", &mivo::cos, "The expression cos(x) (an Expr).");
    m.def("tan", &mivo::tan, "The expression tan(x) (an Expr).");
    m.def("asin", &mivo::asin, "The expression asin(x) (an Expr).");
    m.def("acos", &mivo::acos, "The expression acos(x) (an Expr).");
    m.def("atan", &mivo::atan, "The expression atan(x) (an Expr).");
    m.def("sinh", &mivo::sinh, "The expression sinh(x) (an Expr).");
    m.def("cosh", &mivo::cosh, "The expression cosh(x) (an Expr).");
    m.def("exp", &mivo::exp, "The expression exp(x) (an Expr).");
    m.def("log", &mivo::log, "The expression log(x) (an Expr).");
    m.def("sqrt", &mivo::sqrt, "The expression sqrt(x) (an Expr).");
    m.def("pow", static_cast<ExprPtr (*)(ExprPtr, ExprPtr)>(&mivo::pow), "The expression a ** b (an Expr).");
    m.def("sym_eval", &sym_eval, py::arg("expr"), py::arg("bindings"),
          "The value of expr, the variables given as a dict from Var to float.");
    m.def("sym_diff", &sym_diff, py::arg("expr"), py::arg("var"), py::arg("order") = 1,
          "The derivative of expr with respect to var, of the given order (an Expr).");
}

}  // namespace mivo::bindings
