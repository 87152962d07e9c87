#include "engine/io/matpower_case.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>

#include "engine/io/io_messages.h"
#include "utils/text_reading.h"

namespace mivo {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// Shortest text of a double, independent of the locale.
std::string number_text(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

bool ends_token(char c) { return is_space(c) || c == ',' || c == ';' || c == '%'; }

// A plain decimal number (digits, point, exponent, an optional leading '-')
// that makes up the whole token starting at `first`, read as strtod reads it
// but without copying (a short one exactly, any other by from_chars, which
// rounds alike): the end of the token, or npos when the token is anything
// else (a '+' sign, hexadecimal, inf, nan, a value out of range, trailing
// text), which takes the general reading.
std::size_t plain_number(std::string_view block, std::size_t first, double& value) {
    const std::size_t digit = block[first] == '-' ? first + 1 : first;
    if (digit >= block.size() || !(std::isdigit(static_cast<unsigned char>(block[digit])) || block[digit] == '.'))
        return std::string_view::npos;
    const char* begin = block.data() + first;
    const char* end = block.data() + block.size();
    const char* stop = read_short_decimal(begin, end, value);
    if (!stop) {
        const auto result = std::from_chars(begin, end, value);
        if (result.ec != std::errc()) return std::string_view::npos;
        stop = result.ptr;
    }
    if (stop != end && !ends_token(*stop)) return std::string_view::npos;
    return static_cast<std::size_t>(stop - block.data());
}

// Reads the columns of one table row, checking its length and its integers.
class RowReader {
public:
    RowReader(std::span<const double> row, std::string_view table, std::size_t position, std::size_t minimum)
        : row_(row), table_(table), position_(position) {
        if (row.size() < minimum) {
            std::ostringstream text;
            text << "MATPOWER " << table_ << " row " << position_ << " has " << row.size() << " values, at least "
                 << minimum << " are needed";
            throw std::invalid_argument(text.str());
        }
    }

    std::size_t size() const { return row_.size(); }
    // A value the grid is built from: refused when it is not finite.
    double real(std::size_t column) const {
        const double value = row_[column - 1];
        if (!std::isfinite(value)) refuse(column, value, "a finite number");
        return value;
    }
    // A limit: an infinity means no limit; NaN is refused.
    double limit(std::size_t column) const {
        const double value = row_[column - 1];
        if (std::isnan(value)) refuse(column, value, "a number");
        return value;
    }
    // A value of a solved case that the grid does not use, taken as written.
    double result(std::size_t column) const { return row_[column - 1]; }

    // The value truncated toward zero; refused when it is not finite or
    // does not fit a 32-bit signed integer.
    int32_t integer(std::size_t column) const {
        const double value = row_[column - 1];
        const double truncated = std::trunc(value);
        if (!std::isfinite(value) || truncated < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
            truncated > static_cast<double>(std::numeric_limits<int32_t>::max())) {
            std::ostringstream text;
            text << "MATPOWER " << table_ << " row " << position_ << " column " << column << " holds "
                 << number_text(value) << ", a 32-bit integer is needed";
            throw std::invalid_argument(text.str());
        }
        return static_cast<int32_t>(truncated);
    }
    // An integer code from `lowest` to `highest`; any other value is refused.
    int32_t code(std::size_t column, int32_t lowest, int32_t highest, const char* needed) const {
        const double value = row_[column - 1];
        if (!(value >= lowest && value < static_cast<double>(highest) + 1.0)) refuse(column, value, needed);
        return static_cast<int32_t>(std::trunc(value));
    }

private:
    [[noreturn]] void refuse(std::size_t column, double value, const char* needed) const {
        std::ostringstream text;
        text << "MATPOWER " << table_ << " row " << position_ << " column " << column << " holds "
             << number_text(value) << ", " << needed << " is needed";
        throw std::invalid_argument(text.str());
    }

    std::span<const double> row_;
    std::string_view table_;
    std::size_t position_;
};

MatpowerBus read_bus(const RowReader& r) {
    MatpowerBus b;
    b.BUS_I = r.integer(1);
    // 1 PQ, 2 PV, 3 reference, 4 isolated.
    b.BUS_TYPE = r.code(2, 1, 4, "a bus type of 1 to 4");
    b.PD = r.real(3);
    b.QD = r.real(4);
    b.GS = r.real(5);
    b.BS = r.real(6);
    b.BUS_AREA = r.integer(7);
    b.VM = r.real(8);
    b.VA = r.real(9);
    b.BASE_KV = r.real(10);
    b.ZONE = r.integer(11);
    b.VMAX = r.limit(12);
    b.VMIN = r.limit(13);
    if (r.size() >= 17) {
        b.LAM_P = r.result(14);
        b.LAM_Q = r.result(15);
        b.MU_VMAX = r.result(16);
        b.MU_VMIN = r.result(17);
    }
    if (r.size() >= 19) {
        b.BUS_X = r.real(18);
        b.BUS_Y = r.real(19);
    }
    b.name = std::to_string(b.BUS_I);
    return b;
}

MatpowerGenerator read_generator(const RowReader& r) {
    MatpowerGenerator g;
    g.GEN_BUS = r.integer(1);
    g.PG = r.real(2);
    g.QG = r.real(3);
    g.QMAX = r.limit(4);
    g.QMIN = r.limit(5);
    g.VG = r.real(6);
    g.MBASE = r.real(7);
    g.GEN_STATUS = r.integer(8);
    g.PMAX = r.limit(9);
    g.PMIN = r.limit(10);
    if (r.size() >= 21) {
        double* fields[] = {&g.PC1,    &g.PC2,    &g.QC1MIN,  &g.QC1MAX, &g.QC2MIN, &g.QC2MAX,
                            &g.RAMP_AGC, &g.RAMP_10, &g.RAMP_30, &g.RAMP_Q, &g.APF};
        for (std::size_t k = 0; k < std::size(fields); ++k) *fields[k] = r.limit(11 + k);
    }
    if (r.size() >= 25) {
        g.MU_PMAX = r.result(22);
        g.MU_PMIN = r.result(23);
        g.MU_QMAX = r.result(24);
        g.MU_QMIN = r.result(25);
    }
    return g;
}

MatpowerBranch read_branch(const RowReader& r) {
    MatpowerBranch b;
    b.F_BUS = r.integer(1);
    b.T_BUS = r.integer(2);
    b.BR_R = r.real(3);
    b.BR_X = r.real(4);
    b.BR_B = r.real(5);
    b.RATE_A = r.limit(6);
    b.RATE_B = r.limit(7);
    b.RATE_C = r.limit(8);
    b.TAP = r.real(9);
    b.SHIFT = r.real(10);
    b.BR_STATUS = r.integer(11);
    b.ANGMIN = r.limit(12);
    b.ANGMAX = r.limit(13);
    if (r.size() >= 21) {
        // The flows are the set points of an extended branch.
        double* flows[] = {&b.PF, &b.QF, &b.PT, &b.QT};
        for (std::size_t k = 0; k < std::size(flows); ++k) *flows[k] = r.real(14 + k);
        double* mu[] = {&b.MU_SF, &b.MU_ST, &b.MU_ANGMIN, &b.MU_ANGMAX};
        for (std::size_t k = 0; k < std::size(mu); ++k) *mu[k] = r.result(18 + k);
    }
    if (r.size() == 37) {
        double* fields[] = {&b.VF_SET,  &b.VT_SET,  &b.TAP_MAX, &b.TAP_MIN, &b.CONV,  &b.BEQ,
                            &b.K2,      &b.BEQ_MIN, &b.BEQ_MAX, &b.SH_MIN,  &b.SH_MAX, &b.GSW,
                            &b.ALPH1,   &b.ALPH2,   &b.ALPH3,   &b.KDP};
        const bool limit[] = {false, false, true, true, false, false, false, true, true, true, true, false,
                              false, false, false, false};
        for (std::size_t k = 0; k < std::size(fields); ++k) *fields[k] = limit[k] ? r.limit(22 + k) : r.real(22 + k);
        b.extended = true;
    }
    return b;
}

MatpowerArea read_area(const RowReader& r) {
    MatpowerArea a;
    a.AREA_I = r.integer(1);
    if (r.size() == 2) a.PRICE_REF_BUS = r.integer(2);
    return a;
}

MatpowerDcBus read_dc_bus(const RowReader& r) {
    MatpowerDcBus b;
    b.BUSDC_I = r.integer(1);
    b.GRIDDC = r.integer(2);
    b.PDC = r.real(3);
    b.VDC = r.real(4);
    b.BASE_KVDC = r.real(5);
    b.VDCMAX = r.limit(6);
    b.VDCMIN = r.limit(7);
    b.CDC = r.real(8);
    return b;
}

MatpowerDcConverter read_dc_converter(const RowReader& r) {
    MatpowerDcConverter c;
    c.BUSDC_I = r.integer(1);
    c.BUSAC_I = r.integer(2);
    c.TYPE_DC = r.integer(3);
    c.TYPE_AC = r.integer(4);
    c.P_G = r.real(5);
    c.Q_G = r.real(6);
    c.ISLCC = r.integer(7);
    c.VTAR = r.real(8);
    c.RTF = r.real(9);
    c.XTF = r.real(10);
    c.TRANSFORMER = r.integer(11);
    c.TM = r.real(12);
    c.BF = r.real(13);
    c.FILTER = r.integer(14);
    c.RC = r.real(15);
    c.XC = r.real(16);
    c.REACTOR = r.integer(17);
    c.BASEKVAC = r.real(18);
    c.VMMAX = r.limit(19);
    c.VMMIN = r.limit(20);
    c.IMAX = r.limit(21);
    c.STATUS = r.integer(22);
    double* fields[] = {&c.LOSSA, &c.LOSSB, &c.LOSSCREC, &c.LOSSCINV, &c.DROOP, &c.PDCSET, &c.VDCSET, &c.DVDCSET};
    for (std::size_t k = 0; k < std::size(fields); ++k) *fields[k] = r.real(23 + k);
    double* limits[] = {&c.PACMAX, &c.PACMIN, &c.QACMAX, &c.QACMIN};
    for (std::size_t k = 0; k < std::size(limits); ++k) *limits[k] = r.limit(31 + k);
    return c;
}

MatpowerDcBranch read_dc_branch(const RowReader& r) {
    MatpowerDcBranch b;
    b.F_BUSDC = r.integer(1);
    b.T_BUSDC = r.integer(2);
    b.BRDC_R = r.real(3);
    b.BRDC_L = r.real(4);
    b.BRDC_C = r.real(5);
    b.RATEDC_A = r.limit(6);
    b.RATEDC_B = r.limit(7);
    b.RATEDC_C = r.limit(8);
    b.BRDC_STATUS = r.integer(9);
    return b;
}

MatpowerDcLine read_dc_line(const RowReader& r) {
    MatpowerDcLine d;
    d.F_BUS = r.integer(1);
    d.T_BUS = r.integer(2);
    d.BR_STATUS = r.integer(3);
    d.PF = r.real(4);
    d.PT = r.result(5);
    d.QF = r.result(6);
    d.QT = r.result(7);
    d.VF = r.real(8);
    d.VT = r.real(9);
    double* limits[] = {&d.PMIN, &d.PMAX, &d.QMINF, &d.QMAXF, &d.QMINT, &d.QMAXT};
    for (std::size_t k = 0; k < std::size(limits); ++k) *limits[k] = r.limit(10 + k);
    d.LOSS0 = r.real(16);
    d.LOSS1 = r.real(17);
    return d;
}

// A value as written in the file, for a message: on one line, each run of
// blanks made one blank, cut after kValueLength characters, valid UTF-8.
constexpr std::size_t kValueLength = 60;

std::string value_text(std::string_view value) {
    std::string out;
    bool blank = false;
    for (const char c : trim(value)) {
        if (out.size() >= kValueLength) return repair_utf8(out) + "...";
        if (is_space(c)) {
            blank = true;
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return repair_utf8(out);
}

// The value of a table assignment: one bracketed block, as the case files
// write their tables. Anything else (an expression, a call, a transposed
// block, a bracket left open, brackets within) is refused, naming the table
// and the value.
std::string_view matrix_value(std::string_view value, std::string_view table) {
    if (value.size() >= 2 && value.front() == '[' && value.find(']') == value.size() - 1 &&
        value.find('[', 1) == std::string_view::npos)
        return value;
    std::ostringstream text;
    text << "MATPOWER " << table << " holds " << value_text(value) << ", which is not a matrix of numbers";
    throw std::invalid_argument(text.str());
}

// A text that is not a number and leaves its row without values (so that
// the row was not kept and the later rows moved up one place) or shorter
// than the `needed(row)` values it must have is refused
// (std::invalid_argument naming the table, row, column and text).
template <typename Needed>
void refuse_cut_rows(const MatpowerMatrix& matrix, std::string_view table, Needed needed) {
    for (const auto& stop : matrix.stops)
        if (!stop.kept || matrix.row(stop.row).size() < needed(matrix.row(stop.row))) {
            std::ostringstream text;
            text << "MATPOWER " << table << " row " << stop.row + 1 << " column " << stop.column << " holds "
                 << repair_utf8(stop.text) << ", which is not a number";
            throw std::invalid_argument(text.str());
        }
}

// Reads every row of the block into `records` (reserved by row count).
template <typename Record, typename Read>
void read_table(std::string_view piece, std::string_view table, std::size_t minimum, std::vector<Record>& records,
                Read read) {
    const MatpowerMatrix matrix = parse_matpower_matrix(matrix_value(piece, table));
    refuse_cut_rows(matrix, table, [minimum](std::span<const double>) { return minimum; });
    records.reserve(records.size() + matrix.n_rows());
    for (std::size_t i = 0; i < matrix.n_rows(); ++i)
        records.push_back(read(RowReader(matrix.row(i), table, i + 1, minimum)));
}

// One "gencost" row folded into its generator. The polynomial follows NCOST:
// its N values run from the power N-1 down to the constant term.
void apply_cost_row(std::span<const double> row, std::size_t position, MatpowerGenerator& gen, Logger& logger) {
    if (row.size() < 4) {
        logger.add_warning(io_messages::kInvalidCostRow);
        return;
    }
    const RowReader r(row, "gencost", position, 4);
    const int32_t model = r.integer(1);
    const int32_t n_cost = r.integer(4);
    gen.STARTUP = r.real(2);
    gen.SHUTDOWN = r.real(3);
    const std::span<const double> coefficients = row.subspan(4);
    if (model == 1) {
        logger.add_warning(io_messages::kPiecewiseCosts);
        return;
    }
    if (model != 2) {
        logger.add_warning(io_messages::kUnsupportedCurveModel, "", std::to_string(model));
        return;
    }
    if (n_cost == 0) {
        logger.add_warning(io_messages::kNoCurvePoints);
        return;
    }
    if (n_cost < 0 || coefficients.size() < static_cast<std::size_t>(n_cost)) {
        logger.add_warning(io_messages::kInvalidCostRow);
        return;
    }
    const std::size_t n = static_cast<std::size_t>(n_cost);
    // Coefficient j (from 0) stands in column 5 + j.
    gen.COST_C0 = r.real(4 + n);
    if (n >= 2) gen.COST_C1 = r.real(3 + n);
    if (n >= 3) gen.COST_C2 = r.real(2 + n);
    if (n > 3) logger.add_warning(io_messages::kCostsTruncated, "", std::to_string(n));
}

// The values a cost row must have: its four leading columns and, for a
// polynomial, its NCOST coefficients.
std::size_t cost_row_length(std::span<const double> row) {
    constexpr std::size_t kLeading = 4;
    if (row.size() < kLeading || std::trunc(row[0]) != 2.0 || !(row[3] >= 1.0)) return kLeading;
    // Past the row's length whatever the number (the row is then short).
    const double n_cost = std::min(std::trunc(row[3]), static_cast<double>(row.size()));
    return kLeading + static_cast<std::size_t>(n_cost);
}

// The rows apply to the generators by position: a row that a text which is
// not a number cut short of its coefficients, or emptied (which would move
// the later costs onto the wrong generators), is refused.
void apply_cost_table(std::string_view piece, MatpowerCase& mp_case) {
    const MatpowerMatrix matrix = parse_matpower_matrix(matrix_value(piece, "gencost"));
    refuse_cut_rows(matrix, "gencost", cost_row_length);
    const std::size_t n = std::min(matrix.n_rows(), mp_case.generators.size());
    for (std::size_t i = 0; i < n; ++i) apply_cost_row(matrix.row(i), i + 1, mp_case.generators[i], mp_case.logger);
}

// The names of "bus_name": the text between the first "{" and the first "}"
// after it, cut at every ";" outside quotes; quotes, tabs and line ends are
// dropped, as are commas outside quotes (a comma inside quotes belongs to
// the name).
void apply_bus_names(std::string_view piece, MatpowerCase& mp_case) {
    const std::size_t open = piece.find('{');
    if (open == std::string_view::npos) return;
    const std::size_t close = piece.find('}', open + 1);
    if (close == std::string_view::npos) return;
    const std::string_view list = piece.substr(open + 1, close - open - 1);
    std::vector<std::string> names;
    std::string item;
    bool quoted = false;
    auto finish_item = [&]() {
        std::string_view raw = trim(item);
        std::string cleaned;
        cleaned.reserve(raw.size());
        for (char c : raw)
            if (c != '\'' && c != '\t' && c != '\r' && c != '\n') cleaned += c;
        const std::string_view name = trim(cleaned);
        if (!name.empty()) names.push_back(repair_utf8(name));
        item.clear();
    };
    for (char c : list) {
        if (c == '\'') quoted = !quoted;
        if (c == ';') {
            finish_item();
            quoted = false;
            continue;
        }
        if (c == ',' && !quoted) continue;
        item += c;
    }
    finish_item();
    const std::size_t n = std::min(names.size(), mp_case.buses.size());
    for (std::size_t i = 0; i < n; ++i) mp_case.buses[i].name = std::move(names[i]);
}

// baseMVA: a number and nothing else. A value that is not a number (an
// expression too), or out of the range of a double, is refused with the
// value given; an empty one changes nothing.
void apply_base_mva(std::string_view value_part, MatpowerCase& mp_case) {
    const std::string_view text = trim(value_part);
    if (text.empty()) return;
    errno = 0;
    std::size_t used = 0;
    const auto value = parse_double_prefix(text, &used);
    if (!value || used != text.size())
        throw std::invalid_argument(io_messages::kMatpowerBaseNotPositive + value_text(text));
    if (errno == ERANGE) throw std::out_of_range(io_messages::kMatpowerBaseNotPositive + value_text(text));
    // Every per-unit value of the case is on this base.
    if (!std::isfinite(*value) || *value <= 0.0)
        throw std::invalid_argument(io_messages::kMatpowerBaseNotPositive + number_text(*value));
    mp_case.base_mva = *value;
}

// The whole-table assignments that the reader takes, by key; "version" names
// the format and is taken as read.
using TableRead = void (*)(std::string_view value, MatpowerCase& mp_case);
struct TableKey {
    std::string_view key;
    TableRead read;
};
constexpr TableKey kTables[] = {
    {"version", nullptr},
    {"baseMVA", [](std::string_view v, MatpowerCase& c) { apply_base_mva(v, c); }},
    {"bus", [](std::string_view v, MatpowerCase& c) { read_table(v, "bus", 13, c.buses, read_bus); }},
    {"bus_name", [](std::string_view v, MatpowerCase& c) { apply_bus_names(v, c); }},
    {"areas", [](std::string_view v, MatpowerCase& c) { read_table(v, "areas", 1, c.areas, read_area); }},
    {"gen", [](std::string_view v, MatpowerCase& c) { read_table(v, "gen", 10, c.generators, read_generator); }},
    {"gencost", [](std::string_view v, MatpowerCase& c) { apply_cost_table(v, c); }},
    {"branch", [](std::string_view v, MatpowerCase& c) { read_table(v, "branch", 13, c.branches, read_branch); }},
    {"dcbus", [](std::string_view v, MatpowerCase& c) { read_table(v, "dcbus", 8, c.dc_buses, read_dc_bus); }},
    {"busdc", [](std::string_view v, MatpowerCase& c) { read_table(v, "busdc", 8, c.dc_buses, read_dc_bus); }},
    {"dcconv",
     [](std::string_view v, MatpowerCase& c) { read_table(v, "dcconv", 34, c.dc_converters, read_dc_converter); }},
    {"convdc",
     [](std::string_view v, MatpowerCase& c) { read_table(v, "convdc", 34, c.dc_converters, read_dc_converter); }},
    {"dcbranch",
     [](std::string_view v, MatpowerCase& c) { read_table(v, "dcbranch", 9, c.dc_branches, read_dc_branch); }},
    {"branchdc",
     [](std::string_view v, MatpowerCase& c) { read_table(v, "branchdc", 9, c.dc_branches, read_dc_branch); }},
    {"dcline", [](std::string_view v, MatpowerCase& c) { read_table(v, "dcline", 17, c.dc_lines, read_dc_line); }},
};

const TableKey* find_table(std::string_view key) {
    for (const TableKey& table : kTables)
        if (table.key == key) return &table;
    return nullptr;
}

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

// The code of a MATLAB script as the interpreter reads it: comments ("%" to
// the line end, and "%{" ... "%}" blocks, which nest, each mark alone on its
// line) dropped, each "..." continuation joined to the next line (the rest
// of its line is a comment), quoted texts kept as written. A statement ends
// at a line end, ";" or "," outside brackets; within brackets a line end
// ends a row.
struct MatlabCode {
    struct Span {
        std::size_t begin;
        std::size_t end;
    };
    std::string code;
    std::vector<Span> statements;  // in `code`, without their separators; blank ones too
    std::vector<Span> texts;       // the quoted texts in `code`, quotes included, in order
};

// The keywords after which a quote opens a text.
bool is_keyword(std::string_view word) {
    for (std::string_view keyword : {"case", "if", "elseif", "while", "for", "switch", "return"})
        if (word == keyword) return true;
    return false;
}

// Whether a quote that follows `code` (whose statement starts at `begin`)
// opens a text: it does where an operand can start, and transposes right
// after a value (a name, a number, a closing bracket or another quote).
// After blanks it opens a text within brackets or braces (a new element),
// after a keyword and after a name that starts its statement (a command).
bool quote_opens_text(std::string_view code, std::size_t begin, char innermost) {
    std::size_t end = code.size();
    while (end > begin && is_space(code[end - 1])) --end;
    if (end == begin) return true;
    const char last = code[end - 1];
    if (!(is_word_char(last) || last == ')' || last == ']' || last == '}' || last == '\'' || last == '"')) return true;
    if (end == code.size()) return false;
    if (innermost == '[' || innermost == '{') return true;
    if (!is_word_char(last)) return false;
    std::size_t start = end;
    while (start > begin && is_word_char(code[start - 1])) --start;
    std::size_t first = begin;
    while (first < start && is_space(code[first])) ++first;
    return first == start || is_keyword(code.substr(start, end - start));
}

// "..." at `at`.
bool is_continuation(std::string_view text, std::size_t at) {
    return at + 2 < text.size() && text[at + 1] == '.' && text[at + 2] == '.';
}

MatlabCode read_matlab_code(std::string_view text) {
    MatlabCode out;
    std::string& code = out.code;
    code.reserve(text.size());
    std::vector<char> open;  // the brackets, braces and parentheses open, innermost last
    std::size_t begin = 0;   // the statement's start in `code`
    int blocks = 0;          // block comments open
    bool line_start = true;
    const auto end_statement = [&](char separator) {
        out.statements.push_back({begin, code.size()});
        code += separator;
        begin = code.size();
    };
    // The characters that can change the state, at the top level and within
    // brackets (where ";" and "," only separate values), with or without a
    // continuation in the text (a point only matters as part of "...").
    // Runs of the other characters are copied.
    static constexpr auto kSpecial = [] {
        std::array<std::array<bool, 256>, 4> special{};
        for (std::size_t k = 0; k < 4; ++k) {
            for (const unsigned char c : {'%', '\'', '"', '(', ')', '[', ']', '{', '}', '\n'}) special[k][c] = true;
            const bool top = k < 2;
            const bool points = k % 2 == 1;
            special[k][static_cast<unsigned char>(';')] = special[k][static_cast<unsigned char>(',')] = top;
            special[k][static_cast<unsigned char>('.')] = points;
        }
        return special;
    }();
    const bool continuations = text.find("...") != std::string_view::npos;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        if (line_start) {
            line_start = false;
            const std::size_t line_end = std::min(text.find('\n', i), n);
            const std::string_view line = trim(text.substr(i, line_end - i));
            if (blocks > 0 || line == "%{") {
                if (line == "%{") ++blocks;
                else if (line == "%}") --blocks;
                i = line_end;  // its line end still ends a statement or a row
                continue;
            }
        }
        // A run of characters that change nothing: within brackets that
        // includes the row ends, unless the next line may hold a comment.
        const auto& special = kSpecial[(open.empty() ? 0 : 2) + (continuations ? 1 : 0)];
        std::size_t run = i;
        while (run < n) {
            const char d = text[run];
            if (!special[static_cast<unsigned char>(d)] || (d == '.' && !is_continuation(text, run))) {
                ++run;
                continue;
            }
            if (d != '\n' || open.empty() || blocks > 0) break;
            std::size_t next = run + 1;
            while (next < n && (text[next] == ' ' || text[next] == '\t')) ++next;
            if (next < n && text[next] == '%') break;
            run = next;
        }
        if (run > i) {
            code.append(text.substr(i, run - i));
            i = run;
            continue;
        }
        const char c = text[i];
        if (c == '\n') {
            if (open.empty()) end_statement('\n');
            else code += '\n';
            line_start = true;
            ++i;
        } else if (c == '%') {
            while (i < n && text[i] != '\n') ++i;
        } else if (c == '.' && is_continuation(text, i)) {
            while (i < n && text[i] != '\n') ++i;
            if (i < n) ++i;
            code += ' ';
            line_start = true;
        } else if (c == '"' || (c == '\'' && quote_opens_text(code, begin, open.empty() ? '\0' : open.back()))) {
            // A text runs to its closing quote on the same line; a doubled
            // quote stands for itself.
            const std::size_t start = code.size();
            std::size_t stop = i + 1;
            while (true) {
                while (stop < n && text[stop] != c && text[stop] != '\n') ++stop;
                if (stop + 1 < n && text[stop] == c && text[stop + 1] == c) {
                    stop += 2;
                    continue;
                }
                if (stop < n && text[stop] == c) ++stop;
                break;
            }
            code.append(text.substr(i, stop - i));
            i = stop;
            out.texts.push_back({start, code.size()});
        } else if (c == '(' || c == '[' || c == '{') {
            open.push_back(c);
            code += c;
            ++i;
        } else if (c == ')' || c == ']' || c == '}') {
            if (!open.empty()) open.pop_back();
            code += c;
            ++i;
        } else if ((c == ';' || c == ',') && open.empty()) {
            end_statement(c);
            ++i;
        } else {
            code += c;
            ++i;
        }
    }
    out.statements.push_back({begin, code.size()});
    return out;
}

// Calls `visit` with every statement of the script, in order, in two forms:
// compact, with the commas within brackets taken as blanks and the blanks
// dropped except one between two word characters (for recognising a
// statement), and as written, with each run of blanks made one blank (for
// naming it). Only the first kStatementLength characters of a statement are
// kept (enough for every statement the reader recognises); `visit` learns
// whether the statement was longer.
constexpr std::size_t kStatementLength = 200;

template <typename Visit>
void for_each_statement(const MatlabCode& script, Visit visit) {
    const std::string_view code = script.code;
    std::string compact;
    std::string written;
    std::size_t next_text = 0;
    for (const auto& span : script.statements) {
        compact.clear();
        written.clear();
        bool longer = false;
        bool blank = false;  // a separator is pending
        const auto append = [&](char c) {
            if (written.size() >= kStatementLength) {
                longer = true;
                return;
            }
            if (blank && !compact.empty() && is_word_char(compact.back()) && is_word_char(c)) compact += ' ';
            if (blank && !written.empty()) written += ' ';
            blank = false;
            compact += c;
            written += c;
        };
        while (next_text < script.texts.size() && script.texts[next_text].begin < span.begin) ++next_text;
        for (std::size_t i = span.begin; i < span.end && !longer; ++i) {
            if (next_text < script.texts.size() && script.texts[next_text].begin == i) {
                // A text as written, blanks included.
                const std::size_t end = script.texts[next_text++].end;
                for (; i < end && !longer; ++i) append(code[i]);
                --i;
                continue;
            }
            const char c = code[i];
            if (c == ',') {  // within brackets
                if (written.size() < kStatementLength) written += ',';
                blank = true;
            } else if (is_space(c)) {
                blank = true;
            } else {
                append(c);
            }
        }
        if (!compact.empty()) visit(std::string_view(compact), std::string_view(written), longer);
    }
}

// The statements that convert units, as for_each_statement writes them: the
// columns of a table divided by a base.
bool is_ohms_statement(std::string_view s) {
    for (std::string_view columns : {"[BR_R BR_X]", "[BR_X BR_R]", "[3 4]", "[4 3]", "3:4"}) {
        const std::string side = "mpc.branch(:" + std::string(columns) + ")";
        if (s == side + "=" + side + "/(Vbase^2/Sbase)") return true;
    }
    return false;
}

bool is_kw_statement(std::string_view s) {
    for (std::string_view columns : {"[PD QD]", "[QD PD]", "[3 4]", "[4 3]", "3:4"}) {
        const std::string side = "mpc.bus(:" + std::string(columns) + ")";
        for (std::string_view divisor : {"1e3", "1000", "(1e3)", "(1000)"})
            if (s == side + "=" + side + "/" + std::string(divisor)) return true;
    }
    return false;
}

// A key of the form name or name.name...
bool is_field_name(std::string_view key) {
    if (key.empty() || key.front() == '.' || key.back() == '.' || std::isdigit(static_cast<unsigned char>(key[0])))
        return false;
    for (char c : key)
        if (!is_word_char(c)) return false;
    return key.find("..") == std::string_view::npos;
}

// The place of the statement's assignment "=" (not one of "==", "<=", ">=",
// "~=") outside brackets, or npos.
std::size_t assignment_sign(std::string_view s) {
    int depth = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') depth = std::max(0, depth - 1);
        else if (c == '\'' || c == '"') return std::string_view::npos;  // texts come after the sign
        else if (c == '=' && depth == 0) {
            if (i + 1 < s.size() && s[i + 1] == '=') return std::string_view::npos;
            if (i > 0 && (s[i - 1] == '<' || s[i - 1] == '>' || s[i - 1] == '~')) return std::string_view::npos;
            return i;
        }
    }
    return std::string_view::npos;
}

// Which unit conversions the script holds, and a warning for every table the
// reader does not use and every other statement that changes the case.
struct UnitConversions {
    bool ohms = false;
    bool kw = false;
};

UnitConversions scan_statements(const MatlabCode& script, MatpowerCase& mp_case) {
    UnitConversions found;
    bool vbase = false;  // Vbase and Sbase hold the bases that the Ohm conversion divides by
    bool sbase = false;
    for_each_statement(script, [&](std::string_view s, std::string_view written, bool longer) {
        if (s.rfind("function ", 0) == 0) return;
        const std::size_t eq = assignment_sign(s);
        if (eq == std::string_view::npos) return;
        const std::string_view target = s.substr(0, eq);
        const std::string_view value = s.substr(eq + 1);
        if (target == "Vbase") {
            vbase = value == "mpc.bus(1 BASE_KV)*1e3";
            return;
        }
        if (target == "Sbase") {
            sbase = value == "mpc.baseMVA*1e6";
            return;
        }
        if (target != "mpc" && target.rfind("mpc.", 0) != 0) return;  // a variable of the script
        const std::string_view key = target.substr(std::min<std::size_t>(4, target.size()));
        if (target != "mpc" && is_field_name(key)) {
            if (!find_table(key)) mp_case.logger.add_warning(io_messages::kMatpowerTableNotRead, repair_utf8(key));
            return;
        }
        if (!longer && is_ohms_statement(s) && vbase && sbase) {
            found.ohms = true;
            return;
        }
        if (!longer && is_kw_statement(s)) {
            found.kw = true;
            return;
        }
        mp_case.logger.add_warning(io_messages::kMatpowerStatementNotRun, "",
                                   repair_utf8(written) + (longer ? "..." : ""));
    });
    return found;
}

// The unit conversions that the script holds, applied to everything read.
void convert_units(const UnitConversions& found, MatpowerCase& mp_case) {
    if (found.ohms && !mp_case.buses.empty()) {
        const double s_base = 1e6 * mp_case.base_mva;
        const double v_base = 1e3 * mp_case.buses.front().BASE_KV;
        const double z_base = v_base * v_base / s_base;
        if (s_base != 0.0 && v_base != 0.0 && z_base != 0.0) {
            for (auto& branch : mp_case.branches) {
                branch.BR_R /= z_base;
                branch.BR_X /= z_base;
            }
            mp_case.logger.add_warning(io_messages::kConvertedOhms);
        }
    }
    if (found.kw) {
        for (auto& bus : mp_case.buses) {
            bus.PD /= 1000.0;
            bus.QD /= 1000.0;
        }
        mp_case.logger.add_warning(io_messages::kConvertedKw);
    }
}

}  // namespace

MatpowerMatrix parse_matpower_matrix(std::string_view piece) {
    MatpowerMatrix matrix;
    const std::size_t open = piece.find('[');
    if (open == std::string_view::npos) return matrix;
    const std::size_t close = piece.find(']', open + 1);
    if (close == std::string_view::npos) return matrix;
    const std::string_view block = piece.substr(open + 1, close - open - 1);

    // Room for the numbers of a usual block (case files spend some eight
    // characters per number), so that the values are seldom moved.
    matrix.values.reserve(block.size() / 4 + 1);
    auto end_row = [&matrix]() {
        if (matrix.values.size() > matrix.row_start.back()) matrix.row_start.push_back(matrix.values.size());
    };
    // What a character does between numbers.
    enum Kind : unsigned char { kToken, kSkip, kRowEnd, kComment };
    static constexpr auto kKinds = [] {
        std::array<Kind, 256> kinds{};
        for (const unsigned char c : {' ', '\t', '\v', '\f', '\r', ','}) kinds[c] = kSkip;
        kinds[static_cast<unsigned char>('\n')] = kinds[static_cast<unsigned char>(';')] = kRowEnd;
        kinds[static_cast<unsigned char>('%')] = kComment;
        return kinds;
    }();
    bool row_broken = false;  // a text that is not a number ended the row
    std::size_t i = 0;
    while (i < block.size()) {
        const Kind kind = kKinds[static_cast<unsigned char>(block[i])];
        if (kind == kSkip) {
            ++i;
        } else if (kind == kRowEnd) {
            end_row();
            row_broken = false;
            ++i;
        } else if (kind == kComment) {
            while (i < block.size() && block[i] != '\n') ++i;
        } else {
            double plain = 0.0;
            if (const std::size_t stop = row_broken ? std::string_view::npos : plain_number(block, i, plain);
                stop != std::string_view::npos) {
                matrix.values.push_back(plain);
                i = stop;
                continue;
            }
            std::size_t end = i;
            while (end < block.size() && !is_space(block[end]) && block[end] != ',' && block[end] != ';' &&
                   block[end] != '%')
                ++end;
            if (!row_broken) {
                const std::string_view token = block.substr(i, end - i);
                std::size_t used = 0;
                const auto value = parse_double_prefix(token, &used);
                if (value && used == token.size()) {
                    matrix.values.push_back(*value);
                } else {
                    const std::size_t column = matrix.values.size() - matrix.row_start.back() + 1;
                    if (value) matrix.values.push_back(*value);
                    matrix.stops.push_back({matrix.n_rows(), column, std::string(token),
                                            matrix.values.size() > matrix.row_start.back()});
                    row_broken = true;
                }
            }
            i = end;
        }
    }
    end_row();
    return matrix;
}

bool parse_matpower_text(MatpowerCase& mp_case, std::string_view text, const std::string& path) {
    // The tables are read from the script's statements, as MATLAB reads
    // them: never from comments or texts.
    const MatlabCode script = read_matlab_code(text);
    const std::string_view code = script.code;
    bool has_bus = false;
    for (const auto& span : script.statements) {
        const std::string_view statement = trim(code.substr(span.begin, span.end - span.begin));
        if (statement.rfind("mpc.", 0) != 0) continue;
        const std::size_t eq = assignment_sign(statement);
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(statement.substr(4, eq - 4));
        if (const TableKey* table = find_table(key); table && table->read)
            table->read(trim(statement.substr(eq + 1)), mp_case);
        if (key == "bus") has_bus = true;
    }
    convert_units(scan_statements(script, mp_case), mp_case);
    if (!has_bus) mp_case.logger.add_error(io_messages::kMatpowerNoBusData, path);
    return has_bus;
}

bool parse_matpower_case(MatpowerCase& mp_case, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        mp_case.logger.add_error(io_messages::kMatpowerUnableToOpen, path);
        return false;
    }
    // Read in blocks (a reserve by the file's size where it has one).
    std::string text;
    std::error_code size_error;
    const auto size = std::filesystem::file_size(path, size_error);
    if (!size_error && size < (std::uintmax_t{1} << 32)) text.reserve(static_cast<std::size_t>(size));
    std::vector<char> block(std::size_t{1} << 20);
    while (file.read(block.data(), static_cast<std::streamsize>(block.size())) || file.gcount() > 0)
        text.append(block.data(), static_cast<std::size_t>(file.gcount()));
    return parse_matpower_text(mp_case, text, path);
}

}  // namespace mivo
