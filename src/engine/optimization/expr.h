#pragma once
// Symbolic expressions: immutable trees of constants, named variables,
// negation, five binary operations and named one-argument functions, with
// evaluation by variable name or by node identity, symbolic differentiation,
// one-pass simplification and a fully parenthesised text form.
//
// Nodes are handled as std::shared_ptr<const Expr> and never change after
// construction; subtrees are shared freely between trees. A node's uid is its
// own address, kept by copies (simplification copies constants and
// variables, so values bound by uid still reach them).
//
// No walk over a tree recurses: evaluation, differentiation, simplification,
// the text form and the release of a tree's nodes work through explicit
// stacks, so a sum of a hundred thousand terms, or a function nested as
// deep, needs only memory, not the thread's stack.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace mivo {

class Expr;
using ExprPtr = std::shared_ptr<const Expr>;
using NameValues = std::unordered_map<std::string, double>;
using UidValues = std::unordered_map<std::uint64_t, double>;

// Error texts.
inline constexpr const char* kDiffNeedsVar = "diff: second argument must be a Var expression pointer";
inline constexpr const char* kFuncOrderError = "order>=1";
inline constexpr const char* kBinOpOrderError = "order must be >= 1";
inline constexpr const char* kEmptyOperand = "expression operand is empty";

// The five node classes, for the walks that dispatch without virtual calls.
enum class ExprKind : unsigned char { Const, Var, UnOp, BinOp, Func };

class Expr {
public:
    // Identity of the node: its address at construction; copies keep it.
    const std::uint64_t uid;

    Expr& operator=(const Expr&) = delete;
    virtual ~Expr() = default;

    ExprKind kind() const { return kind_; }
    // Levels of the tree from this node down, 1 for a leaf.
    std::size_t depth() const { return depth_; }

    // Value with the variables looked up by name; std::runtime_error when one is missing.
    virtual double eval(const NameValues& names) const = 0;
    // Value with the variables looked up by uid; std::runtime_error when one is missing.
    virtual double eval_uid(const UidValues& uids) const = 0;
    // Derivative of the given order by every variable of that name (unsimplified).
    virtual ExprPtr diff(const std::string& name, int order) const = 0;
    // Constant operations folded, neutral and absorbing constants removed, in one pass.
    virtual ExprPtr simplify() const = 0;
    virtual std::string to_string() const = 0;

protected:
    Expr(ExprKind kind, std::size_t depth);
    Expr(const Expr&) = default;
    // Depth of an operand; std::invalid_argument when it is empty.
    static std::size_t operand_depth(const ExprPtr& operand);
    // Gives up a node's reference to an operand. The nodes this frees are
    // destroyed one after another by the outermost release of the thread,
    // not by nested destructor calls.
    static void release_operand(const ExprPtr& operand);

private:
    std::size_t depth_;
    ExprKind kind_;
};

class Const final : public Expr {
public:
    const double value;

    explicit Const(double value) : Expr(ExprKind::Const, 1), value(value) {}

    double eval(const NameValues& names) const override;
    double eval_uid(const UidValues& uids) const override;
    ExprPtr diff(const std::string& name, int order) const override;
    ExprPtr simplify() const override;
    std::string to_string() const override;
};

class Var final : public Expr {
public:
    const std::string name;

    explicit Var(std::string name) : Expr(ExprKind::Var, 1), name(std::move(name)) {}

    double eval(const NameValues& names) const override;
    double eval_uid(const UidValues& uids) const override;
    ExprPtr diff(const std::string& name, int order) const override;
    ExprPtr simplify() const override;
    std::string to_string() const override;
};

// Negation (code 0, the only one).
class UnOp final : public Expr {
public:
    const int op;
    const ExprPtr arg;

    UnOp(int op, ExprPtr arg) : Expr(ExprKind::UnOp, 1 + operand_depth(arg)), op(op), arg(std::move(arg)) {}
    UnOp(const UnOp&) = default;
    ~UnOp() override { release_operand(arg); }

    double eval(const NameValues& names) const override;
    double eval_uid(const UidValues& uids) const override;
    ExprPtr diff(const std::string& name, int order) const override;
    ExprPtr simplify() const override;
    std::string to_string() const override;
};

// Codes: 0 add, 1 subtract, 2 multiply, 3 divide, 4 power (lhs ** rhs).
class BinOp final : public Expr {
public:
    const int op;
    const ExprPtr lhs;
    const ExprPtr rhs;

    BinOp(int op, ExprPtr lhs, ExprPtr rhs)
        : Expr(ExprKind::BinOp, 1 + std::max(operand_depth(lhs), operand_depth(rhs))),
          op(op),
          lhs(std::move(lhs)),
          rhs(std::move(rhs)) {}
    BinOp(const BinOp&) = default;
    ~BinOp() override {
        release_operand(lhs);
        release_operand(rhs);
    }

    double eval(const NameValues& names) const override;
    double eval_uid(const UidValues& uids) const override;
    ExprPtr diff(const std::string& name, int order) const override;
    ExprPtr simplify() const override;
    std::string to_string() const override;
};

// A named function of one argument: `fn` is what evaluation applies, `name`
// what the text shows. Differentiation follows a kind tag, which the public
// constructor takes from the name; the derivative node of asin and acos
// (shown as "sqrt", evaluating sqrt(1 - v*v)) gets a kind of its own, so that
// it differentiates by what it evaluates.
class Func final : public Expr {
public:
    const std::string name;
    const std::function<double(double)> fn;
    const ExprPtr arg;

    Func(std::string name, std::function<double(double)> fn, ExprPtr arg);
    Func(const Func&) = default;
    ~Func() override { release_operand(arg); }

    double eval(const NameValues& names) const override;
    double eval_uid(const UidValues& uids) const override;
    ExprPtr diff(const std::string& name, int order) const override;
    ExprPtr simplify() const override;
    std::string to_string() const override;

private:
    friend class ExprWalk;

    enum class Kind : unsigned char {
        Other,
        Sin,
        Cos,
        Tan,
        Sec,
        Exp,
        Log,
        Sqrt,
        Asin,
        Acos,
        Atan,
        Sinh,
        Cosh,
        SqrtOneMinusSquare,
    };

    Func(Kind kind, std::string name, std::function<double(double)> fn, ExprPtr arg);
    static Kind kind_of(const std::string& name);

    ExprPtr first_derivative(const ExprPtr& du) const;

    Kind kind_;
};

// Bindings of sym_eval: expression nodes to values, one entry per uid.
struct ExprPtrHash {
    std::size_t operator()(const ExprPtr& e) const noexcept { return static_cast<std::size_t>(e->uid); }
};
struct ExprPtrEq {
    bool operator()(const ExprPtr& a, const ExprPtr& b) const noexcept { return a->uid == b->uid; }
};
using ExprBindings = std::unordered_map<ExprPtr, double, ExprPtrHash, ExprPtrEq>;

// ---------------------------------------------------------------- builders
ExprPtr make_var(const std::string& name);
ExprPtr make_const(double value);
ExprPtr make_const(int value);
ExprPtr make_binop(int op, const ExprPtr& lhs, const ExprPtr& rhs);
ExprPtr make_binop(int op, ExprPtr&& lhs, ExprPtr&& rhs);

// Function nodes named after their builder, evaluating the C math function
// of that name; nothing is checked or folded.
ExprPtr sin(ExprPtr arg);
ExprPtr cos(ExprPtr arg);
ExprPtr exp(ExprPtr arg);
ExprPtr log(ExprPtr arg);
ExprPtr tan(const ExprPtr& arg);
ExprPtr asin(const ExprPtr& arg);
ExprPtr acos(const ExprPtr& arg);
ExprPtr atan(const ExprPtr& arg);
ExprPtr sinh(const ExprPtr& arg);
ExprPtr cosh(const ExprPtr& arg);
ExprPtr sqrt(const ExprPtr& arg);

// base ** exponent
ExprPtr pow(ExprPtr base, ExprPtr exponent);
ExprPtr pow(ExprPtr base, double exponent);

// Value of `expr` with the variables looked up by the uids of the bound nodes.
double sym_eval(const ExprPtr& expr, const ExprBindings& bindings);
// Derivative of `expr` by the name of the variable node `var`;
// std::invalid_argument when `var` is empty or not a variable.
ExprPtr sym_diff(const ExprPtr& expr, const ExprPtr& var, int order);

}  // namespace mivo
