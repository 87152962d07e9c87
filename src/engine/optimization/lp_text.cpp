// The CPLEX-LP text of expressions, constraints and models.

#include <algorithm>
#include <cmath>
#include <fstream>
#include <locale>
#include <sstream>
#include <utility>
#include <vector>

#include "engine/optimization/lp_cst.h"
#include "engine/optimization/lp_exp.h"
#include "engine/optimization/lp_messages.h"
#include "engine/optimization/lp_model.h"
#include "utils/console.h"
#include "utils/logger.h"

namespace mivo {

namespace {

// Gives a reference into the variable itself, so it is good only while that variable lives and
// keeps its name. The one test also stops a negative idx, because LpVar::column() sign-extends it
// to a huge size_t.
const std::string& column_name(const std::deque<LpVarPtr>& vars, size_t column) {
    if (column >= vars.size()) lp_messages::throw_outside("column", column, "a list", vars.size(), "variables");
    return vars[column]->name;
}

// A coefficient within 1e-8 of 1 or -1 is written as the bare name. The terms 1 a, -1 b and 2 c
// come out as " a - b + ", then 2 as format_fixed writes it, then " c". A larger negative
// coefficient gets just a space in front and takes its minus sign from format_fixed.
void append_term(std::string& out, double x, const std::string& name, bool first) {
    if (std::abs(x - 1.0) < 1e-8) {
        out += first ? " " : " + ";
        out += name;
    } else if (std::abs(x + 1.0) < 1e-8) {
        out += " - ";
        out += name;
    } else {
        out += (x > 0.0 && !first) ? " + " : " ";
        out += format_fixed(x);
        out += ' ';
        out += name;
    }
}

// A bound as an output stream writes a double by default, in the C locale.
std::string default_double(double v) {
    std::ostringstream os;
    // Without this a global locale with a decimal comma would write 0.5 as 0,5, which does not
    // read as a number in an LP file.
    os.imbue(std::locale::classic());
    os << v;
    return os.str();
}

}  // namespace

std::string LpExp::to_string(const LpExp& expr, const std::deque<LpVarPtr>& vars, bool sort) {
    std::string out;
    if (sort) {
        std::vector<std::pair<const std::string*, double>> terms;
        terms.reserve(expr.coefficients.size());
        for (const auto& [column, c] : expr.coefficients) terms.emplace_back(&column_name(vars, column), c);
        // Sorting by name makes the text independent of the order of the coefficient map. The
        // comparison is by characters, so x10 comes before x2.
        std::sort(terms.begin(), terms.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        bool first = true;
        for (const auto& [name, c] : terms) {
            append_term(out, c, *name, first);
            first = false;
        }
    } else {
        // Check every column before writing anything.
        for (const auto& [column, c] : expr.coefficients) column_name(vars, column);
        bool first = true;
        for (const auto& [column, c] : expr.coefficients) {
            append_term(out, c, vars[column]->name, first);
            first = false;
        }
    }
    return out;
}

std::string LpCst::to_string(const LpCst& cst, const std::deque<LpVarPtr>& vars) {
    std::string out = cst.name;
    out += ": ";
    out += LpExp::to_string(cst.expr, vars, true);
    switch (cst.sense) {
        case LpConstraintType::LEQ:
            out += " <= ";
            break;
        case LpConstraintType::GEQ:
            out += " >= ";
            break;
        case LpConstraintType::EQ:
            out += " = ";
            break;
    }
    // LpExp::to_string writes coefficient terms and no constant, so the right side is taken from
    // val_total().
    out += format_fixed(cst.val_total());
    return out;
}

void LpModel::write_body(std::ostream& os) const {
    std::string text = sense_ == LpSense::MAXIMIZE ? "Maximize\n" : "Minimize\n";
    text += " obj:";
    text += LpExp::to_string(objective_, vars_, true);
    text += "\nSubject To\n";
    for (const auto& c : constraints_) {
        text += ' ';
        text += LpCst::to_string(*c, vars_);
        text += '\n';
    }
    text += "Bounds\n";
    // Both bounds are written for each variable, because the LP format otherwise assumes a lower
    // bound of 0 and no upper one. A free variable x0 gives "-inf <= x0 <= inf".
    for (const auto& v : vars_) {
        text += ' ';
        text += default_double(v->lb);
        text += " <= ";
        text += v->name;
        text += " <= ";
        text += default_double(v->ub);
        text += '\n';
    }
    text += "End\n";
    os << text;
}

// The heading reaches os before write_body can throw on a bad column. A caller that wants all or
// nothing collects the text in a string first, as writeLP does.
void LpModel::to_lp_string(std::ostream& os) const {
    os << "\\* " << name_ << " made with MIVO *\\ \n\n";
    write_body(os);
}

std::string LpModel::to_string() const {
    std::ostringstream os;
    to_lp_string(os);
    return os.str();
}

bool LpModel::writeLP(const std::string& filename) const {
    // The text is built first, so a model that cannot be written (a column
    // outside its variable list) leaves the file untouched.
    const std::string text = to_string();
    std::ofstream file(filename, std::ios::out | std::ios::trunc);
    // False means that the file could not be opened; a bad column arrives as an exception from
    // to_string instead.
    if (!file.is_open()) return false;
    file << text;
    return true;
}

void LpModel::print() const {
    // Collected first, so a bad column prints nothing and the text goes out in one call.
    std::ostringstream os;
    write_body(os);
    write_stdout(os.str());
}

}  // namespace mivo
