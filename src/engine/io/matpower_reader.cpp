/*
 * Turns the row tables of a parsed MATPOWER case into devices of a grid, either from a case
 * already in memory or straight from a file name. The bus steps run first and return maps from
 * MATPOWER numbers to the shared bus objects; the later steps look up their ends there, log an
 * error for a row whose bus is absent and go on with the next. Because the bus objects are shared,
 * later steps also write to them: generators and DC lines set the starting voltage, and converter
 * rows among the branches mark a bus as DC. Hence the order in `add_matpower_case` matters. A
 * branch from a bus to itself that cannot be expressed as a shunt throws and ends the conversion.
 */
#include "engine/io/matpower_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/assets/all_devices.h"
#include "engine/io/hvdc_import.h"
#include "engine/io/io_messages.h"
#include "utils/enumerations.h"

namespace mivo {

namespace {

// Pi / 180. MATPOWER gives bus angles and branch shifts in degrees, while the devices built here
// receive radians, so a SHIFT of 30 becomes about 0.5236.
constexpr double kDegToRad = 0.017453292519943295;
constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kTwoPi = 6.283185307179586;
// The rating given to a device whose row states none. A RATE_A of 0 means "unlimited" in MATPOWER,
// and a literal rating of 0 would say the opposite; branches and DC branches that get this value
// are also created with monitoring off.
constexpr double kNoRate = 10000.0;

// "from_to_1", written in place.
std::string branch_name(int32_t from, int32_t to) {
    // An int32_t takes at most 11 characters ("-2147483648"), so the longest name is 11 + 1 + 11 +
    // 1 + 1 = 25 characters and fits. `to_chars` writes no terminating zero, which is why the
    // string is built from the two pointers.
    char text[32];
    char* end = std::to_chars(text, text + 11, from).ptr;
    *end++ = '_';
    end = std::to_chars(end, end + 11, to).ptr;
    *end++ = '_';
    *end++ = '1';
    return std::string(text, end);
}
std::string pair_text(int32_t from, int32_t to) { return std::to_string(from) + "->" + std::to_string(to); }

// The entries of `map` for the two ends of a row; nothing, with the error
// `missing` naming the pair, when either end is not there.
template <typename Map>
std::optional<std::pair<const typename Map::mapped_type*, const typename Map::mapped_type*>> find_ends(
    const Map& map, int32_t from, int32_t to, const char* missing, Logger& logger) {
    const auto f = map.find(from);
    const auto t = map.find(to);
    if (f == map.end() || t == map.end()) {
        logger.add_error(missing, pair_text(from, to));
        return std::nullopt;
    }
    // The pointers lead into `map` itself, so they hold only while the map lives and its entries
    // stay in place. The callers take the map by const reference and use the pair within one row.
    return std::make_pair(&f->second, &t->second);
}

// The last component of the path.
std::string file_name_of(const std::string& path) {
    // Splits at "/" only: "cases/case9.m" gives "case9.m", and a path without a slash is returned
    // whole. `read_matpower` uses the result, extension included, as the name of the grid.
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::shared_ptr<Load> make_load(uint64_t nt, const std::shared_ptr<Bus>& bus, std::string name, std::string code,
                                double P, double Q, bool active) {
    // P and Q go in as the table has them, in MW and MVAr. DC loads use the same helper with Q at
    // 0.
    return std::make_shared<Load>(nt, bus, std::move(name), "", std::move(code), 0.0, 0.0, 0.0, 0.0, P, Q, 1200.0,
                                  active);
}

// The plain transformer of a branch row; the extended one changes a few of
// its arguments afterwards through `extend`.
struct TransformerArgs {
    // These defaults are what a branch without control columns gets: both controls fixed, so the
    // tap and the shift stay at the values of the row. The limits and set points matter to the
    // extended rows, which overwrite them before the transformer is built. The phase limits are in
    // radians.
    double tap_module_max = 1.1, tap_module_min = 0.9;
    double tap_phase_max = 0.5, tap_phase_min = -0.5;
    double vset = 1.0, Pset = 0.0, Qset = 0.0;
    TapModuleControl module_mode = TapModuleControl::fixed;
    TapPhaseControl phase_mode = TapPhaseControl::fixed;
};

std::shared_ptr<Transformer2W> make_transformer(uint64_t nt, const std::string& name,
                                                const std::shared_ptr<Bus>& from, const std::shared_ptr<Bus>& to,
                                                bool active, double rate, bool monitor, double r, double x, double b,
                                                double tap_module, double tap_phase, const TransformerArgs& a) {
    // The arguments are matched by position and most are plain doubles, so one inserted or swapped
    // here would still compile and land in the wrong parameter. The nominal voltages of the two
    // windings are taken from the buses, so these must have their final Vnom before this call.
    return std::make_shared<Transformer2W>(
        nt, name, "", name, from, to, from->Vnom, to->Vnom, rate, 0.0, 0.0, 0.0, 0.0, active, rate, r, x, 0.0, b,
        tap_module, a.tap_module_max, a.tap_module_min, tap_phase, a.tap_phase_max, a.tap_phase_min, 0.0, 100.0, 0.0,
        0.0, a.vset, a.Pset, a.Qset, 20.0, 20.0, 0.0033, a.module_mode, a.phase_mode, 1.0, 1.4, monitor, 1e-20, 1e-20,
        1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 1e-20, WindingsConnection::GG, 0.0, 0.0, BuildStatus::Commissioned, 5, 2,
        2, 0.01, 90.0, TapChangerTypes::NoRegulation, nullptr, 0.0, true);
}

// One of the two controls of a converter: the quantity held, its set point, and the bus where it
// is held. `device` stays null when the caller names no bus, as for the rows of the DC converter
// table.
struct ConverterControl {
    ConverterControlType type = ConverterControlType::Q_ac;
    double value = 0.0;
    std::shared_ptr<PhysicalDevice> device;
};

std::shared_ptr<Vsc> make_converter(uint64_t nt, const std::shared_ptr<Bus>& dc_bus,
                                    const std::shared_ptr<Bus>& ac_bus, const std::string& name, bool active,
                                    double rate, double kdp, double alpha1, double alpha2, double alpha3,
                                    const ConverterControl& c1, const ConverterControl& c2) {
    // The arguments after contingency_enabled keep the constructor's
    // defaults (no capex or opex, commissioned, the droop settings, cost 100);
    // the controls are set afterwards, as the constructor would store them.
    auto vsc = std::make_shared<Vsc>(nt, dc_bus, ac_bus, name, "", name, active, rate, kdp, alpha1, alpha2, alpha3,
                                     0.0, 0.0, 100.0, 1.0, 1.4, true);
    // Each assignment replaces the whole profile with one of `nt` steps that all hold the same
    // value, so both controls are constant over time.
    vsc->control1 = Profile<ConverterControlType>(nt, c1.type);
    vsc->control2 = Profile<ConverterControlType>(nt, c2.type);
    vsc->control1_val = Profile<double>(nt, c1.value);
    vsc->control2_val = Profile<double>(nt, c2.value);
    vsc->control1_dev = Profile<std::shared_ptr<PhysicalDevice>>(nt, c1.device);
    vsc->control2_dev = Profile<std::shared_ptr<PhysicalDevice>>(nt, c2.device);
    return vsc;
}

void add_line(MultiCircuit& grid, const MatpowerBranch& row, const std::string& name,
              const std::shared_ptr<Bus>& from, const std::shared_ptr<Bus>& to, bool active, double rate,
              bool monitor) {
    grid.add_line(std::make_shared<Line>(grid.nt, name, "", name, from, to, row.BR_R, row.BR_X, row.BR_B, rate,
                                         active, 0.0, 100.0, 0.0, 0.0, 0.0, 0.0, 0.5, 1.0, 20.0, 20.0, 0.0033,
                                         nullptr, nullptr, nullptr, 1.0, 1.4, monitor, 1e-20, 1e-20, 1e-20, 1e-20,
                                         1e-20, 1e-20, 0.0, 0.0, BuildStatus::Commissioned, nullptr, 0, 0.0, true));
}

// A branch from a bus to itself adds to its bus what MATPOWER's admittance
// matrix adds: its four admittances at one bus, ys (1/t^2 + 1 - 2 cos(shift)/t)
// + j b/2 (1/t^2 + 1), t being its tap ratio (1 for 0). That is a shunt, in MW
// and MVAr at 1 p.u.; a branch without impedance whose tap or shift leaves
// its series part, and an extended row that sets a control, are refused.
void add_branch_to_itself(MultiCircuit& grid, const MatpowerBranch& row, std::size_t position,
                          const std::string& name, const std::shared_ptr<Bus>& bus, bool active, Logger& logger) {
    // Throws instead of logging, so it never returns to the code after it and the conversion stops
    // with the grid partly filled. `position` counts rows from 1.
    const auto refuse = [&](const char* why) {
        throw std::invalid_argument("MATPOWER branch row " + std::to_string(position) + " joins bus " +
                                    std::to_string(row.F_BUS) + " with itself " + why);
    };
    if (row.extended && (row.PF != 0.0 || row.QF != 0.0 || row.PT != 0.0 || row.QT != 0.0 || row.VF_SET != 0.0 ||
                         row.VT_SET != 0.0))
        refuse("and sets a control, which such a branch cannot hold");
    // Example: with a tap of 0.5 and no shift the factor is 4 + 1 - 4 = 1, so the full series
    // admittance remains and the charging term is b/2 times 5. With a tap of 1 and no shift it is
    // 1 + 1 - 2 = 0: the series current cancels and only the charging b is left.
    const double t = row.TAP == 0.0 ? 1.0 : row.TAP;
    const double shift = row.SHIFT * kDegToRad;
    const double series_factor = 1.0 / (t * t) + 1.0 - 2.0 * std::cos(shift) / t;
    std::complex<double> y(0.0, 0.5 * row.BR_B * (1.0 / (t * t) + 1.0));
    // The exact comparison works for the common case, since a tap of 1 and a shift of 0 give 0
    // without rounding. Skipping the division then also lets a branch with zero R and X through,
    // where dividing would give no finite value.
    if (series_factor != 0.0) {
        if (row.BR_R == 0.0 && row.BR_X == 0.0)
            refuse("without impedance but with a tap or shift, which shorts the bus");
        y += series_factor / std::complex<double>(row.BR_R, row.BR_X);
    }
    // Multiplying by the base power turns p.u. admittance into MW and MVAr at 1 p.u.: a pure
    // charging of 0.02 on a base of 100 becomes a shunt of 2 MVAr.
    grid.add_shunt(std::make_shared<Shunt>(grid.nt, bus, name, "", name, y.real() * grid.Sbase, y.imag() * grid.Sbase,
                                           active, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, BuildStatus::Commissioned));
    logger.add_warning(io_messages::kBranchToItselfAsShunt, name);
}

// Lines whose both ends were made DC by converter rows become DC lines.
void replace_lines_between_dc_buses(MultiCircuit& grid, Logger& logger) {
    // The lines are gathered first because the second loop deletes from `grid.lines`, which must
    // not change while it is being walked. The shared pointers in `collected` also keep each line
    // alive after its removal, when its name is still needed for the log.
    std::vector<std::shared_ptr<Line>> collected;
    // Scans the whole grid and not just the lines of this case, so lines that were in the grid
    // before the call are replaced too if both their buses are DC.
    for (const auto& line : grid.lines)
        if (line && line->bus_from && line->bus_to && line->bus_from->is_dc && line->bus_to->is_dc)
            collected.push_back(line);
    for (const auto& line : collected) {
        // Of the impedance only R is carried over, as X and B play no part in steady direct
        // current. Rate and status are read from the first time step and become constant values of
        // the new line.
        grid.add_dc_line(std::make_shared<DcLine>(grid.nt, line->name, "", line->code, line->bus_from, line->bus_to,
                                                  line->R, line->rate[0], line->active[0], line->tolerance, 0.0, 0.0,
                                                  0.0, 0.0, 0.5, 1.0, 20.0, 20.0, 0.0033, 1.0, 1.4, true, 0.0, 0.0,
                                                  BuildStatus::Commissioned));
        grid.delete_line(line);
        logger.add_info(io_messages::kConvertedToDcLine, line->name);
    }
}

}  // namespace

MatpowerAreaMap add_matpower_areas(MultiCircuit& grid, const MatpowerCase& mp_case) {
    MatpowerAreaMap by_number;
    by_number.reserve(mp_case.areas.size());
    for (const auto& row : mp_case.areas) {
        // The area number serves as code and, after "Area ", as name: number 3 gives "Area 3". The
        // map lets the bus rows find the object by that number.
        const std::string number = std::to_string(row.AREA_I);
        auto area = std::make_shared<Area>("Area " + number, "", number, 0.0);
        by_number.emplace(row.AREA_I, area);
        grid.add_area(area);
    }
    return by_number;
}

MatpowerBusMap add_matpower_buses(MultiCircuit& grid, const MatpowerCase& mp_case, const MatpowerAreaMap& areas) {
    MatpowerBusMap by_number;
    by_number.reserve(mp_case.buses.size());
    for (const auto& row : mp_case.buses) {
        // A bus naming an area that the area table lacks is still created, with a null area and no
        // message. This covers cases that have no area table at all.
        const auto area_it = areas.find(row.BUS_AREA);
        std::shared_ptr<Area> area = area_it == areas.end() ? nullptr : area_it->second;
        const std::string code = std::to_string(row.BUS_I);
        // Type 4 is MATPOWER's isolated bus: out of service, with all that
        // hangs on it.
        const bool isolated = row.BUS_TYPE == 4;
        // An isolated bus is stored as PQ and switched off. Its original type survives in the
        // `MatpowerBusRef`, which is what the generator, branch and converter steps consult to
        // switch off what is connected to it.
        const BusMode mode = isolated ? BusMode::PQ : bus_mode_from_int(row.BUS_TYPE);
        auto bus = std::make_shared<Bus>(grid.nt, row.name, "", code, row.BASE_KV, row.VMIN, row.VMAX, -kTwoPi,
                                         kTwoPi, 0.0, 0.0, row.BUS_X, row.BUS_Y, 0.0, 0.0, !isolated,
                                         row.BUS_TYPE == 3, false, false, area, nullptr, nullptr, nullptr, nullptr,
                                         0.0, 0.0, row.VM, row.VA * kDegToRad);
        bus->type = mode;
        by_number.emplace(row.BUS_I, MatpowerBusRef{bus, row.BUS_TYPE});
        grid.add_bus(bus);
        // Demand and shunt are columns of the bus row in MATPOWER but separate devices here, so
        // each is created only if one of its two values is nonzero. Negative values count as well,
        // so a PD of -5 still makes a load.
        if (row.PD != 0.0 || row.QD != 0.0)
            grid.add_load(make_load(grid.nt, bus, "Load@" + row.name, code, row.PD, row.QD, !isolated));
        if (row.GS != 0.0 || row.BS != 0.0)
            grid.add_shunt(std::make_shared<Shunt>(grid.nt, bus, "Shunt@" + row.name, "", code, row.GS, row.BS,
                                                   !isolated, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                                                   BuildStatus::Commissioned));
    }
    return by_number;
}

// DC buses are numbered in a map of their own, so DC bus 1 and AC bus 1 can exist side by side
// without being confused. The table has no status or bus type column, so these buses and their
// loads are always in service.
MatpowerDcBusMap add_matpower_dc_buses(MultiCircuit& grid, const MatpowerCase& mp_case) {
    MatpowerDcBusMap by_number;
    by_number.reserve(mp_case.dc_buses.size());
    for (const auto& row : mp_case.dc_buses) {
        const std::string number = std::to_string(row.BUSDC_I);
        auto bus = std::make_shared<Bus>(grid.nt, number, "", number, row.BASE_KVDC, row.VDCMIN, row.VDCMAX, -kTwoPi,
                                         kTwoPi, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, true, false, true, false, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, 0.0, 0.0, row.VDC, 0.0);
        by_number.emplace(row.BUSDC_I, bus);
        grid.add_bus(bus);
        // Only PDC is tested, as a DC bus has no reactive demand.
        if (row.PDC != 0.0) grid.add_load(make_load(grid.nt, bus, "DcLoad@" + number, number, row.PDC, 0.0, true));
    }
    return by_number;
}

void add_matpower_generators(MultiCircuit& grid, const MatpowerCase& mp_case, const MatpowerBusMap& buses,
                             Logger& logger) {
    for (const auto& row : mp_case.generators) {
        const auto it = buses.find(row.GEN_BUS);
        if (it == buses.end()) {
            logger.add_error(io_messages::kGeneratorBusMissing, std::to_string(row.GEN_BUS));
            continue;
        }
        const MatpowerBusRef& ref = it->second;
        // On a PQ bus (and an isolated one) MATPOWER injects PG and QG and
        // controls no voltage.
        const bool controlled = ref.bus_type != 1 && ref.bus_type != 4;
        // The larger magnitude of the two upper limits serves as nominal power: a PMAX of 250 with
        // a QMAX of 300 gives 300. PMIN and QMIN do not enter.
        const double snom = std::max(std::abs(row.PMAX), std::abs(row.QMAX));
        // As MATPOWER takes it: only a status above 0 is in service.
        const bool active = row.GEN_STATUS > 0 && !ref.isolated();
        // MATPOWER starts a voltage-controlled bus at the set point of its
        // in-service generator (the last one of the bus), whatever the bus
        // row's VM says; the stored voltage guess follows it.
        if (controlled && active) ref.bus->Vm0.fill(row.VG);
        // The cost arguments go in as C1, C2, C0, not in numerical order. `controlled` appears
        // twice and has to agree: it is the voltage control flag and also picks the control mode,
        // V with the set point VG or Q with QG.
        grid.add_generator(std::make_shared<Generator>(
            grid.nt, ref.bus, "gen", "", std::to_string(row.GEN_BUS), row.PG, row.QG, row.VG, controlled, row.QMIN,
            row.QMAX, snom, active, row.PMIN, row.PMAX, row.COST_C1, row.COST_C2,
            row.COST_C0, row.MBASE, true, 0.0, 0.0, std::vector<GeneratorQCurve::Point>{}, false, 1e-20, 1e-20, 1e-20,
            1e-20, 1e-20, 1e-20, 0.0, 0.0, true, BuildStatus::Commissioned, false, 0.0, 0.0, 0.0, 0.0, 1e20, 1e20,
            controlled ? GeneratorControlMode::V : GeneratorControlMode::Q, 1.0, 0.0, 0.8, 0.0, 0.0, 0.0, 0.0, 0.0,
            60.0, nullptr, 1.0, "", false));
    }
}

void add_matpower_branches(MultiCircuit& grid, const MatpowerCase& mp_case, const MatpowerBusMap& buses,
                           Logger& logger) {
    logger.reserve(mp_case.branches.size());  // one entry per branch
    for (const auto& row : mp_case.branches) {
        const auto ends = find_ends(buses, row.F_BUS, row.T_BUS, io_messages::kBranchBusMissing, logger);
        if (!ends) continue;
        const auto& [f_ref, t_ref] = *ends;
        const auto& from = f_ref->bus;
        const auto& to = t_ref->bus;
        const std::string name = branch_name(row.F_BUS, row.T_BUS);
        // Unlike generators, a branch is in service at any status but 0, so -1 counts as on. An
        // isolated bus at either end overrides the row.
        const bool active = row.BR_STATUS != 0 && !f_ref->isolated() && !t_ref->isolated();
        const double rate = row.RATE_A == 0.0 ? kNoRate : row.RATE_A;
        const bool monitor = row.RATE_A != 0.0;
        const double vf = from->Vnom;
        const double vt = to->Vnom;

        // This test comes before those for loops, transformers and lines, because a converter row
        // would otherwise fit one of them. The from bus is taken as the DC side and the to bus as
        // the AC side.
        if (row.extended && row.CONV > 0.0) {
            // Changes the bus object that the grid also holds, so rows read earlier that end at
            // this bus are affected as well. They are sorted out after the loop by
            // `replace_lines_between_dc_buses`.
            from->is_dc = true;
            double conv_rate = std::max({row.RATE_A, row.RATE_B, row.RATE_C});
            if (conv_rate == 0.0) conv_rate = kNoRate;
            ConverterControl c1, c2;
            // In both chains the first nonzero column wins, so the order of the tests is the
            // priority: PF before PT, then QT, QF, VT_SET and VF_SET. A value of 0 means "not
            // set", so a set point of exactly 0 cannot be requested by a column. QF only selects
            // the control; its value is not used.
            if (row.PF != 0.0) c1 = {ConverterControlType::P_dc, row.PF, from};
            else if (row.PT != 0.0) c1 = {ConverterControlType::P_ac, row.PT, to};
            if (row.QT != 0.0) c2 = {ConverterControlType::Q_ac, row.QT, to};
            else if (row.QF != 0.0) c2 = {ConverterControlType::Q_ac, 0.0, to};
            else if (row.VT_SET != 0.0) c2 = {ConverterControlType::Vm_ac, row.VT_SET, to};
            else if (row.VF_SET != 0.0) c2 = {ConverterControlType::Vm_dc, row.VF_SET, from};
            grid.add_vsc(make_converter(grid.nt, from, to, name, active, conv_rate, row.KDP, row.ALPH1, row.ALPH2,
                                        row.ALPH3, c1, c2));
            logger.add_info(io_messages::kBranchAsConverter, name);
            continue;
        }
        if (from == to) {
            // `row` is a reference into the branches vector, so its address minus the start of the
            // data is its index; adding 1 gives the row number for the message. Iterating by value
            // would break this.
            add_branch_to_itself(grid, row, static_cast<std::size_t>(&row - mp_case.branches.data()) + 1, name, from,
                                 active, logger);
            continue;
        }

        // A line has no ratio and no phase shift, so it can stand for a row only if both sides
        // share one nominal voltage, the tap is absent (0) or 1, and the shift is 0. A tap of 0.98
        // between two 110 kV buses therefore gives a transformer.
        const bool plain_line = vf == vt && (row.TAP == 0.0 || row.TAP == 1.0) && row.SHIFT == 0.0;
        // Looked at for extended rows only, where nonzero flows are set points to hold and a line
        // could not hold them. In an ordinary row the same four columns are results of a solved
        // case, so they must not turn a line into a transformer.
        const bool needs_transformer = !plain_line || row.PF != 0.0 || row.QF != 0.0 || row.PT != 0.0 ||
                                       row.QT != 0.0 || row.VF_SET != 0.0 || row.VT_SET != 0.0;
        const double tap_module = row.TAP > 0.0 ? row.TAP : 1.0;
        const double tap_phase = row.SHIFT * kDegToRad;
        if (row.extended && needs_transformer) {
            TransformerArgs a;
            // A tap limit of 0 counts as missing and falls back to 1.1 or 0.9. The phase limits
            // have no such fallback: they are converted as they stand, replacing the defaults of
            // 0.5 and -0.5.
            a.tap_module_max = row.TAP_MAX == 0.0 ? 1.1 : row.TAP_MAX;
            a.tap_module_min = row.TAP_MIN == 0.0 ? 0.9 : row.TAP_MIN;
            a.tap_phase_max = row.SH_MAX * kDegToRad;
            a.tap_phase_min = row.SH_MIN * kDegToRad;
            // The two controls are independent: the phase shift can hold an active power while the
            // tap ratio holds a reactive power or a voltage. Within each, the first nonzero column
            // decides.
            if (row.PF != 0.0) {
                a.phase_mode = TapPhaseControl::Pf;
                a.Pset = row.PF;
            } else if (row.PT != 0.0) {
                a.phase_mode = TapPhaseControl::Pt;
                a.Pset = row.PT;
            }
            // Stays null unless the tap holds a voltage; then it is the bus whose voltage is held,
            // the to bus for VT_SET and the from bus for VF_SET.
            std::shared_ptr<Bus> regulated;
            if (row.QT != 0.0) {
                a.module_mode = TapModuleControl::Qt;
                a.Qset = row.QT;
            } else if (row.QF != 0.0) {
                a.module_mode = TapModuleControl::Qf;
                a.Qset = row.QF;
            } else if (row.VT_SET != 0.0) {
                a.module_mode = TapModuleControl::Vm;
                a.vset = row.VT_SET;
                regulated = to;
            } else if (row.VF_SET != 0.0) {
                a.module_mode = TapModuleControl::Vm;
                a.vset = row.VF_SET;
                regulated = from;
            }
            auto transformer = make_transformer(grid.nt, name, from, to, active, rate, monitor, row.BR_R, row.BR_X,
                                                row.BR_B, tap_module, tap_phase, a);
            transformer->regulation_bus = regulated;
            grid.add_transformer(transformer);
            logger.add_info(io_messages::kBranchAsTransformer, name);
        } else if (!plain_line) {
            grid.add_transformer(make_transformer(grid.nt, name, from, to, active, rate, monitor, row.BR_R, row.BR_X,
                                                  row.BR_B, tap_module, tap_phase, TransformerArgs{}));
            logger.add_info(io_messages::kBranchAsTransformer, name);
        } else {
            add_line(grid, row, name, from, to, active, rate, monitor);
            logger.add_info(io_messages::kBranchAsLine, name);
        }
    }
    // Has to wait until all rows are read: a line in row 1 may join two buses that only the
    // converters of rows 5 and 6 mark as DC.
    replace_lines_between_dc_buses(grid, logger);
}

void add_matpower_dc_converters(MultiCircuit& grid, const MatpowerCase& mp_case, const MatpowerBusMap& buses,
                                const MatpowerDcBusMap& dc_buses, Logger& logger) {
    // The loss terms are scaled with the base of the case, whereas `add_branch_to_itself` uses
    // that of the grid. Both entry points below create the grid with the base of the case; a
    // caller passing its own grid to `add_matpower_case` should keep the two equal.
    const double s_base = mp_case.base_mva;
    for (const auto& row : mp_case.dc_converters) {
        const auto dc_it = dc_buses.find(row.BUSDC_I);
        const auto ac_it = buses.find(row.BUSAC_I);
        if (dc_it == dc_buses.end() || ac_it == buses.end()) {
            logger.add_error(io_messages::kConverterBusMissing, pair_text(row.BUSDC_I, row.BUSAC_I));
            continue;
        }
        const auto& ac_bus = ac_it->second.bus;
        const std::string name = branch_name(row.BUSDC_I, row.BUSAC_I);
        // Base current in kA, from MVA over kV times the square root of 3: 100 MVA at 345 kV gives
        // about 0.1673. Without a base voltage it is 0, which avoids a division by zero and drops
        // the linear and quadratic losses.
        const double i_base = row.BASEKVAC != 0.0 ? s_base / (row.BASEKVAC * kSqrt3) : 0.0;
        const double rate = row.IMAX != 0.0 ? row.IMAX * ac_bus->Vnom * kSqrt3 : kNoRate;
        const double alpha1 = row.LOSSA / s_base;
        const double alpha2 = i_base * row.LOSSB / s_base;
        const double c = row.P_G > 0.0 ? row.LOSSCREC : row.LOSSCINV;
        const double alpha3 = i_base * c * i_base / s_base;
        // Each column chooses its own control: the DC side a DC voltage set
        // point (type 2) or an active power, the AC side an AC voltage target
        // (type 2) or a reactive power.
        ConverterControl c1{ConverterControlType::P_ac, -row.P_G, nullptr};
        ConverterControl c2{ConverterControlType::Q_ac, -row.Q_G, nullptr};
        if (row.TYPE_DC == 2) c1 = {ConverterControlType::Vm_dc, row.VDCSET, nullptr};
        if (row.TYPE_AC == 2) c2 = {ConverterControlType::Vm_ac, row.VTAR, nullptr};
        const bool active = row.STATUS != 0 && !ac_it->second.isolated();
        grid.add_vsc(make_converter(grid.nt, dc_it->second, ac_bus, name, active, rate, row.DROOP, alpha1, alpha2,
                                    alpha3, c1, c2));
        logger.add_info(io_messages::kBranchAsConverter, name);
    }
}

void add_matpower_dc_branches(MultiCircuit& grid, const MatpowerCase& mp_case, const MatpowerDcBusMap& dc_buses,
                              Logger& logger) {
    for (const auto& row : mp_case.dc_branches) {
        const auto ends = find_ends(dc_buses, row.F_BUSDC, row.T_BUSDC, io_messages::kDcBranchBusMissing, logger);
        if (!ends) continue;
        const auto& from = *ends->first;
        const auto& to = *ends->second;
        const std::string name = branch_name(row.F_BUSDC, row.T_BUSDC);
        const double rate = row.RATEDC_A == 0.0 ? kNoRate : row.RATEDC_A;
        const bool monitor = row.RATEDC_A != 0.0;
        const bool active = row.BRDC_STATUS != 0;
        // A DC line needs the same nominal voltage at both ends. Otherwise the row becomes a
        // transformer with the resistance alone, no reactance or charging, tap 1 and no shift,
        // whose winding voltages bridge the difference.
        if (from->Vnom == to->Vnom) {
            grid.add_dc_line(std::make_shared<DcLine>(grid.nt, name, "", name, from, to, row.BRDC_R, rate, active, 0.0,
                                                      0.0, 0.0, 0.0, 0.0, 0.5, 1.0, 20.0, 20.0, 0.0033, 1.0, 1.4,
                                                      monitor, 0.0, 0.0, BuildStatus::Commissioned));
            logger.add_info(io_messages::kDcBranchAsLine, name);
        } else {
            grid.add_transformer(make_transformer(grid.nt, name, from, to, active, rate, monitor, row.BRDC_R, 0.0, 0.0,
                                                  1.0, 0.0, TransformerArgs{}));
            logger.add_info(io_messages::kDcBranchAsTransformer, name);
        }
    }
}

void add_matpower_dc_lines(MultiCircuit& grid, const MatpowerCase& mp_case, const MatpowerBusMap& buses,
                           Logger& logger) {
    for (const auto& row : mp_case.dc_lines) {
        const auto ends = find_ends(buses, row.F_BUS, row.T_BUS, io_messages::kDcLineBusMissing, logger);
        if (!ends) continue;
        const auto& [f_ref, t_ref] = *ends;
        const auto& from = f_ref->bus;
        const auto& to = t_ref->bus;
        const std::string name = branch_name(row.F_BUS, row.T_BUS);
        const double rate = std::max(std::abs(row.PMIN), std::abs(row.PMAX));
        auto link = make_set_point_hvdc(grid.nt, from, to, name, std::isfinite(rate) && rate > 0.0 ? rate : kNoRate);
        link->Vset_f.fill(row.VF);
        link->Vset_t.fill(row.VT);
        // MATPOWER draws PF at the from bus and gives PF - loss at the to bus.
        // The link draws its set point at its sending end (the from end for a
        // positive set point, else the to end) and loses r I^2 on the way, I
        // being the set point over the sending end's voltage in kV: the set
        // point and the resistance that give MATPOWER's two powers.
        const double loss = row.LOSS0 + row.LOSS1 * row.PF;
        // Without losses PF is used as it is, with no resistance, and this is also what the branch
        // below returns to when the losses cannot be expressed.
        double pset = row.PF;
        double r = 0.0;
        if (loss != 0.0) {
            const bool forward = row.PF > 0.0;
            // Forward example: PF 10 and loss 1.1 at 345 kV keep the set point 10 and give r = 1.1
            // / (10/345)^2, about 1309. Backward example: PF -10 and loss 1 give the set point
            // -11, as the to bus must send 11 for 10 to reach the from bus; r is then 1 /
            // (11/345)^2, about 984.
            pset = forward ? row.PF : row.PF - loss;
            const double kv = forward ? from->Vnom * row.VF : to->Vnom * row.VT;
            r = loss / ((pset / kv) * (pset / kv));
            // Rejects a set point whose sign contradicts the assumed direction (PF -1 with loss -2
            // gives +1), a sending voltage that is not positive, and a resistance that is not
            // finite. The negated comparisons also catch NaN. The link is still created, but
            // without losses.
            if (!(forward || pset < 0.0) || !(kv > 0.0) || !std::isfinite(r)) {
                char text[32];
                char* end = std::to_chars(text, text + sizeof(text), loss).ptr;
                logger.add_warning(io_messages::kDcLineLossNotModelled, name, std::string(text, end));
                pset = row.PF;
                r = 0.0;
            }
        }
        link->Pset.fill(pset);
        link->r = r;
        // MATPOWER takes a DC line as in service only when its status is above 0.
        const bool active = row.BR_STATUS > 0 && !f_ref->isolated() && !t_ref->isolated();
        link->active.fill(active);
        // MATPOWER's two generators come after those of the generator table:
        // their set points are the ones the buses start at.
        if (active) {
            from->Vm0.fill(row.VF);
            to->Vm0.fill(row.VT);
        }
        grid.add_hvdc_line(link);
        logger.add_info(io_messages::kDcLineAsHvdc, name);
    }
}

void add_matpower_case(MultiCircuit& grid, const MatpowerCase& mp_case, Logger& logger) {
    const auto areas = add_matpower_areas(grid, mp_case);
    const auto buses = add_matpower_buses(grid, mp_case, areas);
    const auto dc_buses = add_matpower_dc_buses(grid, mp_case);
    add_matpower_generators(grid, mp_case, buses, logger);
    add_matpower_branches(grid, mp_case, buses, logger);
    add_matpower_dc_converters(grid, mp_case, buses, dc_buses, logger);
    add_matpower_dc_branches(grid, mp_case, dc_buses, logger);
    add_matpower_dc_lines(grid, mp_case, buses, logger);
}

// For a case already in memory. The messages gathered while parsing stay in `mp_case.logger`; only
// those of the conversion go to `logger`.
MultiCircuit matpower_to_grid(const MatpowerCase& mp_case, const std::string& name, Logger& logger) {
    MultiCircuit grid(1, name, "", mp_case.base_mva, 50.0);
    add_matpower_case(grid, mp_case, logger);
    return grid;
}

std::optional<MultiCircuit> read_matpower(const std::string& file_name, Logger& logger) {
    MatpowerCase mp_case;
    const bool parsed = parse_matpower_case(mp_case, file_name);
    // Copied over before the result is checked, so that the caller also learns why a file gave no
    // grid. A nullopt covers a file that cannot be opened or lacks a required table; malformed
    // tables throw instead, and the exception passes through to the caller.
    logger.append_logger(mp_case.logger);
    if (!parsed) return std::nullopt;
    // Built in place: moving a grid copies its device lists.
    std::optional<MultiCircuit> grid(std::in_place, 1, file_name_of(file_name), "", mp_case.base_mva, 50.0);
    add_matpower_case(*grid, mp_case, logger);
    return grid;
}

}  // namespace mivo
