/*
 * Turns cells of mixed kinds into affine expressions, constraints and solved values. Each
 * conversion branches on the index of the held alternative, and the arithmetic and comparison
 * operators go through addAtomToExp, which folds one scaled atom into a running expression. Copied
 * atoms share their expression, so an in-place change through one shows in the others, while toExp
 * and the operators hand out independent expressions.
 */
#include "engine/optimization/lp_atom.h"

#include <stdexcept>

#include "engine/optimization/lp_messages.h"
#include "engine/optimization/lp_result.h"

namespace mivo {

namespace msg = lp_messages;

const LpVarPtr& LpAtom::asVar() const {
    if (!isVar()) throw std::logic_error(msg::kAsVar);
    return std::get<1>(value_);
}

LpExp LpAtom::toExp() const {
    switch (value_.index()) {
        case 0: {
            LpExp e;
            e.offset = std::get<0>(value_);
            return e;
        }
        case 1:
            return LpExp(std::get<1>(value_));
        case 2:
            return *std::get<2>(value_);
        default:
            throw std::logic_error(msg::kToExpConstraint);
    }
}

LpExp& LpAtom::ensureMutableExp() {
    switch (value_.index()) {
        case 0: {
            auto e = std::make_shared<LpExp>();
            e->offset = std::get<0>(value_);
            // The new expression is complete before this assignment, which destroys the number it
            // was read from.
            value_ = std::move(e);
            break;
        }
        case 1: {
            auto e = std::make_shared<LpExp>(std::get<1>(value_));
            value_ = std::move(e);
            break;
        }
        case 2:
            break;
        default:
            throw std::logic_error(msg::kEnsureMutableConstraint);
    }
    return *std::get<2>(value_);
}

void LpAtom::add_exp(const LpExp& e) { ensureMutableExp() += e; }

// Allocates instead of writing through the held pointer, so atoms that shared the old expression
// keep it. The copy is made before the old one is released, so e may be this atom's own
// expression.
void LpAtom::assign_exp(const LpExp& e) { value_ = std::make_shared<LpExp>(e); }

void LpAtom::addAtomToExp(LpExp& target, const LpAtom& atom, double coefficient) {
    switch (atom.value_.index()) {
        case 0:
            target.offset += coefficient * std::get<0>(atom.value_);
            break;
        case 1:
            target.add_term(std::get<1>(atom.value_)->column(), coefficient);
            break;
        case 2: {
            const LpExp& e = *std::get<2>(atom.value_);
            if (coefficient == 1.0) {
                target += e;
            } else {
                if (&e == &target) {  // the pass below removes terms of the map it reads
                    const LpExp copy = e;
                    // The copy has another address, so the nested call reaches the loop below.
                    // With target 2x + 3 and coefficient -1, x gets 2 - 2 = 0 and is removed, and
                    // the offset becomes 0.
                    addAtomToExp(target, LpAtom(copy), coefficient);
                    break;
                }
                for (const auto& [column, c] : e.coefficients) target.add_term(column, coefficient * c);
                target.offset += coefficient * e.offset;
            }
            break;
        }
        default:
            throw std::logic_error(msg::kAddAtomConstraint);
    }
}

double LpAtom::eval(const LpResult& r) const {
    switch (value_.index()) {
        case 0:
            return std::get<0>(value_);
        case 1:
            return r.getPrimal(std::get<1>(value_));
        case 2:
            return r.getExpValue(*std::get<2>(value_));
        case 3:
            return r.getCstPrimal(*std::get<3>(value_));
        // The four alternatives are handled above, so only a variant left without a value by a
        // failed assignment gets here.
        default:
            throw std::logic_error(msg::kEvalUnhandled);
    }
}

double LpAtom::evalDual(const LpResult& r) const {
    switch (value_.index()) {
        case 0:
            return std::get<0>(value_);
        case 1:
            return r.getDual(std::get<1>(value_));
        case 2:
            throw std::logic_error(msg::kEvalExpressionDual);
        case 3:
            return r.getCstDual(*std::get<3>(value_));
        default:
            throw std::logic_error(msg::kEvalUnhandled);
    }
}

LpExp operator+(const LpAtom& a, const LpAtom& b) {
    LpExp e;
    LpAtom::addAtomToExp(e, a, 1.0);
    LpAtom::addAtomToExp(e, b, 1.0);
    return e;
}

LpExp operator-(const LpAtom& a, const LpAtom& b) {
    LpExp e;
    LpAtom::addAtomToExp(e, a, 1.0);
    LpAtom::addAtomToExp(e, b, -1.0);
    return e;
}

LpExp operator-(double x, const LpAtom& a) {
    LpExp e;
    e.offset = x;
    LpAtom::addAtomToExp(e, a, -1.0);
    return e;
}

LpExp operator*(const LpAtom& a, double x) {
    LpExp e;
    LpAtom::addAtomToExp(e, a, 1.0);
    // Scaling comes last and removes nothing, so a factor of 0 leaves the terms in place with
    // coefficient 0.
    e *= x;
    return e;
}

LpCst operator<=(const LpAtom& a, const LpAtom& b) {
    LpExp e;
    LpAtom::addAtomToExp(e, a, 1.0);
    LpAtom::addAtomToExp(e, b, -1.0);
    // Constants of both sides stay in the offset: x + 5 <= 8 is stored as x - 3 <= 0, whose row
    // bound is 3.
    return LpCst(std::move(e), LpConstraintType::LEQ, std::string(), 0.0);
}

LpCst operator==(const LpAtom& a, const LpExp& rhs) {
    LpExp e = rhs;
    e *= -1.0;
    LpAtom::addAtomToExp(e, a, 1.0);
    return LpCst(std::move(e), LpConstraintType::EQ, std::string(), 0.0);
}

// The cells start as numbers, which have no shared pointee, so changing one leaves the others
// alone.
LpMat::LpMat(uint64_t rows, uint64_t cols) : rows_(rows), cols_(cols), cells_(rows * cols, LpAtom(0.0)) {}

LpAtom& LpMat::at(uint64_t i, uint64_t j) {
    // Both indices need the check: with 3 rows and 2 columns, (3, 0) would give position 3, which
    // is cell (0, 1).
    if (i >= rows_ || j >= cols_) throw std::out_of_range(msg::kMatIndex);
    return cells_[j * rows_ + i];
}

const LpAtom& LpMat::at(uint64_t i, uint64_t j) const {
    if (i >= rows_ || j >= cols_) throw std::out_of_range(msg::kMatIndex);
    return cells_[j * rows_ + i];
}

LpExp LpMat::rowSum(uint64_t i) const {
    if (i >= rows_) throw std::out_of_range(msg::kMatRowSum);
    LpExp e;
    // Equal columns merge and cancelled ones drop out; a constraint cell throws std::logic_error.
    for (uint64_t j = 0; j < cols_; ++j) e.add_atom(cells_[j * rows_ + i]);
    return e;
}

std::vector<LpExp> atoms_to_exps(const LpMat& matrix, uint64_t i) {
    if (i >= matrix.rows()) msg::throw_outside("row", i, "a matrix", matrix.rows(), "rows");
    std::vector<LpExp> out;
    out.reserve(matrix.cols());
    for (uint64_t j = 0; j < matrix.cols(); ++j) out.push_back(matrix.at(i, j).toExp());
    return out;
}

}  // namespace mivo
