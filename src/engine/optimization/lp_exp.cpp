#include "engine/optimization/lp_exp.h"

#include <cmath>
#include <stdexcept>

#include "engine/optimization/lp_atom.h"
#include "engine/optimization/lp_messages.h"

namespace mivo {

namespace {

// Room for n terms. The map's reserve rebuilds its table even when it has the
// room already, so asking it on every sum would make a long chain of small
// sums into one expression (the objective of a large model) quadratic.
void make_room(HashMapSizeTDouble& terms, size_t n) {
    if (static_cast<double>(n) > static_cast<double>(terms.bucket_count()) * terms.max_load_factor())
        terms.reserve(n);
}

}  // namespace

LpExp::LpExp(const LpVarPtr& v) { coefficients.emplace(v->column(), 1.0); }

LpExp::LpExp(size_t column, double offset_) : offset(offset_) { coefficients.emplace(column, 1.0); }

LpExp::LpExp(size_t column, double coefficient, double offset_) : offset(offset_) {
    coefficients.emplace(column, coefficient);
}

LpExp::LpExp(const LpAtom& a) { LpAtom::addAtomToExp(*this, a, 1.0); }

double LpExp::add_term(size_t column, double x) {
    auto it = coefficients.find(column);
    if (it == coefficients.end()) {
        coefficients.emplace(column, x);
        return x;
    }
    const double sum = it->second + x;
    if (sum == 0.0) {
        coefficients.erase(it);
        return 0.0;
    }
    it.value() = sum;
    return sum;
}

LpExp& LpExp::operator+=(const LpExp& other) {
    if (&other == this) {  // the pass removes terms of the map it reads
        const LpExp copy = other;
        return *this += copy;
    }
    make_room(coefficients, coefficients.size() + other.coefficients.size());
    for (const auto& [column, c] : other.coefficients) add_term(column, c);
    offset += other.offset;
    return *this;
}

LpExp& LpExp::operator-=(const LpExp& other) {
    if (&other == this) {
        const LpExp copy = other;
        return *this -= copy;
    }
    make_room(coefficients, coefficients.size() + other.coefficients.size());
    for (const auto& [column, c] : other.coefficients) add_term(column, -c);
    offset -= other.offset;
    return *this;
}

LpExp& LpExp::operator*=(double x) {
    for (auto it = coefficients.begin(); it != coefficients.end(); ++it) it.value() *= x;
    offset *= x;
    return *this;
}

LpExp LpExp::negated(const LpExp& e) {
    LpExp r = e;
    for (auto it = r.coefficients.begin(); it != r.coefficients.end(); ++it) it.value() = -it->second;
    r.offset = -r.offset;
    return r;
}

void LpExp::prune_zeros(double eps) {
    // erase() hands back the position to continue from, so entries shifted
    // back by the removal are still visited.
    for (auto it = coefficients.begin(); it != coefficients.end();) {
        if (std::abs(it->second) <= eps)
            it = coefficients.erase(it);
        else
            ++it;
    }
}

void LpExp::check_finite() const {
    for (const auto& [column, c] : coefficients)
        if (std::isnan(c)) throw std::invalid_argument(lp_messages::kNanCoefficient);
    if (std::isnan(offset)) throw std::invalid_argument(lp_messages::kNanOffset);
}

void LpExp::add_atom(const LpAtom& a) {
    if (a.isCst()) throw std::logic_error(lp_messages::kToExpConstraint);
    LpAtom::addAtomToExp(*this, a, 1.0);
}

}  // namespace mivo
