#pragma once
// One cell of the tables that the formulation blocks fill: a number, a
// variable, a shared expression or a shared constraint. Copying an atom
// shares the pointee. LpMat is a column-major table of atoms.

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "engine/optimization/lp_cst.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_var.h"

namespace mivo {

struct LpResult;

class LpAtom {
public:
    using Value = std::variant<double, LpVarPtr, std::shared_ptr<LpExp>, std::shared_ptr<LpCst>>;

    LpAtom() : value_(0.0) {}
    LpAtom(double x) : value_(x) {}
    LpAtom(LpVarPtr v) : value_(std::move(v)) {}
    LpAtom(std::shared_ptr<LpExp> e) : value_(std::move(e)) {}
    LpAtom(std::shared_ptr<LpCst> c) : value_(std::move(c)) {}
    // A new shared copy of e.
    LpAtom(const LpExp& e) : value_(std::make_shared<LpExp>(e)) {}

    const Value& value() const { return value_; }
    size_t index() const { return value_.index(); }
    bool isNumber() const { return value_.index() == 0; }
    bool isVar() const { return value_.index() == 1; }
    bool isExp() const { return value_.index() == 2; }
    bool isCst() const { return value_.index() == 3; }

    // The held variable; std::logic_error for any other kind.
    const LpVarPtr& asVar() const;
    // A new expression equal to the atom (a constraint: std::logic_error).
    LpExp toExp() const;
    // Makes the atom hold an expression (a number becomes its offset, a
    // variable its term) and returns it; a held expression is returned as
    // it is, also when other atoms share it.
    LpExp& ensureMutableExp();
    // ensureMutableExp() += e.
    void add_exp(const LpExp& e);
    // The atom becomes a new shared copy of e.
    void assign_exp(const LpExp& e);

    // target += coefficient * atom.
    static void addAtomToExp(LpExp& target, const LpAtom& atom, double coefficient);

    // Primal and dual value of the atom in a solved model's result.
    double eval(const LpResult& r) const;
    double evalDual(const LpResult& r) const;

private:
    Value value_;
};

LpExp operator+(const LpAtom& a, const LpAtom& b);
LpExp operator-(const LpAtom& a, const LpAtom& b);
LpExp operator-(double x, const LpAtom& a);
LpExp operator*(const LpAtom& a, double x);
LpCst operator<=(const LpAtom& a, const LpAtom& b);
LpCst operator==(const LpAtom& a, const LpExp& e);

class LpMat {
public:
    LpMat() = default;
    LpMat(uint64_t rows, uint64_t cols);

    uint64_t rows() const { return rows_; }
    uint64_t cols() const { return cols_; }
    // Cell (i, j); std::out_of_range outside the matrix.
    LpAtom& at(uint64_t i, uint64_t j);
    const LpAtom& at(uint64_t i, uint64_t j) const;
    // The sum of the cells of row i, in column order.
    LpExp rowSum(uint64_t i) const;
    // All cells, column-major.
    const std::vector<LpAtom>& cells() const { return cells_; }

private:
    uint64_t rows_ = 0;
    uint64_t cols_ = 0;
    std::vector<LpAtom> cells_;
};

// One expression per column from the atoms of row i.
std::vector<LpExp> atoms_to_exps(const LpMat& matrix, uint64_t i);

}  // namespace mivo
