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
#include <optional>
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

// A number as MATLAB writes one in a matrix: a decimal number with an
// optional sign, or Inf, inf, NaN or nan with an optional sign. Hexadecimal
// and binary literals (which make the whole matrix an integer type), other
// spellings of infinity and NaN, and any other text are no number.
std::optional<double> matlab_number(std::string_view token) {
    std::size_t used = 0;
    if (const auto value = parse_decimal_prefix(token, &used); value && used == token.size()) return value;
    const bool negative = !token.empty() && token.front() == '-';
    if (!token.empty() && (token.front() == '+' || negative)) token.remove_prefix(1);
    if (token == "Inf" || token == "inf")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (token == "NaN" || token == "nan") return std::numeric_limits<double>::quiet_NaN();
    return std::nullopt;
}

// How MATPOWER takes a status column: units (and DC lines) are in service
// with a status above 0, branches with any status but 0.
enum class StatusRule { AboveZero, NotZero };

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

    // A value that may not be negative (NaN refused too).
    double non_negative(std::size_t column, const char* needed) const {
        const double value = real(column);
        if (!(value >= 0.0)) refuse(column, value, needed);
        return value;
    }

    // An integer (a number, a code, a count); refused when it is not a whole
    // number that fits a 32-bit signed integer.
    int32_t integer(std::size_t column) const {
        const double value = row_[column - 1];
        if (!std::isfinite(value) || value != std::trunc(value) ||
            value < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
            value > static_cast<double>(std::numeric_limits<int32_t>::max())) {
            std::ostringstream text;
            text << "MATPOWER " << table_ << " row " << position_ << " column " << column << " holds "
                 << number_text(value) << ", a 32-bit integer is needed";
            throw std::invalid_argument(text.str());
        }
        return static_cast<int32_t>(value);
    }
    // An integer code from `lowest` to `highest`; any other value is refused.
    int32_t code(std::size_t column, int32_t lowest, int32_t highest, const char* needed) const {
        const double value = row_[column - 1];
        if (!(value >= lowest && value <= highest && value == std::trunc(value))) refuse(column, value, needed);
        return static_cast<int32_t>(value);
    }
    // A status: 1 in service, 0 out, by MATPOWER's rule; NaN is refused.
    int32_t status(std::size_t column, StatusRule rule) const {
        const double value = row_[column - 1];
        if (std::isnan(value)) refuse(column, value, "a status");
        return (rule == StatusRule::AboveZero ? value > 0.0 : value != 0.0) ? 1 : 0;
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
    g.GEN_STATUS = r.status(8, StatusRule::AboveZero);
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
    b.TAP = r.non_negative(9, "a tap ratio of 0 (none) or above");
    b.SHIFT = r.real(10);
    b.BR_STATUS = r.status(11, StatusRule::NotZero);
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
    d.BR_STATUS = r.status(3, StatusRule::AboveZero);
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
// blanks made one blank, cut after kValueLength characters, valid UTF-8, its
// control bytes written as escapes.
constexpr std::size_t kValueLength = 60;

std::string value_text(std::string_view value) {
    std::string out;
    bool blank = false;
    for (const char c : trim(value)) {
        if (out.size() >= kValueLength) return escape_control_bytes(repair_utf8(out)) + "...";
        if (is_space(c)) {
            blank = true;
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out.empty() ? "nothing" : escape_control_bytes(repair_utf8(out));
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

// A table read whole, as MATLAB reads it, or refused naming the table and
// the row: a text that is not wholly a number (std::invalid_argument naming
// the column and the text too), and rows of different lengths, which MATLAB
// does not join into one matrix.
MatpowerMatrix read_matrix(std::string_view value, std::string_view table) {
    MatpowerMatrix matrix = parse_matpower_matrix(matrix_value(value, table));
    if (!matrix.stops.empty()) {
        const auto& stop = matrix.stops.front();
        std::ostringstream text;
        text << "MATPOWER " << table << " row " << stop.row + 1 << " column " << stop.column << " holds "
             << value_text(stop.text) << ", which is not a number";
        throw std::invalid_argument(text.str());
    }
    const std::size_t length = matrix.n_rows() > 0 ? matrix.row(0).size() : 0;
    for (std::size_t i = 1; i < matrix.n_rows(); ++i)
        if (matrix.row(i).size() != length) {
            std::ostringstream text;
            text << "MATPOWER " << table << " row " << i + 1 << " has " << matrix.row(i).size() << " values, row 1 has "
                 << length << ": the rows of a table must be of one length";
            throw std::invalid_argument(text.str());
        }
    return matrix;
}

// What one parse has read so far: the rows that each key put into the lists
// (a later assignment of a key replaces its rows, as in MATLAB; the two keys
// of a DC table share one list), and the latest cost table and bus names,
// which apply to the generators and buses when every table has been read,
// whatever the order of the assignments.
struct Assigned {
    struct Part {
        const void* list;
        std::string_view key;
        std::size_t rows;
    };
    std::vector<Part> parts;
    std::optional<MatpowerMatrix> costs;
    std::optional<std::vector<std::string>> names;

    // Makes room for the rows of `key` at the end of `list`: the rows the
    // key gave before are taken out.
    template <typename Record>
    void replace(std::vector<Record>& list, std::string_view key) {
        std::size_t start = 0;
        for (auto part = parts.begin(); part != parts.end(); ++part) {
            if (part->list != &list) continue;
            if (part->key == key) {
                const auto first = list.begin() + static_cast<std::ptrdiff_t>(start);
                list.erase(first, first + static_cast<std::ptrdiff_t>(part->rows));
                parts.erase(part);
                return;
            }
            start += part->rows;
        }
    }
};

// Reads every row of the block into `records`, in place of the rows that an
// earlier assignment of `table` gave.
template <typename Record, typename Read>
void read_table(std::string_view value, std::string_view table, std::size_t minimum, std::vector<Record>& records,
                Assigned& assigned, Read read) {
    const MatpowerMatrix matrix = read_matrix(value, table);
    assigned.replace(records, table);
    records.reserve(records.size() + matrix.n_rows());
    for (std::size_t i = 0; i < matrix.n_rows(); ++i)
        records.push_back(read(RowReader(matrix.row(i), table, i + 1, minimum)));
    assigned.parts.push_back({&records, table, matrix.n_rows()});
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

// The rows apply to the generators by position.
void apply_cost_table(const MatpowerMatrix& matrix, MatpowerCase& mp_case) {
    const std::size_t n = std::min(matrix.n_rows(), mp_case.generators.size());
    for (std::size_t i = 0; i < n; ++i) apply_cost_row(matrix.row(i), i + 1, mp_case.generators[i], mp_case.logger);
}

// The end of the quoted text that starts at `at` ("'" or "\"", a doubled
// quote standing for itself), past its closing quote, and the text it
// stands for; npos when its closing quote is missing.
std::size_t quoted_text(std::string_view code, std::size_t at, std::string* text) {
    const char quote = code[at];
    for (std::size_t i = at + 1; i < code.size(); ++i) {
        if (code[i] != quote) {
            if (text) *text += code[i];
            continue;
        }
        if (i + 1 < code.size() && code[i + 1] == quote) {
            if (text) *text += quote;
            ++i;
            continue;
        }
        return i + 1;
    }
    return std::string_view::npos;
}

// The names of "bus_name": a cell array of quoted texts, read as MATLAB reads
// it (blanks and commas separate the texts of a row, ";" and line ends end a
// row) and taken in MATLAB's order of its elements, column by column. Blanks
// around a name are dropped. Anything else is refused, naming the text.
std::vector<std::string> read_bus_names(std::string_view value) {
    constexpr std::string_view table = "bus_name";
    const auto refuse = [&](const std::string& what) {
        std::ostringstream text;
        text << "MATPOWER " << table << " " << what;
        throw std::invalid_argument(text.str());
    };
    const auto not_a_cell = [&] { refuse("holds " + value_text(value) + ", which is not a cell array of texts"); };
    if (value.size() < 2 || value.front() != '{') not_a_cell();
    std::vector<std::string> items;
    std::vector<std::size_t> row_lengths;
    std::size_t row = 0;  // texts in the current row
    const auto end_row = [&] {
        if (row > 0) row_lengths.push_back(row);
        row = 0;
    };
    std::size_t i = 1;
    for (;;) {
        if (i >= value.size()) not_a_cell();
        const char c = value[i];
        if (c == '}') {
            if (i + 1 != value.size()) not_a_cell();
            break;
        }
        if (c == ';' || c == '\n') {
            end_row();
            ++i;
        } else if (c == ',' || is_space(c)) {
            ++i;
        } else {
            const auto separates = [](char d) { return is_space(d) || d == ',' || d == ';' || d == '}'; };
            std::string name;
            std::size_t end = c == '\'' || c == '"' ? quoted_text(value, i, &name) : i;
            if (end != i && end != std::string_view::npos && (end == value.size() || separates(value[end]))) {
                items.push_back(repair_utf8(trim(name)));
                ++row;
                i = end;
                continue;
            }
            end = std::min(end, value.size());
            while (end < value.size() && !separates(value[end])) ++end;
            refuse("row " + std::to_string(row_lengths.size() + 1) + " holds " + value_text(value.substr(i, end - i)) +
                   ", which is not a quoted text");
        }
    }
    end_row();
    for (std::size_t r = 1; r < row_lengths.size(); ++r)
        if (row_lengths[r] != row_lengths[0])
            refuse("row " + std::to_string(r + 1) + " has " + std::to_string(row_lengths[r]) + " values, row 1 has " +
                   std::to_string(row_lengths[0]) + ": the rows of a table must be of one length");
    if (row_lengths.size() < 2 || row_lengths[0] < 2) return items;
    // MATLAB numbers the elements of a matrix column by column.
    const std::size_t rows = row_lengths.size();
    const std::size_t columns = row_lengths[0];
    std::vector<std::string> ordered;
    ordered.reserve(items.size());
    for (std::size_t k = 0; k < columns; ++k)
        for (std::size_t r = 0; r < rows; ++r) ordered.push_back(std::move(items[r * columns + k]));
    return ordered;
}

void apply_bus_names(std::vector<std::string>& names, MatpowerCase& mp_case) {
    const std::size_t n = std::min(names.size(), mp_case.buses.size());
    for (std::size_t i = 0; i < n; ++i) mp_case.buses[i].name = std::move(names[i]);
}

// baseMVA: a number as MATLAB writes one and nothing else. A value that is
// not a number (an expression too, or nothing), or out of the range of a
// double, is refused with the value given.
void apply_base_mva(std::string_view value_part, MatpowerCase& mp_case) {
    const std::string_view text = trim(value_part);
    errno = 0;
    std::size_t used = 0;
    const auto value = parse_double_prefix(text, &used);
    if (!value || used != text.size() || !matlab_number(text))
        throw std::invalid_argument(io_messages::kMatpowerBaseNotPositive + value_text(text));
    if (errno == ERANGE) throw std::out_of_range(io_messages::kMatpowerBaseNotPositive + value_text(text));
    // Every per-unit value of the case is on this base.
    if (!std::isfinite(*value) || *value <= 0.0)
        throw std::invalid_argument(io_messages::kMatpowerBaseNotPositive + number_text(*value));
    mp_case.base_mva = *value;
}

// The whole-table assignments that the reader takes, by key; "version" names
// the format and is taken as read.
using TableRead = void (*)(std::string_view key, std::string_view value, MatpowerCase& mp_case, Assigned& assigned);
struct TableKey {
    std::string_view key;
    TableRead read;
};

// A table of rows of at least `Minimum` values, one record of `List` each.
template <auto List, auto Read, std::size_t Minimum>
void read_list(std::string_view key, std::string_view value, MatpowerCase& mp_case, Assigned& assigned) {
    read_table(value, key, Minimum, mp_case.*List, assigned, Read);
}

constexpr TableKey kTables[] = {
    {"version", nullptr},
    {"baseMVA", [](std::string_view, std::string_view v, MatpowerCase& c, Assigned&) { apply_base_mva(v, c); }},
    {"bus", read_list<&MatpowerCase::buses, read_bus, 13>},
    {"bus_name", [](std::string_view, std::string_view v, MatpowerCase&, Assigned& a) { a.names = read_bus_names(v); }},
    {"areas", read_list<&MatpowerCase::areas, read_area, 1>},
    {"gen", read_list<&MatpowerCase::generators, read_generator, 10>},
    {"gencost",
     [](std::string_view k, std::string_view v, MatpowerCase&, Assigned& a) { a.costs = read_matrix(v, k); }},
    {"branch", read_list<&MatpowerCase::branches, read_branch, 13>},
    {"dcbus", read_list<&MatpowerCase::dc_buses, read_dc_bus, 8>},
    {"busdc", read_list<&MatpowerCase::dc_buses, read_dc_bus, 8>},
    {"dcconv", read_list<&MatpowerCase::dc_converters, read_dc_converter, 34>},
    {"convdc", read_list<&MatpowerCase::dc_converters, read_dc_converter, 34>},
    {"dcbranch", read_list<&MatpowerCase::dc_branches, read_dc_branch, 9>},
    {"branchdc", read_list<&MatpowerCase::dc_branches, read_dc_branch, 9>},
    {"dcline", read_list<&MatpowerCase::dc_lines, read_dc_line, 17>},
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
// ends a row. Blank statements are dropped, so that they cost nothing.
struct MatlabCode {
    struct Span {
        std::size_t begin;
        std::size_t end;
    };
    struct Statement : Span {
        std::size_t source;  // where it starts in the script's text
    };
    std::string code;
    std::vector<Statement> statements;  // in `code`, without their separators
    std::vector<Span> texts;            // the quoted texts in `code`, quotes included, in order
    // Where the first text that its line ends before its closing quote starts
    // in the script's text, or npos.
    std::size_t unclosed_text = std::string_view::npos;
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
    std::size_t source = 0;  // and in `text`
    int blocks = 0;          // block comments open
    bool line_start = true;
    const auto end_statement = [&](char separator) {
        const auto first = std::find_if(code.begin() + static_cast<std::ptrdiff_t>(begin), code.end(),
                                        [](char c) { return !is_space(c); });
        if (first == code.end()) {
            code.resize(begin);
            return;
        }
        out.statements.push_back({{begin, code.size()}, source});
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
        if (code.size() == begin) source = i;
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
                else if (out.unclosed_text == std::string_view::npos) out.unclosed_text = i;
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
    end_statement('\n');
    return out;
}

// Calls `visit` with every statement of the script, in order, in two forms:
// compact, with the commas within brackets taken as blanks and the blanks
// dropped except one between two word characters (for recognising a
// statement), and as written, with each run of blanks made one blank (for
// naming it), after the statement itself. Only the first kStatementLength
// characters of a statement are kept (enough for every statement the reader
// recognises); `visit` learns whether the statement was longer.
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
        if (!compact.empty()) visit(span, std::string_view(compact), std::string_view(written), longer);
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

// The line of the script's text on which `at` stands, from 1.
std::size_t line_of(std::string_view text, std::size_t at) {
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool is_one_of(std::string_view word, std::initializer_list<std::string_view> words) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

// The name that a statement starts with (a keyword or a variable).
std::string_view leading_word(std::string_view statement) {
    std::size_t length = 0;
    while (length < statement.size() && is_name_char(statement[length])) ++length;
    return statement.substr(0, length);
}

// The words that start a clause of control flow, which may hold a statement
// on the same line ("if x mpc.baseMVA = 10").
bool starts_clause(std::string_view word) {
    return is_one_of(word, {"if", "elseif", "else", "for", "parfor", "while", "switch", "case", "otherwise", "try",
                            "catch", "spmd", "do", "until", "unwind_protect", "unwind_protect_cleanup"});
}

// Where a statement stands when MATLAB runs the case.
struct Place {
    enum Kind : unsigned char {
        kRuns,
        // Within control flow (if, for, while, switch, try and the like),
        // which the reader does not evaluate, or within a function after the
        // file's first one (or after the code of a script), which runs only
        // when called; `opener` is the statement that opened it.
        kWithin,
        // After a "return" within control flow (`opener`), which may end the
        // script before it.
        kAfterConditionalReturn,
        // After a "return" that runs: never run.
        kAfterReturn,
    };
    Kind kind = kRuns;
    const MatlabCode::Statement* opener = nullptr;
    bool other_function = false;  // within a function after the file's first one
};

// Whether `statement` holds `word` as a word of its code (not within a text).
bool holds_word(std::string_view statement, std::string_view word) {
    char quote = 0;
    for (std::size_t at = 0; at < statement.size(); ++at) {
        const char c = statement[at];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '"' || (c == '\'' && (at == 0 || !(is_word_char(statement[at - 1]) || statement[at - 1] == ')' ||
                                                    statement[at - 1] == ']' || statement[at - 1] == '\'')))) {
            quote = c;
            continue;
        }
        if (statement.compare(at, word.size(), word) == 0 && (at == 0 || !is_name_char(statement[at - 1])) &&
            (at + word.size() == statement.size() || !is_name_char(statement[at + word.size()])))
            return true;
    }
    return false;
}

// Whether the statement calls "error" (in function or command form).
bool is_error_call(std::string_view statement) {
    if (leading_word(statement) != "error" || assignment_sign(statement) != std::string_view::npos) return false;
    const std::string_view rest = trim(statement.substr(5));
    return rest.empty() || rest.front() == '(' || is_space(statement[5]);
}

// Follows the statements of a script in order and tells where each stands.
class StatementPlace {
public:
    // Takes the next statement (trimmed).
    Place step(const MatlabCode::Statement& span, std::string_view statement) {
        Place place = locate(span, statement);
        place.other_function = second_function_ != nullptr;
        return place;
    }

    // The "return" that ended the script, or nullptr.
    const MatlabCode::Statement* returned() const { return returned_; }

private:
    Place locate(const MatlabCode::Statement& span, std::string_view statement) {
        const std::string_view word = leading_word(statement);
        if (word == "function") {
            if ((functions_ > 0 || code_) && !second_function_) second_function_ = &span;
            ++functions_;
            open_.push_back({&span, true});
            return {};
        }
        if (is_one_of(word, {"if", "for", "parfor", "while", "switch", "try", "spmd", "do", "unwind_protect"})) {
            open_.push_back({&span, false});
            ++control_;
            if (second_function_) return {};
            if (returned_) return {Place::kAfterReturn, nullptr};
            // A clause may hold its statements on its own line.
            if (!conditional_return_ && holds_word(statement, "return")) conditional_return_ = &span;
            return {};
        }
        if (is_one_of(word, {"end", "endif", "endfor", "endparfor", "endwhile", "endswitch", "end_try_catch",
                             "endspmd", "until", "end_unwind_protect", "endfunction"})) {
            if (!open_.empty()) {
                if (!open_.back().function) --control_;
                open_.pop_back();
            }
            return {};
        }
        code_ = true;
        if (returned_ && !second_function_) return {Place::kAfterReturn, nullptr};
        if (control_ > 0)
            for (auto it = open_.rbegin(); it != open_.rend(); ++it)
                if (!it->function) {
                    if (word == "return" && !conditional_return_ && !second_function_)
                        conditional_return_ = it->statement;
                    return {Place::kWithin, it->statement};
                }
        if (second_function_) return {Place::kWithin, second_function_};
        if (conditional_return_) return {Place::kAfterConditionalReturn, conditional_return_};
        if (statement == "return") returned_ = &span;
        return {};
    }

    struct Open {
        const MatlabCode::Statement* statement;
        bool function;
    };
    std::vector<Open> open_;
    std::size_t control_ = 0;
    std::size_t functions_ = 0;
    bool code_ = false;  // a statement that is no function line came first
    const MatlabCode::Statement* second_function_ = nullptr;
    const MatlabCode::Statement* returned_ = nullptr;
    const MatlabCode::Statement* conditional_return_ = nullptr;  // the block that holds the first one
};

// A table assigned where the script would not assign it when run is
// refused, naming the table, the statement that keeps it from running and
// their lines.
[[noreturn]] void refuse_not_run(std::string_view table, const MatlabCode::Statement& statement, const Place& place,
                                 const MatlabCode& script, std::string_view text) {
    const std::string_view code = script.code;
    const MatlabCode::Statement& opener = *place.opener;
    std::ostringstream message;
    message << "MATPOWER " << table << " is assigned on line " << line_of(text, statement.source)
            << (place.kind == Place::kAfterConditionalReturn ? " after the return within \"" : " within \"")
            << value_text(code.substr(opener.begin, opener.end - opener.begin)) << "\" (line "
            << line_of(text, opener.source) << "), which the reader does not run";
    throw std::invalid_argument(message.str());
}

// A call of "error" that runs: MATLAB does not load the case.
[[noreturn]] void refuse_error_call(std::string_view statement, const MatlabCode::Statement& span,
                                    std::string_view text) {
    std::ostringstream message;
    message << "MATPOWER case stops with an error on line " << line_of(text, span.source) << ": "
            << value_text(statement);
    throw std::invalid_argument(message.str());
}

// Which unit conversions the script holds, and a warning for every table the
// reader does not use and every other statement that changes the case.
struct UnitConversions {
    bool ohms = false;
    bool kw = false;
};

// places: per statement of the script, where it stands (StatementPlace).
UnitConversions scan_statements(const MatlabCode& script, std::string_view text, const std::vector<Place>& places,
                                MatpowerCase& mp_case) {
    UnitConversions found;
    bool vbase = false;  // Vbase and Sbase hold the bases that the Ohm conversion divides by
    bool sbase = false;
    for_each_statement(script, [&](const MatlabCode::Statement& span, std::string_view s, std::string_view written,
                                   bool longer) {
        const Place& place = places[static_cast<std::size_t>(&span - script.statements.data())];
        if (place.kind == Place::kAfterReturn) return;  // never run
        if (s.rfind("function ", 0) == 0) return;
        const std::size_t eq = assignment_sign(s);
        if (eq == std::string_view::npos) {
            // A call of error that may run, as control flow decides (one that
            // runs refuses the case; one in another function is never called).
            if (is_error_call(s) && !place.other_function)
                mp_case.logger.add_warning(io_messages::kMatpowerStatementNotRun, "",
                                           repair_utf8(written) + (longer ? "..." : ""));
            return;
        }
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
            if (place.kind != Place::kRuns) refuse_not_run("branch", span, place, script, text);
            found.ohms = true;
            return;
        }
        if (!longer && is_kw_statement(s)) {
            if (place.kind != Place::kRuns) refuse_not_run("bus", span, place, script, text);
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
            // A quoted text is one token, whatever it holds.
            std::size_t end = i;
            if (block[i] == '\'' || block[i] == '"') end = std::min(quoted_text(block, i, nullptr), block.size());
            while (end < block.size() && !is_space(block[end]) && block[end] != ',' && block[end] != ';' &&
                   block[end] != '%')
                ++end;
            if (!row_broken) {
                const std::string_view token = block.substr(i, end - i);
                if (const auto value = matlab_number(token)) {
                    matrix.values.push_back(*value);
                } else {
                    const std::size_t column = matrix.values.size() - matrix.row_start.back() + 1;
                    matrix.stops.push_back({matrix.n_rows(), column, std::string(token)});
                    row_broken = true;
                }
            }
            i = end;
        }
    }
    end_row();
    return matrix;
}

namespace {

[[noreturn]] void refuse_unclosed_text(std::string_view text, std::size_t at) {
    const std::size_t line_end = std::min(text.find('\n', at), text.size());
    std::ostringstream message;
    message << "MATPOWER line " << line_of(text, at) << " holds " << value_text(text.substr(at, line_end - at))
            << ", a text that is not closed on its line";
    throw std::invalid_argument(message.str());
}

}  // namespace

bool parse_matpower_text(MatpowerCase& mp_case, std::string_view text, const std::string& path) {
    // A byte-order mark is no part of the script; a carriage return alone
    // ends a line.
    std::string storage;
    text = plain_text(text, storage);
    // The tables are read from the script's statements, as MATLAB reads
    // them: never from comments or texts. A script that MATLAB would not
    // parse is refused.
    const MatlabCode script = read_matlab_code(text);
    if (script.unclosed_text != std::string_view::npos) refuse_unclosed_text(text, script.unclosed_text);
    const std::string_view code = script.code;
    Assigned assigned;
    StatementPlace places;
    std::vector<Place> place_of;
    place_of.reserve(script.statements.size());
    bool has_bus = false, has_gen = false, has_branch = false;
    bool after_return = false;  // a statement stands after a return that runs
    for (const auto& span : script.statements) {
        const std::string_view statement = trim(code.substr(span.begin, span.end - span.begin));
        const Place& place = place_of.emplace_back(places.step(span, statement));
        if (place.kind == Place::kAfterReturn) {
            after_return = true;
            continue;
        }
        if (place.kind == Place::kRuns && is_error_call(statement)) refuse_error_call(statement, span, text);
        if (starts_clause(leading_word(statement))) {
            // A table assigned on the line of the clause runs only as the clause decides.
            for (std::size_t at = statement.find("mpc."); at != std::string_view::npos;
                 at = statement.find("mpc.", at + 1)) {
                const std::string_view rest = statement.substr(at);
                const std::size_t eq = assignment_sign(rest);
                if (eq == std::string_view::npos) continue;
                const std::string_view key = trim(rest.substr(4, eq - 4));
                if (const TableKey* table = find_table(key); table && table->read)
                    refuse_not_run(key, span, {Place::kWithin, &span}, script, text);
            }
            continue;
        }
        if (statement.rfind("mpc.", 0) != 0) continue;
        const std::size_t eq = assignment_sign(statement);
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(statement.substr(4, eq - 4));
        const TableKey* table = find_table(key);
        if (!table || !table->read) continue;
        if (place.kind != Place::kRuns) refuse_not_run(key, span, place, script, text);
        table->read(table->key, trim(statement.substr(eq + 1)), mp_case, assigned);
        has_bus = has_bus || key == "bus";
        has_gen = has_gen || key == "gen";
        has_branch = has_branch || key == "branch";
    }
    if (assigned.names) apply_bus_names(*assigned.names, mp_case);
    if (assigned.costs) apply_cost_table(*assigned.costs, mp_case);
    convert_units(scan_statements(script, text, place_of, mp_case), mp_case);
    if (after_return)
        mp_case.logger.add_warning(io_messages::kMatpowerAfterReturn, "",
                                   "line " + std::to_string(line_of(text, places.returned()->source)));
    // MATPOWER refuses a case without any of these tables (an empty one is a
    // table). A file without a bus table is no case at all (a script, a
    // function) and is told so alone; a case's missing tables are each named.
    if (!has_bus) {
        mp_case.logger.add_error(io_messages::kMatpowerNoBusData, path);
        return false;
    }
    if (!has_gen) mp_case.logger.add_error(io_messages::kMatpowerNoGeneratorData, path);
    if (!has_branch) mp_case.logger.add_error(io_messages::kMatpowerNoBranchData, path);
    return has_gen && has_branch;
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
    carriage_returns_to_line_feeds(text);  // in place, not in a copy
    return parse_matpower_text(mp_case, text, path);
}

}  // namespace mivo
