#include "engine/optimization/expr.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace mivo {

namespace {

constexpr int kNeg = 0;
constexpr int kAdd = 0;
constexpr int kSub = 1;
constexpr int kMul = 2;
constexpr int kDiv = 3;
constexpr int kPow = 4;

double apply(int op, double l, double r) {
    switch (op) {
        case kAdd:
            return l + r;
        case kSub:
            return l - r;
        case kMul:
            return l * r;
        case kDiv:
            return l / r;
        default:
            return std::pow(l, r);
    }
}

const char* symbol(int op) {
    switch (op) {
        case kAdd:
            return "+";
        case kSub:
            return "-";
        case kMul:
            return "*";
        case kDiv:
            return "/";
        default:
            return "**";
    }
}

// The simplified operand is a constant node (its class, not its value).
const Const* as_constant(const ExprPtr& e) { return dynamic_cast<const Const*>(e.get()); }

bool is_const_value(const Const* c, double v) { return c != nullptr && c->value == v; }

ExprPtr neg(ExprPtr e) { return std::make_shared<UnOp>(kNeg, std::move(e)); }

ExprPtr func(const char* name, double (*fn)(double), ExprPtr arg) {
    return std::make_shared<Func>(name, fn, std::move(arg));
}

double std_sin(double v) { return std::sin(v); }
double std_cos(double v) { return std::cos(v); }
double std_tan(double v) { return std::tan(v); }
double std_exp(double v) { return std::exp(v); }
double std_log(double v) { return std::log(v); }
double std_sqrt(double v) { return std::sqrt(v); }
double std_asin(double v) { return std::asin(v); }
double std_acos(double v) { return std::acos(v); }
double std_atan(double v) { return std::atan(v); }
double std_sinh(double v) { return std::sinh(v); }
double std_cosh(double v) { return std::cosh(v); }
double sec(double v) { return 1.0 / std::cos(v); }
double sqrt_one_minus_square(double v) { return std::sqrt(1.0 - v * v); }

}  // namespace

// ---------------------------------------------------------------- Expr

Expr::Expr(std::size_t depth) : uid(reinterpret_cast<std::uintptr_t>(this)), depth_(depth) {
    if (depth > kMaxExprDepth) throw std::length_error(kExprTooDeep);
}

std::size_t Expr::operand_depth(const ExprPtr& operand) {
    if (!operand) throw std::invalid_argument(kEmptyOperand);
    return operand->depth_;
}

// ---------------------------------------------------------------- Const

double Const::eval(const NameValues&) const { return value; }

double Const::eval_uid(const UidValues&) const { return value; }

ExprPtr Const::diff(const std::string&, int) const { return make_const(0.0); }

ExprPtr Const::simplify() const { return std::make_shared<Const>(*this); }

std::string Const::to_string() const {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// ---------------------------------------------------------------- Var

double Var::eval(const NameValues& names) const {
    const auto it = names.find(name);
    if (it == names.end()) throw std::runtime_error("No value for variable '" + name + "'.");
    return it->second;
}

double Var::eval_uid(const UidValues& uids) const {
    const auto it = uids.find(uid);
    if (it == uids.end()) throw std::runtime_error("No value for uid '" + std::to_string(uid) + "'.");
    return it->second;
}

ExprPtr Var::diff(const std::string& by, int order) const {
    if (order >= 2) return make_const(0.0);
    return make_const(by == name ? 1.0 : 0.0);
}

ExprPtr Var::simplify() const { return std::make_shared<Var>(*this); }

std::string Var::to_string() const { return name; }

// ---------------------------------------------------------------- UnOp

double UnOp::eval(const NameValues& names) const { return -arg->eval(names); }

double UnOp::eval_uid(const UidValues& uids) const { return -arg->eval_uid(uids); }

ExprPtr UnOp::diff(const std::string& name, int order) const {
    return std::make_shared<UnOp>(op, arg->diff(name, order));
}

ExprPtr UnOp::simplify() const {
    ExprPtr s = arg->simplify();
    if (const Const* c = as_constant(s)) return make_const(-c->value);
    return std::make_shared<UnOp>(op, std::move(s));
}

std::string UnOp::to_string() const { return "-(" + arg->to_string() + ")"; }

// ---------------------------------------------------------------- BinOp

// The right operand is evaluated first, so a missing value names a variable of it.
double BinOp::eval(const NameValues& names) const {
    const double r = rhs->eval(names);
    const double l = lhs->eval(names);
    return apply(op, l, r);
}

double BinOp::eval_uid(const UidValues& uids) const {
    const double r = rhs->eval_uid(uids);
    const double l = lhs->eval_uid(uids);
    return apply(op, l, r);
}

ExprPtr BinOp::diff(const std::string& name, int order) const {
    if (order < 1) throw std::invalid_argument(kBinOpOrderError);
    ExprPtr da = lhs->diff(name, 1);
    ExprPtr db = rhs->diff(name, 1);
    ExprPtr r;
    switch (op) {
        case kAdd:
            r = make_binop(kAdd, std::move(da), std::move(db));
            break;
        case kSub:
            r = make_binop(kSub, std::move(da), std::move(db));
            break;
        case kMul:
            r = make_binop(kAdd, make_binop(kMul, da, rhs), make_binop(kMul, lhs, db));
            break;
        case kDiv:
            r = make_binop(kDiv, make_binop(kSub, make_binop(kMul, da, rhs), make_binop(kMul, lhs, db)),
                           make_binop(kPow, rhs, make_const(2)));
            break;
        default:
            if (const Const* c = as_constant(rhs)) {
                r = make_binop(kMul,
                               make_binop(kMul, make_const(c->value), make_binop(kPow, lhs, make_const(c->value - 1))),
                               std::move(da));
            } else {
                // a ** b = exp(b * log(a)) for any other exponent
                const ExprPtr e = func("exp", std_exp, make_binop(kMul, rhs, func("log", std_log, lhs)));
                r = e->diff(name, 1);
            }
            break;
    }
    if (order == 1) return r;
    return r->diff(name, order - 1);
}

ExprPtr BinOp::simplify() const {
    ExprPtr a = lhs->simplify();
    ExprPtr b = rhs->simplify();
    const Const* ca = as_constant(a);
    const Const* cb = as_constant(b);
    if (ca != nullptr && cb != nullptr) return make_const(apply(op, ca->value, cb->value));
    switch (op) {
        case kMul:
            if (is_const_value(cb, 0.0)) return make_const(0.0);
            if (is_const_value(cb, 1.0)) return a;
            if (is_const_value(ca, 0.0)) return make_const(0.0);
            if (is_const_value(ca, 1.0)) return b;
            break;
        case kPow:
            if (is_const_value(cb, 1.0)) return a;
            if (is_const_value(cb, 0.0)) return make_const(1.0);
            break;
        case kAdd:
            if (is_const_value(cb, 0.0)) return a;
            if (is_const_value(ca, 0.0)) return b;
            break;
        default:
            break;
    }
    return make_binop(op, std::move(a), std::move(b));
}

std::string BinOp::to_string() const {
    std::string text = "(";
    text += lhs->to_string();
    text += ") ";
    text += symbol(op);
    text += " (";
    text += rhs->to_string();
    text += ")";
    return text;
}

// ---------------------------------------------------------------- Func

Func::Func(std::string name, std::function<double(double)> fn, ExprPtr arg)
    : Expr(1 + operand_depth(arg)),
      name(std::move(name)),
      fn(std::move(fn)),
      arg(std::move(arg)),
      kind_(kind_of(this->name)) {}

Func::Func(Kind kind, std::string name, std::function<double(double)> fn, ExprPtr arg)
    : Expr(1 + operand_depth(arg)),
      name(std::move(name)),
      fn(std::move(fn)),
      arg(std::move(arg)),
      kind_(kind) {}

Func::Kind Func::kind_of(const std::string& name) {
    static const std::unordered_map<std::string, Kind> kinds = {
        {"sin", Kind::Sin},   {"cos", Kind::Cos},   {"tan", Kind::Tan},   {"sec", Kind::Sec},
        {"exp", Kind::Exp},   {"log", Kind::Log},   {"sqrt", Kind::Sqrt}, {"asin", Kind::Asin},
        {"acos", Kind::Acos}, {"atan", Kind::Atan}, {"sinh", Kind::Sinh}, {"cosh", Kind::Cosh},
    };
    const auto it = kinds.find(name);
    return it == kinds.end() ? Kind::Other : it->second;
}

double Func::eval(const NameValues& names) const { return fn(arg->eval(names)); }

double Func::eval_uid(const UidValues& uids) const { return fn(arg->eval_uid(uids)); }

ExprPtr Func::first_derivative(const ExprPtr& du) const {
    const ExprPtr& u = arg;
    // sqrt(1 - u*u), printed as sqrt(u): the denominator of the asin and acos rules
    const auto one_minus_square = [&u] {
        return ExprPtr(new Func(Kind::SqrtOneMinusSquare, "sqrt", sqrt_one_minus_square, u));
    };
    switch (kind_) {
        case Kind::Sin:
            return make_binop(kMul, func("cos", std_cos, u), du);
        case Kind::Cos:
            return make_binop(kMul, neg(func("sin", std_sin, u)), du);
        case Kind::Tan:
            return make_binop(kMul, make_binop(kPow, func("sec", sec, u), make_const(2)), du);
        case Kind::Sec:  // sec(u) tan(u) du
            return make_binop(kMul, make_binop(kMul, std::make_shared<Func>(*this), func("tan", std_tan, u)), du);
        case Kind::Exp:
            return make_binop(kMul, std::make_shared<Func>(*this), du);
        case Kind::Log:
            return make_binop(kDiv, du, u);
        case Kind::Sqrt:
            return make_binop(kDiv, du, make_binop(kMul, make_const(2), std::make_shared<Func>(*this)));
        case Kind::SqrtOneMinusSquare:  // -u du / sqrt(1 - u*u)
            return make_binop(kDiv, make_binop(kMul, neg(u), du), std::make_shared<Func>(*this));
        case Kind::Asin:
            return make_binop(kDiv, du, one_minus_square());
        case Kind::Acos:
            return make_binop(kMul, make_const(-1), make_binop(kDiv, du, one_minus_square()));
        case Kind::Atan:
            return make_binop(kDiv, du, make_binop(kAdd, make_const(1), make_binop(kPow, u, make_const(2))));
        case Kind::Sinh:
            return make_binop(kMul, func("cosh", std_cosh, u), du);
        case Kind::Cosh:
            return make_binop(kMul, func("sinh", std_sinh, u), du);
        case Kind::Other:
            break;
    }
    return make_const(0.0);
}

ExprPtr Func::diff(const std::string& name, int order) const {
    if (order < 1) throw std::invalid_argument(kFuncOrderError);
    ExprPtr r = first_derivative(arg->diff(name, 1));
    if (order == 1) return r;
    return r->diff(name, order - 1);
}

ExprPtr Func::simplify() const {
    ExprPtr s = arg->simplify();
    if (const Const* c = as_constant(s)) return make_const(fn(c->value));
    return ExprPtr(new Func(kind_, name, fn, std::move(s)));
}

std::string Func::to_string() const { return name + "(" + arg->to_string() + ")"; }

// ---------------------------------------------------------------- builders

ExprPtr make_var(const std::string& name) { return std::make_shared<Var>(name); }

ExprPtr make_const(double value) { return std::make_shared<Const>(value); }

ExprPtr make_const(int value) { return std::make_shared<Const>(static_cast<double>(value)); }

ExprPtr make_binop(int op, const ExprPtr& lhs, const ExprPtr& rhs) { return std::make_shared<BinOp>(op, lhs, rhs); }

ExprPtr make_binop(int op, ExprPtr&& lhs, ExprPtr&& rhs) {
    return std::make_shared<BinOp>(op, std::move(lhs), std::move(rhs));
}

ExprPtr sin(ExprPtr arg) { return func("sin", std_sin, std::move(arg)); }
ExprPtr cos(ExprPtr arg) { return func("cos", std_cos, std::move(arg)); }
ExprPtr exp(ExprPtr arg) { return func("exp", std_exp, std::move(arg)); }
ExprPtr log(ExprPtr arg) { return func("log", std_log, std::move(arg)); }
ExprPtr tan(const ExprPtr& arg) { return func("tan", std_tan, arg); }
ExprPtr asin(const ExprPtr& arg) { return func("asin", std_asin, arg); }
ExprPtr acos(const ExprPtr& arg) { return func("acos", std_acos, arg); }
ExprPtr atan(const ExprPtr& arg) { return func("atan", std_atan, arg); }
ExprPtr sinh(const ExprPtr& arg) { return func("sinh", std_sinh, arg); }
ExprPtr cosh(const ExprPtr& arg) { return func("cosh", std_cosh, arg); }
ExprPtr sqrt(const ExprPtr& arg) { return func("sqrt", std_sqrt, arg); }

ExprPtr pow(ExprPtr base, ExprPtr exponent) { return make_binop(kPow, std::move(base), std::move(exponent)); }

ExprPtr pow(ExprPtr base, double exponent) { return make_binop(kPow, std::move(base), make_const(exponent)); }

double sym_eval(const ExprPtr& expr, const ExprBindings& bindings) {
    if (!expr) throw std::invalid_argument(kEmptyOperand);
    UidValues uids(bindings.empty() ? 1 : bindings.size());
    for (const auto& [node, value] : bindings) uids[node->uid] = value;
    return expr->eval_uid(uids);
}

ExprPtr sym_diff(const ExprPtr& expr, const ExprPtr& var, int order) {
    const auto* v = dynamic_cast<const Var*>(var.get());
    if (v == nullptr) throw std::invalid_argument(kDiffNeedsVar);
    if (!expr) throw std::invalid_argument(kEmptyOperand);
    return expr->diff(v->name, order);
}

}  // namespace mivo
