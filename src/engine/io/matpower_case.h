#pragma once
// The tables of a MATPOWER case file, read without evaluating the script:
// its statements are read as MATLAB reads them (comments, quoted texts and
// continuations are never taken for code), and the assignments of the known
// tables are read as matrices of numbers, one plain record per row, in file
// order. Of the other statements, the two unit conversions of the
// distribution cases (branch impedances from Ohms to p.u., loads from kW to
// MW) are applied; every other table assigned and every other statement that
// changes `mpc` is named in a warning.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "utils/logger.h"

namespace mivo {

struct MatpowerArea {
    int32_t AREA_I = 0;
    int32_t PRICE_REF_BUS = 0;
};

struct MatpowerBus {
    int32_t BUS_I = 0;
    int32_t BUS_TYPE = 0;
    double PD = 0.0, QD = 0.0, GS = 0.0, BS = 0.0;
    int32_t BUS_AREA = 1;
    double VM = 1.0, VA = 0.0, BASE_KV = 0.0;
    int32_t ZONE = 1;
    double VMAX = 1.1, VMIN = 0.9;
    double LAM_P = 0.0, LAM_Q = 0.0, MU_VMAX = 0.0, MU_VMIN = 0.0;
    double BUS_X = 0.0, BUS_Y = 0.0;
    std::string name;
};

struct MatpowerGenerator {
    int32_t GEN_BUS = 0;
    double PG = 0.0, QG = 0.0, QMAX = 0.0, QMIN = 0.0, VG = 1.0, MBASE = 100.0;
    int32_t GEN_STATUS = 1;
    double PMAX = 0.0, PMIN = 0.0;
    double PC1 = 0.0, PC2 = 0.0, QC1MIN = 0.0, QC1MAX = 0.0, QC2MIN = 0.0, QC2MAX = 0.0;
    double RAMP_AGC = 0.0, RAMP_10 = 0.0, RAMP_30 = 0.0, RAMP_Q = 0.0, APF = 0.0;
    double MU_PMAX = 0.0, MU_PMIN = 0.0, MU_QMAX = 0.0, MU_QMIN = 0.0;
    // From "gencost".
    double STARTUP = 0.0, SHUTDOWN = 0.0, COST_C0 = 0.0, COST_C1 = 0.0, COST_C2 = 0.0;
};

struct MatpowerBranch {
    int32_t F_BUS = 0, T_BUS = 0;
    double BR_R = 0.0, BR_X = 0.0, BR_B = 0.0;
    double RATE_A = 0.0, RATE_B = 0.0, RATE_C = 0.0;
    double TAP = 1.0, SHIFT = 0.0;
    int32_t BR_STATUS = 1;
    double ANGMIN = -360.0, ANGMAX = 360.0;
    double PF = 0.0, QF = 0.0, PT = 0.0, QT = 0.0;
    double MU_SF = 0.0, MU_ST = 0.0, MU_ANGMIN = 0.0, MU_ANGMAX = 0.0;
    // Branch-control extension (rows of exactly 37 values).
    double VF_SET = 0.0, VT_SET = 0.0, TAP_MAX = 0.0, TAP_MIN = 0.0, CONV = 0.0, BEQ = 0.0, K2 = 0.0;
    double BEQ_MIN = 0.0, BEQ_MAX = 0.0, SH_MIN = 0.0, SH_MAX = 0.0, GSW = 0.0;
    double ALPH1 = 0.0, ALPH2 = 0.0, ALPH3 = 0.0, KDP = 0.0;
    bool extended = false;
};

struct MatpowerDcBus {
    int32_t BUSDC_I = 0, GRIDDC = 0;
    double PDC = 0.0, VDC = 1.0, BASE_KVDC = 0.0, VDCMAX = 1.1, VDCMIN = 0.9, CDC = 0.0;
};

struct MatpowerDcConverter {
    int32_t BUSDC_I = 0, BUSAC_I = 0, TYPE_DC = 0, TYPE_AC = 0;
    double P_G = 0.0, Q_G = 0.0;
    int32_t ISLCC = 0;
    double VTAR = 1.0, RTF = 0.0, XTF = 0.0;
    int32_t TRANSFORMER = 0;
    double TM = 0.0, BF = 0.0;
    int32_t FILTER = 0;
    double RC = 0.0, XC = 0.0;
    int32_t REACTOR = 0;
    double BASEKVAC = 0.0, VMMAX = 1.1, VMMIN = 0.9, IMAX = 0.0;
    int32_t STATUS = 1;
    double LOSSA = 0.0, LOSSB = 0.0, LOSSCREC = 0.0, LOSSCINV = 0.0, DROOP = 0.0, PDCSET = 0.0;
    double VDCSET = 1.0, DVDCSET = 0.0, PACMAX = 0.0, PACMIN = 0.0, QACMAX = 0.0, QACMIN = 0.0;
};

struct MatpowerDcBranch {
    int32_t F_BUSDC = 0, T_BUSDC = 0;
    double BRDC_R = 0.0, BRDC_L = 0.0, BRDC_C = 0.0, RATEDC_A = 0.0, RATEDC_B = 0.0, RATEDC_C = 0.0;
    int32_t BRDC_STATUS = 1;
};

// A row of "dcline": a DC line that MATPOWER models as two generators, one
// drawing PF at the from bus and one giving PF - (LOSS0 + LOSS1 PF) at the to
// bus, holding VF and VT. PT, QF and QT are results of a solved case.
struct MatpowerDcLine {
    int32_t F_BUS = 0, T_BUS = 0, BR_STATUS = 1;
    double PF = 0.0, PT = 0.0, QF = 0.0, QT = 0.0, VF = 1.0, VT = 1.0;
    double PMIN = 0.0, PMAX = 0.0, QMINF = 0.0, QMAXF = 0.0, QMINT = 0.0, QMAXT = 0.0;
    double LOSS0 = 0.0, LOSS1 = 0.0;
};

struct MatpowerCase {
    std::vector<MatpowerArea> areas;
    std::vector<MatpowerBus> buses;
    std::vector<MatpowerGenerator> generators;
    std::vector<MatpowerBranch> branches;
    std::vector<MatpowerDcBus> dc_buses;
    std::vector<MatpowerDcConverter> dc_converters;
    std::vector<MatpowerDcBranch> dc_branches;
    std::vector<MatpowerDcLine> dc_lines;
    double base_mva = 100.0;
    Logger logger;
};

// The rows of one bracketed block, stored flat: row i is
// values[row_start[i] .. row_start[i + 1]).
struct MatpowerMatrix {
    std::vector<double> values;
    std::vector<std::size_t> row_start{0};
    // A text that is not a number, which ended row `row` (from 0) at column
    // `column` (from 1).
    struct Stop {
        std::size_t row;
        std::size_t column;
        std::string text;
    };
    std::vector<Stop> stops;

    std::size_t n_rows() const { return row_start.size() - 1; }
    std::span<const double> row(std::size_t i) const {
        return {values.data() + row_start[i], row_start[i + 1] - row_start[i]};
    }
};

// The numbers of the block between the first "[" of `piece` and the first "]"
// after it. Blanks and commas separate numbers; a ";" or a line end ends a
// row; "%" starts a comment that runs to the line end; decimal numbers and
// Inf, inf, NaN and nan (with an optional sign) are numbers, as in MATLAB. A
// text that is not wholly a number (a quoted text whole) ends its row (the
// rest up to the next ";" or line end is dropped) and is noted in `stops`.
// Empty rows are not kept.
MatpowerMatrix parse_matpower_matrix(std::string_view piece);

// Parses the case text (`path` only names the file in messages), as MATLAB
// runs it: a later assignment of a table replaces the earlier one, the bus
// names and generator costs apply whatever the order of the tables, and
// nothing after a "return" is read. Status columns are read as MATPOWER
// reads them (a unit in service above 0, a branch at any status but 0).
// Returns whether the "bus", "gen" and "branch" tables were all assigned (an
// empty table counts); else logs "No bus data" alone, or each of "No
// generator data" and "No branch data" that holds. Throws std::invalid_argument
// (ValueError) for a table whose value is not one bracketed block of
// numbers, for a text in a table that is not wholly a number, for rows of
// different lengths in one table, for a row shorter than its table's minimum,
// for an integer column that is not a whole number within the 32-bit range,
// for a bus type other than 1 to 4, for a negative tap ratio, for bus names
// that are not a cell array of quoted texts, for a quoted text not closed on
// its line, for a call of "error" that runs, and for a table assigned within
// control flow, after a "return" within control flow or within a second
// function, which the reader does not run; for a baseMVA value that is not a
// number (an expression or nothing too) std::invalid_argument, and
// std::out_of_range for one out of the range of a double, each giving the
// value.
bool parse_matpower_text(MatpowerCase& mp_case, std::string_view text, const std::string& path);

// Reads the file and parses it; a file that cannot be opened logs
// "Unable to open MATPOWER file" and returns false.
bool parse_matpower_case(MatpowerCase& mp_case, const std::string& path);

}  // namespace mivo
