/*
 * Builds, evaluates, differentiates, simplifies and prints symbolic expression trees whose nodes
 * hold their operands through shared pointers. Constants and variables answer for themselves,
 * while unary, binary and function nodes pass these requests to ExprWalk, which runs on an
 * explicit stack so that a very deep tree does not exhaust the call stack. Destruction is kept
 * flat in the same way, through a queue per thread. A derivative is a new tree that can share
 * operands with its source and is left unsimplified. Values are bound by name or by uid, but
 * differentiation goes by name.
 */
#include "engine/optimization/expr.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace mivo {

namespace {

// Unary and binary operations have separate codes, so kNeg and kAdd may both be 0. The binary
// codes also index the separator table in ExprWalk::text, so renumbering them means reordering
// that table.
constexpr int kNeg = 0;
constexpr int kAdd = 0;
constexpr int kSub = 1;
constexpr int kMul = 2;
constexpr int kDiv = 3;
constexpr int kPow = 4;

// Any code outside kAdd to kDiv is taken as a power. binop_derivative and text fall back the same
// way, so the three must change together.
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
// Serves the derivatives of asin and acos: 0.6 gives sqrt(1 - 0.36) = 0.8, and an argument beyond
// 1 in size gives NaN.
double sqrt_one_minus_square(double v) { return std::sqrt(1.0 - v * v); }

}  // namespace

// ---------------------------------------------------------------- Expr

Expr::Expr(ExprKind kind, std::size_t depth)
    : uid(reinterpret_cast<std::uintptr_t>(this)), depth_(depth), kind_(kind) {}

// The Func constructors call this in their base initialiser, before the operand is moved into its
// member, so an empty operand is refused before the node exists. The depth of the new node is one
// more than this value.
std::size_t Expr::operand_depth(const ExprPtr& operand) {
    if (!operand) throw std::invalid_argument(kEmptyOperand);
    return operand->depth_;
}

namespace {
// The operands waiting to be released by the outermost release of this thread.
thread_local std::vector<ExprPtr>* pending_release = nullptr;
}  // namespace

// Called by destructors only: a node's members are no longer const once its
// destructor has started, so the reference may be moved out.
void Expr::release_operand(const ExprPtr& operand) {
    ExprPtr& held = const_cast<ExprPtr&>(operand);
    if (!held) return;
    // A release further out on this thread is already draining its queue, so the operand is handed
    // to it instead of being freed here. This keeps the destructors from nesting: in a chain of
    // 100000 negations each freed node just queues its one operand.
    if (pending_release != nullptr) {
        pending_release->push_back(std::move(held));
        return;
    }
    std::vector<ExprPtr> pending;
    pending_release = &pending;
    pending.push_back(std::move(held));
    while (!pending.empty()) {
        // The pointer leaves the vector before it is reset, because freeing the node can push to
        // pending and move its storage. A node that has other owners only loses one reference.
        ExprPtr last = std::move(pending.back());
        pending.pop_back();
        last.reset();  // a node freed here queues its own operands
    }
    // Cleared before pending goes out of scope, or the next release would push into a dead vector.
    pending_release = nullptr;
}

// ---------------------------------------------------------------- the walks

// Every walk visits the tree through an explicit stack, in the order the
// recursive definitions give: an operation after its operands, a binary
// node's right operand before its left one when evaluating, its left one
// first otherwise.
class ExprWalk {
public:
    template <typename Lookup>
    static double evaluate(const Expr& root, const Lookup& lookup);
    static std::string text(const Expr& root);
    static ExprPtr simplified(const Expr& root);
    static ExprPtr derivative(const Expr& root, const std::string& name, int order);

private:
    // stage counts the operands already started, so a frame seen again knows what remains to be
    // done. node is a plain pointer, so the walked tree must stay alive until the walk ends.
    struct Frame {
        const Expr* node;
        int stage;
    };
    static ExprPtr simplified_unop(const UnOp& n, ExprPtr s);
    static ExprPtr simplified_func(const Func& n, ExprPtr s);
    static ExprPtr simplified_binop(const BinOp& n, ExprPtr a, ExprPtr b);
    static ExprPtr binop_derivative(const BinOp& n, ExprPtr da, ExprPtr db);
};

// Evaluates on two stacks: each finished node leaves exactly one number on values, an operation
// replacing those of its operands by its own. lookup supplies the number of a variable and may
// throw, which ends the walk. Since right operands go first, a sum of two unbound variables
// reports the right one.
template <typename Lookup>
double ExprWalk::evaluate(const Expr& root, const Lookup& lookup) {
    std::vector<Frame> frames;
    std::vector<double> values;
    frames.push_back({&root, 0});
    while (!frames.empty()) {
        // A copy, because the push_back calls below can move the storage of the stack; the new
        // stage is therefore written through frames.back() before the push.
        const Frame f = frames.back();
        switch (f.node->kind()) {
            case ExprKind::Const:
                values.push_back(static_cast<const Const*>(f.node)->value);
                frames.pop_back();
                break;
            case ExprKind::Var:
                values.push_back(lookup(*static_cast<const Var*>(f.node)));
                frames.pop_back();
                break;
            case ExprKind::UnOp: {
                const auto* n = static_cast<const UnOp*>(f.node);
                if (f.stage == 0) {
                    frames.back().stage = 1;
                    frames.push_back({n->arg.get(), 0});
                } else {
                    values.back() = -values.back();
                    frames.pop_back();
                }
                break;
            }
            case ExprKind::Func: {
                const auto* n = static_cast<const Func*>(f.node);
                if (f.stage == 0) {
                    frames.back().stage = 1;
                    frames.push_back({n->arg.get(), 0});
                } else {
                    values.back() = n->fn(values.back());
                    frames.pop_back();
                }
                break;
            }
            case ExprKind::BinOp: {
                const auto* n = static_cast<const BinOp*>(f.node);
                if (f.stage < 2) {
                    frames.back().stage = f.stage + 1;
                    frames.push_back({(f.stage == 0 ? n->rhs : n->lhs).get(), 0});
                } else {
                    // The right operand was computed first and lies below the left one. For 7 - 2
                    // the stack is 2, 7: l takes 7, the remaining top is 2, and it is overwritten
                    // with 5.
                    const double l = values.back();
                    values.pop_back();
                    values.back() = apply(n->op, l, values.back());
                    frames.pop_back();
                }
                break;
            }
        }
    }
    return values.back();
}

// Prints from a stack of pending pieces, so what must appear first is pushed last. Both operands
// of a binary node get parentheses whatever the precedence: sin(x) + 2 becomes (sin(x)) + (2).
std::string ExprWalk::text(const Expr& root) {
    static const char* const kBetween[] = {") + (", ") - (", ") * (", ") / (", ") ** ("};
    // Either a node still to print or a piece of text (node empty).
    struct Piece {
        const Expr* node;
        const char* text;
    };
    std::string out;
    std::vector<Piece> todo{{&root, nullptr}};
    while (!todo.empty()) {
        const Piece p = todo.back();
        todo.pop_back();
        if (p.node == nullptr) {
            out += p.text;
            continue;
        }
        switch (p.node->kind()) {
            case ExprKind::Const:
            case ExprKind::Var:
                out += p.node->to_string();
                break;
            case ExprKind::UnOp:
                out += "-(";
                todo.push_back({nullptr, ")"});
                todo.push_back({static_cast<const UnOp*>(p.node)->arg.get(), nullptr});
                break;
            case ExprKind::Func: {
                const auto* n = static_cast<const Func*>(p.node);
                out += n->name;
                out += "(";
                todo.push_back({nullptr, ")"});
                todo.push_back({n->arg.get(), nullptr});
                break;
            }
            case ExprKind::BinOp: {
                const auto* n = static_cast<const BinOp*>(p.node);
                out += "(";
                todo.push_back({nullptr, ")"});
                todo.push_back({n->rhs.get(), nullptr});
                todo.push_back({nullptr, n->op >= kAdd && n->op <= kPow ? kBetween[n->op] : kBetween[kPow]});
                todo.push_back({n->lhs.get(), nullptr});
                break;
            }
        }
    }
    return out;
}

ExprPtr ExprWalk::simplified_unop(const UnOp& n, ExprPtr s) {
    if (const Const* c = as_constant(s)) return make_const(-c->value);
    return std::make_shared<UnOp>(n.op, std::move(s));
}

ExprPtr ExprWalk::simplified_func(const Func& n, ExprPtr s) {
    if (const Const* c = as_constant(s)) return make_const(n.fn(c->value));
    // The kind is passed on rather than found again from the name: a SqrtOneMinusSquare node is
    // also called sqrt, and looking that name up would turn it into an ordinary square root with
    // another derivative.
    return ExprPtr(new Func(n.kind_, n.name, n.fn, std::move(s)));
}

// Expects operands that are simplified already. Two constants fold to a number; otherwise only the
// neutral and absorbing cases of products, powers and sums are rewritten, and differences and
// quotients are rebuilt as they are. ca and cb borrow from a and b, so they are read before either
// is moved.
ExprPtr ExprWalk::simplified_binop(const BinOp& n, ExprPtr a, ExprPtr b) {
    const Const* ca = as_constant(a);
    const Const* cb = as_constant(b);
    if (ca != nullptr && cb != nullptr) return make_const(apply(n.op, ca->value, cb->value));
    switch (n.op) {
        case kMul:
            if (is_const_value(cb, 0.0)) return make_const(0.0);
            if (is_const_value(cb, 1.0)) return a;
            if (is_const_value(ca, 0.0)) return make_const(0.0);
            if (is_const_value(ca, 1.0)) return b;
            break;
        case kPow:
            if (is_const_value(cb, 1.0)) return a;
            // Holds for any base, in line with std::pow, which gives 1 for a zero exponent even
            // with a NaN base.
            if (is_const_value(cb, 0.0)) return make_const(1.0);
            break;
        case kAdd:
            if (is_const_value(cb, 0.0)) return a;
            if (is_const_value(ca, 0.0)) return b;
            break;
        default:
            break;
    }
    return make_binop(n.op, std::move(a), std::move(b));
}

// Works bottom-up in one pass, so a result can feed the rule above it: in x + 2 * 0 the product
// folds to 0 and the sum then returns x. Constants are not gathered across levels, so 2 * (3 * x)
// stays as it is. The source tree is not changed; leaves are copied.
ExprPtr ExprWalk::simplified(const Expr& root) {
    std::vector<Frame> frames;
    std::vector<ExprPtr> results;
    frames.push_back({&root, 0});
    while (!frames.empty()) {
        const Frame f = frames.back();
        switch (f.node->kind()) {
            case ExprKind::Const:
                results.push_back(std::make_shared<Const>(*static_cast<const Const*>(f.node)));
                frames.pop_back();
                break;
            case ExprKind::Var:
                results.push_back(std::make_shared<Var>(*static_cast<const Var*>(f.node)));
                frames.pop_back();
                break;
            case ExprKind::UnOp: {
                const auto* n = static_cast<const UnOp*>(f.node);
                if (f.stage == 0) {
                    frames.back().stage = 1;
                    frames.push_back({n->arg.get(), 0});
                } else {
                    results.back() = simplified_unop(*n, std::move(results.back()));
                    frames.pop_back();
                }
                break;
            }
            case ExprKind::Func: {
                const auto* n = static_cast<const Func*>(f.node);
                if (f.stage == 0) {
                    frames.back().stage = 1;
                    frames.push_back({n->arg.get(), 0});
                } else {
                    results.back() = simplified_func(*n, std::move(results.back()));
                    frames.pop_back();
                }
                break;
            }
            case ExprKind::BinOp: {
                const auto* n = static_cast<const BinOp*>(f.node);
                if (f.stage < 2) {
                    frames.back().stage = f.stage + 1;
                    frames.push_back({(f.stage == 0 ? n->lhs : n->rhs).get(), 0});
                } else {
                    // The left operand went first here, unlike in evaluate, so the right result is
                    // on top and must come off first.
                    ExprPtr b = std::move(results.back());
                    results.pop_back();
                    results.back() = simplified_binop(*n, std::move(results.back()), std::move(b));
                    frames.pop_back();
                }
                break;
            }
        }
    }
    return std::move(results.back());
}

// The first derivative of a binary node from those of its operands; empty
// for a power whose exponent is no constant node, which differentiates
// exp(b * log(a)) instead.
ExprPtr ExprWalk::binop_derivative(const BinOp& n, ExprPtr da, ExprPtr db) {
    switch (n.op) {
        case kAdd:
            return make_binop(kAdd, std::move(da), std::move(db));
        case kSub:
            return make_binop(kSub, std::move(da), std::move(db));
        case kMul:
            return make_binop(kAdd, make_binop(kMul, da, n.rhs), make_binop(kMul, n.lhs, db));
        case kDiv:
            // Quotient rule, (da * b - a * db) / b ** 2. With a = 6, b = 2, da = 1 and db = 0 this
            // is 2 / 4 = 0.5.
            return make_binop(kDiv, make_binop(kSub, make_binop(kMul, da, n.rhs), make_binop(kMul, n.lhs, db)),
                              make_binop(kPow, n.rhs, make_const(2)));
        default:
            // The exponent has to be a constant node as it stands. x ** 3 by x gives (3 * x ** 2)
            // * 1, while an exponent built as the negation of 2 takes the logarithm route unless
            // the tree is simplified first.
            if (const Const* c = as_constant(n.rhs))
                return make_binop(kMul,
                                  make_binop(kMul, make_const(c->value), make_binop(kPow, n.lhs, make_const(c->value - 1))),
                                  std::move(da));
            return nullptr;
    }
}

// Each frame differentiates its node with its order; a frame whose result
// must itself be differentiated again (a higher order, or the
// exponential-logarithm form of a power) continues with that tree, which it
// keeps alive.
ExprPtr ExprWalk::derivative(const Expr& root, const std::string& name, int order) {
    // node is borrowed: from keep when the frame works on a tree built during the walk, otherwise
    // from a tree held further down the stack or from the root. Operand frames therefore need no
    // keep of their own.
    struct DiffFrame {
        const Expr* node;
        ExprPtr keep;
        int order;
        int stage;
    };
    std::vector<DiffFrame> frames;
    std::vector<ExprPtr> results;
    frames.push_back({&root, nullptr, order, 0});
    // The first derivative r of the top frame is done: it is the result, or
    // the frame goes on with r at one order less.
    const auto finish = [&](ExprPtr r) {
        DiffFrame& f = frames.back();
        if (f.order == 1) {
            results.push_back(std::move(r));
            frames.pop_back();
        } else {
            // The bare pointer is read before r is moved from, and the braces are evaluated before
            // the assignment, so f.order is still the old value there. Overwriting keep may free
            // the previous tree; r holds its own references to the parts it uses.
            const Expr* next = r.get();
            f = {next, std::move(r), f.order - 1, 0};
        }
    };
    while (!frames.empty()) {
        // f refers into the vector and is no longer valid after a push_back or pop_back, so node
        // and order are copied and stage is set before a push.
        DiffFrame& f = frames.back();
        const Expr* node = f.node;
        const int o = f.order;
        switch (node->kind()) {
            // The two leaf cases give the same answers as Const::diff and Var::diff and have to
            // stay in step with them.
            case ExprKind::Const:
                frames.pop_back();
                results.push_back(make_const(0.0));
                break;
            case ExprKind::Var: {
                const bool same = static_cast<const Var*>(node)->name == name;
                frames.pop_back();
                results.push_back(make_const(o >= 2 ? 0.0 : (same ? 1.0 : 0.0)));
                break;
            }
            case ExprKind::UnOp: {
                const auto* n = static_cast<const UnOp*>(node);
                if (f.stage == 0) {
                    f.stage = 1;
                    // Negation is linear, so the operand takes the full order at once and only the
                    // sign is put back.
                    frames.push_back({n->arg.get(), nullptr, o, 0});
                } else {
                    results.back() = std::make_shared<UnOp>(n->op, std::move(results.back()));
                    frames.pop_back();
                }
                break;
            }
            case ExprKind::Func: {
                const auto* n = static_cast<const Func*>(node);
                if (f.stage == 0) {
                    if (o < 1) throw std::invalid_argument(kFuncOrderError);
                    f.stage = 1;
                    frames.push_back({n->arg.get(), nullptr, 1, 0});
                } else {
                    ExprPtr du = std::move(results.back());
                    results.pop_back();
                    finish(n->first_derivative(du));
                }
                break;
            }
            case ExprKind::BinOp: {
                const auto* n = static_cast<const BinOp*>(node);
                if (f.stage == 0) {
                    if (o < 1) throw std::invalid_argument(kBinOpOrderError);
                    f.stage = 1;
                    // Both operands are differentiated once, whatever the order. For x * x at
                    // order 2 the first round gives 1 * x + x * 1, and finish sends that tree
                    // round again at order 1.
                    frames.push_back({n->lhs.get(), nullptr, 1, 0});
                } else if (f.stage == 1) {
                    f.stage = 2;
                    frames.push_back({n->rhs.get(), nullptr, 1, 0});
                } else if (f.stage == 2) {
                    ExprPtr db = std::move(results.back());
                    results.pop_back();
                    ExprPtr da = std::move(results.back());
                    results.pop_back();
                    ExprPtr r = binop_derivative(*n, std::move(da), std::move(db));
                    if (r) {
                        finish(std::move(r));
                    } else {
                        // a ** b = exp(b * log(a)) for any other exponent
                        ExprPtr e = func("exp", std_exp, make_binop(kMul, n->rhs, func("log", std_log, n->lhs)));
                        f.stage = 3;
                        const Expr* next = e.get();
                        // The new frame asks for order 1 only; its result returns to the waiting
                        // frame at stage 3, where finish handles the remaining orders. x ** x
                        // becomes exp(x * log(x)) * (1 * log(x) + x * (1 / x)), which is 1 at x =
                        // 1.
                        frames.push_back({next, std::move(e), 1, 0});
                    }
                } else {
                    ExprPtr r = std::move(results.back());
                    results.pop_back();
                    finish(std::move(r));
                }
                break;
            }
        }
    }
    return std::move(results.back());
}

// ---------------------------------------------------------------- Const

double Const::eval(const NameValues&) const { return value; }

double Const::eval_uid(const UidValues&) const { return value; }

ExprPtr Const::diff(const std::string&, int) const { return make_const(0.0); }

ExprPtr Const::simplify() const { return std::make_shared<Const>(*this); }

std::string Const::to_string() const {
    std::ostringstream out;
    // The classic locale keeps the decimal point a point and leaves out digit grouping, whatever
    // the global locale is. The default of six significant digits applies, so 0.1234567 prints as
    // 0.123457.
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

// ---------------------------------------------------------------- operations

namespace {
// The walk is the same for both kinds of binding; only the lambda that asks a Var for its number
// differs.
double by_name(const Expr& e, const NameValues& names) {
    return ExprWalk::evaluate(e, [&names](const Var& v) { return v.eval(names); });
}
double by_uid(const Expr& e, const UidValues& uids) {
    return ExprWalk::evaluate(e, [&uids](const Var& v) { return v.eval_uid(uids); });
}
}  // namespace

double UnOp::eval(const NameValues& names) const { return by_name(*this, names); }
double UnOp::eval_uid(const UidValues& uids) const { return by_uid(*this, uids); }
ExprPtr UnOp::diff(const std::string& name, int order) const { return ExprWalk::derivative(*this, name, order); }
ExprPtr UnOp::simplify() const { return ExprWalk::simplified(*this); }
std::string UnOp::to_string() const { return ExprWalk::text(*this); }

double BinOp::eval(const NameValues& names) const { return by_name(*this, names); }
double BinOp::eval_uid(const UidValues& uids) const { return by_uid(*this, uids); }
ExprPtr BinOp::diff(const std::string& name, int order) const { return ExprWalk::derivative(*this, name, order); }
ExprPtr BinOp::simplify() const { return ExprWalk::simplified(*this); }
std::string BinOp::to_string() const { return ExprWalk::text(*this); }

double Func::eval(const NameValues& names) const { return by_name(*this, names); }
double Func::eval_uid(const UidValues& uids) const { return by_uid(*this, uids); }
ExprPtr Func::diff(const std::string& name, int order) const { return ExprWalk::derivative(*this, name, order); }
ExprPtr Func::simplify() const { return ExprWalk::simplified(*this); }
std::string Func::to_string() const { return ExprWalk::text(*this); }

// ---------------------------------------------------------------- Func

Func::Func(std::string name, std::function<double(double)> fn, ExprPtr arg)
    : Expr(ExprKind::Func, 1 + operand_depth(arg)),
      name(std::move(name)),
      fn(std::move(fn)),
      arg(std::move(arg)),
      kind_(kind_of(this->name)) {}

// Takes the kind as given, for nodes whose name does not determine it.
Func::Func(Kind kind, std::string name, std::function<double(double)> fn, ExprPtr arg)
    : Expr(ExprKind::Func, 1 + operand_depth(arg)),
      name(std::move(name)),
      fn(std::move(fn)),
      arg(std::move(arg)),
      kind_(kind) {}

// The name alone decides which derivative rule a function gets; the fn it evaluates with plays no
// part. No name maps to SqrtOneMinusSquare, so that kind has to be given to the constructor above.
Func::Kind Func::kind_of(const std::string& name) {
    static const std::unordered_map<std::string, Kind> kinds = {
        {"sin", Kind::Sin},   {"cos", Kind::Cos},   {"tan", Kind::Tan},   {"sec", Kind::Sec},
        {"exp", Kind::Exp},   {"log", Kind::Log},   {"sqrt", Kind::Sqrt}, {"asin", Kind::Asin},
        {"acos", Kind::Acos}, {"atan", Kind::Atan}, {"sinh", Kind::Sinh}, {"cosh", Kind::Cosh},
    };
    const auto it = kinds.find(name);
    return it == kinds.end() ? Kind::Other : it->second;
}

// Applies the chain rule for one order: du is the derivative of the operand, already built by the
// walk. Where a rule needs the value of the function itself, the node is copied, since this is no
// owning pointer.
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
            // With u = 0.6 and du = 1 the result is 1 / 0.8 = 1.25.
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

// ---------------------------------------------------------------- builders

ExprPtr make_var(const std::string& name) { return std::make_shared<Var>(name); }

ExprPtr make_const(double value) { return std::make_shared<Const>(value); }

ExprPtr make_const(int value) { return std::make_shared<Const>(static_cast<double>(value)); }

// Operands passed as lvalues are shared, each gaining a reference, so a subtree may hang under
// several nodes; the overload below takes over temporaries instead.
ExprPtr make_binop(int op, const ExprPtr& lhs, const ExprPtr& rhs) { return std::make_shared<BinOp>(op, lhs, rhs); }

ExprPtr make_binop(int op, ExprPtr&& lhs, ExprPtr&& rhs) {
    return std::make_shared<BinOp>(op, std::move(lhs), std::move(rhs));
}

// An empty arg is refused by the Func constructor with std::invalid_argument, as in the other
// function builders down to sqrt.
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

// The exponent becomes a constant node, so a derivative uses the power rule and not the
// exponential-logarithm form.
ExprPtr pow(ExprPtr base, double exponent) { return make_binop(kPow, std::move(base), make_const(exponent)); }

double sym_eval(const ExprPtr& expr, const ExprBindings& bindings) {
    if (!expr) throw std::invalid_argument(kEmptyOperand);
    UidValues uids(bindings.empty() ? 1 : bindings.size());
    // Values are matched by the uid of the node, not by name; of two entries with one uid the
    // later one stands. A variable left without a value makes the evaluation throw
    // std::runtime_error.
    for (const auto& [node, value] : bindings) uids[node->uid] = value;
    return expr->eval_uid(uids);
}

ExprPtr sym_diff(const ExprPtr& expr, const ExprPtr& var, int order) {
    // dynamic_cast of a null pointer is null, so an empty var and a node that is no variable fail
    // alike, before expr is looked at. Only the name is passed on, so every Var with that name
    // counts as the variable of differentiation.
    const auto* v = dynamic_cast<const Var*>(var.get());
    if (v == nullptr) throw std::invalid_argument(kDiffNeedsVar);
    if (!expr) throw std::invalid_argument(kEmptyOperand);
    return expr->diff(v->name, order);
}

}  // namespace mivo
