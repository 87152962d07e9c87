/*
 * Turns a parsed PSS/E case into a grid. psse_to_multicircuit adds areas, zones and substations,
 * then buses, and keeps maps from PSS/E numbers to the objects made. The loops after that find
 * their buses through the bus map, so they must run once it is filled. A device whose own bus is
 * unknown is left out and the conversion goes on, with problems going to the case's logger. The
 * helpers in the unnamed namespace bring a record's unit codes, angles and ratings to system-base
 * per unit, radians and rating factors.
 */
#include "engine/io/psse_to_grid.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "engine/assets/all_devices.h"
#include "engine/io/hvdc_import.h"
#include "engine/io/io_messages.h"

namespace mivo {

namespace {

constexpr double kDegToRad = 0.017453292519943295;
// Takes the place of R and X where pair_impedance finds no usable base or unit code, so that the
// result is very small but not exactly zero.
constexpr double kTinyImpedance = 9.999999682655225e-21;  // 1e-20 in single precision
// Rating used where no positive one is taken from the record. apply_ratings never divides by it:
// the factors are computed only from a positive first rating of the record.
constexpr double kNoRate = 9999.0;

// Text made only of spaces gives an empty string, which the name fallbacks of three-winding
// transformers and switches test for. The cast to unsigned char is needed because std::isspace is
// undefined for negative char values.
std::string trimmed(const std::string& text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    return text.substr(b, e - b);
}

std::string num(int32_t v) { return std::to_string(v); }

// Shared by the GL and BL of bus records, the fixed shunts and the line-end shunts of branches. G
// and B go in as the record gives them, with no change of base.
std::shared_ptr<Shunt> make_shunt(unsigned long nt, const std::shared_ptr<Bus>& bus, const std::string& name,
                                  const std::string& code, double G, double B, bool active) {
    return std::make_shared<Shunt>(nt, bus, name, "", code, G, B, active, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                                   BuildStatus::Commissioned);
}

// A value that a transformer's record cannot give finitely: the neutral one,
// with a warning.
double finite_or(double value, double neutral, const std::string& label, const char* field, Logger& logger) {
    if (std::isfinite(value)) return value;
    logger.add_warning(io_messages::kRawTransformerNotFinite, label, field);
    return neutral;
}

// The buses of `numbers` for a branch-like record that needs them all, or
// nothing when a number is one that no bus record defines: each such number
// is logged as an Error entry with the record's kind, label and line, and
// the record is left out.
template <std::size_t N>
std::optional<std::array<std::shared_ptr<Bus>, N>> record_buses(const PsseBusMap& buses,
                                                                 const std::array<int32_t, N>& numbers,
                                                                 const char* kind, const std::string& label,
                                                                 uint32_t line, Logger& logger) {
    std::array<std::shared_ptr<Bus>, N> found;
    // The loop does not stop at the first miss, so a branch between two unknown buses leaves two
    // entries in the log.
    bool complete = true;
    for (std::size_t k = 0; k < N; ++k) {
        if (const auto it = buses.find(numbers[k]); it != buses.end()) {
            found[k] = it->second;
        } else {
            logger.add_error(io_messages::kRawRecordBusMissing, label, std::to_string(numbers[k]), "", kind,
                             raw_line_label(line));
            complete = false;
        }
    }
    if (!complete) return std::nullopt;
    return found;
}

// A winding ratio: a value that is not finite or not positive (a ratio
// written as 0, as some tools write a nominal one) gives 1, with a warning.
double usable_ratio(double value, const std::string& label, Logger& logger) {
    // This test must come first: an infinite ratio would pass the test for a positive value, and
    // NaN would be logged as not positive.
    if (!std::isfinite(value)) return finite_or(value, 1.0, label, "tap_module", logger);
    if (value > 0.0) return value;
    logger.add_warning(io_messages::kRawTransformerRatioNotPositive, label, "tap_module");
    return 1.0;
}

// The rating rule of lines and two-winding transformers: first ratings of the
// twelve-rating set, else of the three-rating set.
void apply_ratings(BranchParent& device, double a1, double A1, double a2, double A2, double a3, double A3) {
    // The comparisons are written so that zero, negative and NaN ratings all fail them. With first
    // ratings of 100, 120 and 0, and 0 again in the other set, the rate is 100, the contingency
    // factor is 1.2 and the protection factor keeps the value it had from the constructor.
    const double rate1 = a1 > 0.0 ? a1 : A1;
    const double rate2 = a2 > 0.0 ? a2 : A2;
    const double rate3 = a3 > 0.0 ? a3 : A3;
    device.rate.fill(rate1 > 0.0 ? rate1 : kNoRate);
    if (rate1 > 0.0 && rate2 > 0.0) device.contingency_factor.fill(rate2 / rate1);
    if (rate1 > 0.0 && rate3 > 0.0) device.protection_rating_factor.fill(rate3 / rate1);
}

// The rated voltage of a winding: NOMV, or its bus's base voltage.
double winding_voltage(const PSSeWinding& w, const Bus& bus) { return w.NOMV != 0.0 ? w.NOMV : bus.Vnom; }

// The winding's voltage in per unit of its rated voltage V, by the unit code CW.
double winding_ratio(int cw, double windv, double V, double Vbus) {
    // CW 2 gives the voltage in kV, CW 3 in per unit of V, and any other code is taken as per unit
    // of the bus base. On a 110 kV bus with a winding rated 100 kV, a WINDV of 110 with CW 2, 1.1
    // with CW 3 and 1.0 with CW 1 all give 1.1.
    if (cw == 2) return windv / V;
    if (cw == 3) return windv;
    return windv * Vbus / V;
}

// Impedance of one winding pair on the system base, by the unit code CZ.
std::pair<double, double> pair_impedance(int cz, double r, double x, double pair_base, double sbase, double other,
                                         const std::string& label, Logger& logger) {
    // The caller's `other` is the answer for both R and X when the code is unknown or the base
    // cannot be used, so callers choose their own neutral impedance.
    switch (cz) {
        case 1:
            return {r, x};
        case 2:
            // A per-unit impedance grows with the base it is expressed on: 0.1 on a 50 MVA pair
            // becomes 0.2 on a 100 MVA system.
            if (pair_base > 0.0) return {r * sbase / pair_base, x * sbase / pair_base};
            return {other, other};
        case 3: {
            // The negated comparison also catches a NaN base, and the second test catches a base
            // so small that the quotient overflows. One warning then covers both R and X.
            if (!(pair_base > 0.0) || !std::isfinite(sbase / pair_base)) {
                logger.add_warning(io_messages::kRawTransformerNotFinite, label, "R");
                return {other, other};
            }
            // Load loss in W and |Z| in p.u. on the pair's base.
            const double rw = r / 1e6 / pair_base;
            // With r = 1.5e6 W, x = 0.05, a 50 MVA pair and a 100 MVA system, rw is 0.03 and xw is
            // 0.04, which become 0.06 and 0.08. The floor at zero keeps a loss larger than |Z|
            // from taking the root of a negative number. A NaN passes through std::max in this
            // argument order and is caught by finite_or below.
            const double xw = std::sqrt(std::max(x * x - rw * rw, 0.0));
            return {finite_or(rw * sbase / pair_base, other, label, "R", logger),
                    finite_or(xw * sbase / pair_base, other, label, "X", logger)};
        }
        default:
            return {other, other};
    }
}

// Constructs the device with fixed values first, then overwrites impedance, magnetizing branch,
// taps, ratings and status from the record. Both buses must be non-null, since their nominal
// voltages are read at once.
std::shared_ptr<Transformer2W> build_transformer2w(const PSSeTransformer& t, const std::shared_ptr<Bus>& bus1,
                                                   const std::shared_ptr<Bus>& bus2, unsigned long nt, double sbase,
                                                   Logger& logger) {
    const std::string name = psse_transformer_name(t);
    const double V1 = winding_voltage(t.w[0], *bus1);
    const double V2 = winding_voltage(t.w[1], *bus2);
    // The device has a single tap, so the two winding ratios are merged into one: 1.05 on winding
    // 1 and 1.0 on winding 2 give 1.05. A zero second ratio makes the quotient infinite or NaN,
    // which usable_ratio turns into 1 with a warning.
    const double ratio = usable_ratio(winding_ratio(t.CW, t.w[0].WINDV, V1, bus1->Vnom) /
                                          winding_ratio(t.CW, t.w[1].WINDV, V2, bus2->Vnom),
                                      name, logger);
    const double phase = t.w[0].ANG * kDegToRad;
    const auto [R, X] = pair_impedance(t.CZ, t.R1_2, t.X1_2, t.SBASE1_2, sbase, kTinyImpedance, name, logger);
    double G = t.MAG1;
    double B = t.MAG2;
    // For any other CM, MAG1 and MAG2 are used unchanged as G and B.
    if (t.CM == 2) {
        // No-load loss in W and excitation current in p.u. on the pair's base.
        if (t.SBASE1_2 > 0.0 && sbase > 0.0) {
            G = t.MAG1 / 1e6 / sbase;
            const double gw = t.MAG1 / 1e6 / t.SBASE1_2;
            // The excitation current is the magnitude of G and B together, so B is what remains
            // once the loss part is removed, negative because it is inductive. With MAG1 = 150000
            // W, MAG2 = 0.005, a 50 MVA pair and a 100 MVA system, gw is 0.003, the root is 0.004
            // and B is -0.002, while G is 0.0015.
            B = -std::sqrt(std::max(t.MAG2 * t.MAG2 - gw * gw, 0.0)) * t.SBASE1_2 / sbase;
        } else {
            logger.add_warning(io_messages::kRawTransformerNotFinite, name, "G");
            G = 0.0;
            B = 0.0;
        }
        G = finite_or(G, 0.0, name, "G", logger);
        B = finite_or(B, 0.0, name, "B", logger);
    }
    // Between buses of one nominal voltage the transformer takes its from
    // side as the HV side: winding 1's voltage goes there, whichever is higher.
    const bool one_voltage = bus1->Vnom == bus2->Vnom;
    // With windings of 108 and 112 kV between two 110 kV buses, HV is 108 and LV is 112. Between
    // buses of different nominal voltage, windings of 21 and 115 kV give HV 115 and LV 21,
    // whatever their order in the record.
    const double HV = one_voltage ? V1 : std::max(V1, V2);
    const double LV = one_voltage ? V2 : (V1 == V2 ? V1 : std::min(V1, V2));
    auto tr = std::make_shared<Transformer2W>(
        nt, name, "", name, bus1, bus2, HV, LV, 0.001, 0.0, 0.0, 0.0, 0.0, true, kNoRate, 1e-20, 1e-5, 1e-20, 1e-20,
        1.0, 1.2, 0.5, 0.0, 6.28, -6.28, 0.0, 100.0, 0.0, 0.0, 1.0, 0.0, 0.0, 20.0, 20.0, 0.0033,
        TapModuleControl::fixed, TapPhaseControl::fixed, 1.0, 1.4, true, 1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 1e-20,
        1e-20, 1e-20, WindingsConnection::GG, 0.0, 0.0, BuildStatus::Commissioned, 5, 2, 2, 0.01, 90.0,
        TapChangerTypes::NoRegulation, nullptr, 0.0, true);
    tr->R = R;
    tr->X = X;
    tr->G = G;
    tr->B = B;
    tr->tap_module.fill(ratio);
    tr->tap_phase.fill(phase);
    apply_ratings(*tr, t.w[0].RATE[0], t.w[0].RATA, t.w[0].RATE[1], t.w[0].RATB, t.w[0].RATE[2], t.w[0].RATC);
    tr->active.fill(t.STAT > 0);
    return tr;
}

// Builds the transformer together with its star bus and three windings, but adds nothing to the
// grid: the caller must add the star bus and the windings too. The entries of `bus` must be
// non-null and in winding order.
std::shared_ptr<Transformer3W> build_transformer3w(const PSSeTransformer& t,
                                                   const std::array<std::shared_ptr<Bus>, 3>& bus, unsigned long nt,
                                                   double sbase, Logger& logger) {
    std::array<double, 3> V{};
    for (std::size_t k = 0; k < 3; ++k) V[k] = winding_voltage(t.w[k], *bus[k]);
    // Unlike psse_transformer_name, this code includes the third bus number. It also serves as the
    // name when the record's own name is blank.
    const std::string code = num(t.I) + "_" + num(t.J) + "_" + num(t.K) + "_" + t.CKT;
    std::string name = trimmed(t.NAME);
    if (name.empty()) name = code;
    // Differs from the two-winding path in its fallbacks: with CZ 2 and no positive base the
    // values are kept as they are, and an unknown CZ gives zeros instead of the tiny impedance.
    const auto pair = [&](double r, double x, double base) {
        if (t.CZ == 2) {
            const double f = base > 0.0 ? sbase / base : 1.0;
            return std::pair<double, double>{r * f, x * f};
        }
        if (t.CZ == 1 || t.CZ == 3) return pair_impedance(t.CZ, r, x, base, sbase, kTinyImpedance, name, logger);
        return std::pair<double, double>{0.0, 0.0};
    };
    // The pairs run 1-2, 2-3, 3-1. The constructor below takes the three resistances in this order
    // and then the three reactances.
    const auto [r12, x12] = pair(t.R1_2, t.X1_2, t.SBASE1_2);
    const auto [r23, x23] = pair(t.R2_3, t.X2_3, t.SBASE2_3);
    const auto [r31, x31] = pair(t.R3_1, t.X3_1, t.SBASE3_1);
    // Revisions 34 to 36 give the first rating of each winding in its twelve-rating set.
    const auto rate = [](const PSSeWinding& w) { return w.RATE[0] > 0.0 ? w.RATE[0] : w.RATA; };
    auto tr = std::make_shared<Transformer3W>(nt, "", code, name, nullptr, bus[0], bus[1], bus[2], "", "", "", V[0],
                                              V[1], V[2], t.STAT > 0, r12, r23, r31, x12, x23, x31, rate(t.w[0]),
                                              rate(t.w[1]), rate(t.w[2]), 0.0, 0.0);
    // The constructor is handed a null star bus, yet bus0 is dereferenced here, so this relies on
    // the constructor having created one. VMSTAR and ANSTAR become its starting voltage, with the
    // angle in radians.
    tr->bus0->Vm0.fill(t.VMSTAR);
    tr->bus0->Va0.fill(t.ANSTAR * kDegToRad);
    const std::array<std::shared_ptr<Winding>, 3> windings{tr->winding1, tr->winding2, tr->winding3};
    for (std::size_t k = 0; k < 3; ++k) {
        if (!windings[k]) continue;
        // Each winding has its own tap, so its ratio is used directly and not divided by that of
        // another winding. Phase shifts are likewise kept per winding.
        const double value = usable_ratio(winding_ratio(t.CW, t.w[k].WINDV, V[k], bus[k]->Vnom), name, logger);
        windings[k]->tap_module.fill(value);
        windings[k]->tap_phase.fill(t.w[k].ANG * kDegToRad);
        windings[k]->active.fill(t.STAT > 0);
    }
    return tr;
}

}  // namespace

// For callers that want an exception on an unknown number. The conversion below uses find_bus and
// record_buses instead, so that one bad record does not end the import.
std::shared_ptr<Bus> psse_bus_at(const PsseBusMap& buses, int32_t number) { return buses.at(number); }

// Also used as the generator's code and as its label in log entries, so a change here shows up in
// all three.
std::string psse_generator_name(const PSSeGenerator& r) { return num(r.I) + "_" + r.ID; }
std::string psse_branch_name(const PSSeBranch& r) { return num(r.I) + "_" + num(r.J) + "_" + r.CKT; }
// Leaves out the K bus, so for a three-winding transformer this is only the label of log entries;
// build_transformer3w forms the code with all three numbers.
std::string psse_transformer_name(const PSSeTransformer& r) { return num(r.I) + "_" + num(r.J) + "_" + r.CKT; }

// The bus number becomes the code, and zone and area are left for the caller to attach. IDE 4
// marks a bus out of service: it is built inactive, with type PQ, rather than dropped, so devices
// that refer to it still find it.
std::shared_ptr<Bus> build_psse_bus(const PSSeBus& r, unsigned long nt) {
    auto bus = std::make_shared<Bus>(static_cast<int64_t>(nt), trimmed(r.NAME), "", num(r.I), r.BASKV, r.EVLO,
                                     r.EVHI, -6.28, 6.28, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, true, false, false, false);
    bus->is_slack.fill(r.IDE == 3);
    bus->active.fill(r.IDE != 4);
    bus->Vm0.fill(r.VM);
    bus->Va0.fill(r.VA * kDegToRad);
    bus->type = r.IDE == 2 ? BusMode::PV : (r.IDE == 3 ? BusMode::Slack : BusMode::PQ);
    return bus;
}

// Takes the case by non-const reference because warnings and errors are written to its own logger.
// Within the loops, a record that cannot be used is passed over with `continue`.
MultiCircuit psse_to_multicircuit(PSSeCircuit& c, unsigned long nt, const std::string& name) {
    MultiCircuit grid(nt, name, "", c.SBASE, c.BASFRQ);
    Logger& log = c.logger;
    std::map<int32_t, std::shared_ptr<Area>> area_map;
    std::map<int32_t, std::shared_ptr<Zone>> zone_map;
    PsseBusMap bus_map;

    for (const auto& r : c.areas) {
        auto area = std::make_shared<Area>(r.ARNAME, "", num(r.I), 0.0);
        // When a number is repeated, emplace keeps the first area, so buses refer to that one,
        // while the later area is still added to the grid. The zones below work the same way.
        area_map.emplace(r.I, area);
        grid.add_area(area);
    }
    for (const auto& r : c.zones) {
        auto zone = std::make_shared<Zone>(r.ZONAME, "", num(r.I));
        zone_map.emplace(r.I, zone);
        grid.add_zone(zone);
    }
    for (const auto& r : c.substations) {
        if (r.IS <= 0) continue;
        auto sub = std::make_shared<Substation>(static_cast<int64_t>(nt), trimmed(r.NAME), "", num(r.IS));
        sub->latitude = r.LATI;
        sub->longitude = r.LONG;
        grid.add_substation(sub);
    }
    for (const auto& r : c.buses) {
        auto bus = build_psse_bus(r, nt);
        // Later records are attached to the first bus of a repeated number, because emplace does
        // not replace an entry.
        bus_map.emplace(r.I, bus);
        // An unknown zone or area number leaves the bus without one and logs nothing.
        if (const auto it = zone_map.find(r.ZONE); it != zone_map.end()) bus->zone = it->second;
        if (const auto it = area_map.find(r.AREA); it != area_map.end()) bus->area = it->second;
        grid.add_bus(bus);
        // The bus record's own shunt becomes a separate device, made only if GL or BL is non-zero.
        // NaN counts as non-zero here, so it reaches the grid instead of vanishing.
        if (r.GL != 0.0 || r.BL != 0.0 || std::isnan(r.GL) || std::isnan(r.BL))
            grid.add_shunt(make_shunt(nt, bus, num(r.I) + "_1", num(r.I) + "_1", r.GL, r.BL, true));
    }
    // Gives null for an unknown number and logs nothing, which leaves the choice of message and
    // severity to each loop.
    const auto find_bus = [&](int32_t number) -> std::shared_ptr<Bus> {
        const auto it = bus_map.find(number);
        return it == bus_map.end() ? nullptr : it->second;
    };

    for (const auto& r : c.loads) {
        const std::string label = num(r.I) + "_" + r.ID;
        const auto bus = find_bus(r.I);
        if (!bus) {
            log.add_error(io_messages::kRawLoadBusMissing, label);
            continue;
        }
        // The constant-admittance, constant-current and constant-power parts are passed in that
        // order, and IQ changes sign on the way.
        grid.add_load(std::make_shared<Load>(nt, bus, label, "", label, r.YP, r.YQ, r.IP, -r.IQ, r.PL, r.QL, 1200.0,
                                             r.STATUS > 0));
    }

    for (const auto& r : c.generators) {
        const std::string label = psse_generator_name(r);
        const auto bus = find_bus(r.I);
        if (!bus) {
            log.add_error(io_messages::kRawGeneratorBusMissing, label);
            continue;
        }
        // PG = 80 and QG = 60 give s2 = 10000 and a power factor of 0.8. With both at zero, or
        // either NaN, the comparison fails and 0.8 is used. An infinite PG gives NaN, which the
        // finite test further down replaces.
        const double s2 = r.PG * r.PG + r.QG * r.QG;
        const double pf = s2 > 0.0 ? r.PG / std::sqrt(s2) : 0.8;
        auto gen = std::make_shared<Generator>(
            nt, bus, label, "", label, r.PG, r.QG, r.VS, true, r.QB, r.QT, r.MBASE, r.STAT > 0, r.PB, r.PT, 1.0, 0.0,
            0.0, 100.0, true, 0.0, 0.0, std::vector<GeneratorQCurve::Point>{}, false, 1e-20, 1e-20, 1e-20, 1e-20,
            1e-20, 1e-20, 0.0, 0.0, true, BuildStatus::Commissioned, false, 0.0, 0.0, 0.0, 0.0, 1e20, 1e20,
            GeneratorControlMode::V, 1.0, 0.0, 0.8, 0.0, 0.0, 0.0, 0.0, 0.0, 60.0, nullptr, 1.0, "", false);
        // The power factor follows PG and QG; QG keeps its sign.
        gen->power_factor.fill(std::isfinite(pf) ? pf : 0.8);
        // A regulated bus that no bus record defines is named; the generator
        // then regulates its own bus.
        if (r.IREG > 0 && r.IREG != r.I) {
            if (const auto reg = find_bus(r.IREG)) gen->set_control_bus_val(reg);
            else log.add_warning(io_messages::kRawRecordBusMissing, label, num(r.IREG), "", "generator", "IREG");
        }
        grid.add_generator(gen);
    }

    for (const auto& r : c.fixed_shunts) {
        const auto bus = find_bus(r.I);
        if (!bus) {
            log.add_error(io_messages::kRawShuntBusMissing, num(r.I) + "_" + r.ID);
            continue;
        }
        grid.add_shunt(make_shunt(nt, bus, num(r.I) + "_1", num(r.I) + "_1", r.GL, r.BL, r.STATUS > 0));
    }

    for (const auto& r : c.switched_shunts) {
        const std::string label = "CtrlShunt_" + num(r.I);
        const auto bus = find_bus(r.I);
        if (!bus) {
            log.add_error(io_messages::kRawSwitchedShuntBusMissing, label);
            continue;
        }
        // The switched shunt holds its initial susceptance and regulates
        // nothing: its blocks, band and regulated bus are not carried over,
        // so it is locked, with the one step that it stands at.
        auto shunt = std::make_shared<ControllableShunt>(nt, nullptr, label, "", num(r.I) + "_1", nullptr);
        shunt->control_mode = ShuntControlMode::Locked;
        // The step lists and B must agree: one step holding BINIT, with no conductance. They are
        // set before update_phase_admittance is called.
        shunt->g_steps = {0.0};
        shunt->b_steps = {r.BINIT};
        shunt->B.fill(r.BINIT);
        shunt->active.fill(r.STAT > 0);
        shunt->update_phase_admittance();
        shunt->bus = bus;
        grid.add_controllable_shunt(shunt);
    }

    const double sbase = c.SBASE;
    for (const auto& r : c.transformers) {
        if (r.windings == 2) {
            // Numbers below 1 are rejected before the bus lookup, so such a record gives a single
            // entry for an invalid transformer and none for missing buses.
            if (r.I < 1 || r.J < 1) {
                log.add_error(io_messages::kRawInvalidTransformer, psse_transformer_name(r));
                continue;
            }
            const auto ends = record_buses(bus_map, std::array{r.I, r.J}, "transformer", psse_transformer_name(r),
                                           r.line, log);
            if (!ends) continue;
            grid.add_transformer(build_transformer2w(r, (*ends)[0], (*ends)[1], nt, sbase, log));
        } else if (r.windings == 3) {
            if (r.I < 1 || r.J < 1 || r.K < 1) {
                log.add_error(io_messages::kRawInvalidTransformer, psse_transformer_name(r));
                continue;
            }
            const auto ends = record_buses(bus_map, std::array{r.I, r.J, r.K}, "transformer",
                                           psse_transformer_name(r), r.line, log);
            if (!ends) continue;
            auto tr = build_transformer3w(r, *ends, nt, sbase, log);
            grid.add_transformer_3w(tr);
            // The star bus and the windings carry the transformer in the
            // power flow.
            grid.add_bus(tr->bus0);
            for (const auto& w : {tr->winding1, tr->winding2, tr->winding3})
                if (w) grid.add_winding(w);
        }
    }

    for (const auto& r : c.branches) {
        const std::string name = psse_branch_name(r);
        if (r.I < 1 || r.J < 1) {
            log.add_error(io_messages::kRawInvalidBranch, name);
            continue;
        }
        const auto ends = record_buses(bus_map, std::array{r.I, r.J}, "branch", name, r.line, log);
        if (!ends) continue;
        // These names refer into `ends`, which must stay alive for the rest of the loop body.
        const auto& [from, to] = *ends;
        auto line = std::make_shared<Line>(nt, name, "", name, from, to, r.R, r.X, r.B, kNoRate, r.ST != 0, 0.0, 100.0,
                                           0.0, 0.0, 0.0, 0.0, 0.5, 1.0, 20.0, 20.0, 0.0033, nullptr, nullptr,
                                           nullptr, 1.0, 1.4, true, 1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 1e-20, 0.0,
                                           0.0, BuildStatus::Commissioned, nullptr, 0, 0.0, true);
        apply_ratings(*line, r.RATE[0], r.RATEA, r.RATE[1], r.RATEB, r.RATE[2], r.RATEC);
        grid.add_line(line);
        // The line-end shunts become devices of their own at the from and the to bus. They share
        // the branch's name and are told apart by a code built from their bus number.
        if (r.GI != 0.0 || r.BI != 0.0 || std::isnan(r.GI) || std::isnan(r.BI))
            grid.add_shunt(make_shunt(nt, from, name, num(r.I) + "_1", r.GI, r.BI, true));
        if (r.GJ != 0.0 || r.BJ != 0.0 || std::isnan(r.GJ) || std::isnan(r.BJ))
            grid.add_shunt(make_shunt(nt, to, name, num(r.J) + "_1", r.GJ, r.BJ, true));
    }

    for (const auto& r : c.two_terminal_dc_lines) {
        // A converter bus number that is not positive skips the line without a log entry, while a
        // positive but unknown number is logged by record_buses.
        if (r.IPR <= 0 || r.IPI <= 0) continue;
        const std::string label = num(r.IPR) + "_" + num(r.IPI) + "_1";
        const auto ends = record_buses(bus_map, std::array{r.IPR, r.IPI}, "two-terminal dc line", label, r.line, log);
        if (!ends) continue;
        const auto& [from, to] = *ends;
        auto link = make_set_point_hvdc(nt, from, to, label, kNoRate);
        // SETVL is the current (MDC 2, A) or the power (MDC 1, MW); negative
        // values give it at the inverter.
        double pset = 0.0;
        // Only the magnitude of SETVL is used, so power flows from the rectifier IPR to the
        // inverter IPI. With MDC 2, 1000 A at a VSCHD of 500 kV gives 500 MW. With MDC 0 the set
        // point is still stored, but the link is made inactive below.
        if (r.MDC == 0 || r.MDC == 1) pset = std::abs(r.SETVL);
        else if (r.MDC == 2) pset = std::abs(r.SETVL) * r.VSCHD / 1000.0;
        link->Pset.fill(pset);
        link->active.fill(r.MDC != 0);
        link->r = r.RDC;
        link->min_firing_angle_f = r.ANMNR;
        link->max_firing_angle_f = r.ANMXR;
        link->min_firing_angle_t = r.ANMNI;
        link->max_firing_angle_t = r.ANMXI;
        grid.add_hvdc_line(link);
    }

    for (const auto& r : c.vsc_dc_lines) {
        const auto& c1 = r.converter1;
        const auto& c2 = r.converter2;
        if (c1.IBUS <= 0 || c2.IBUS <= 0) continue;
        const std::string label = num(c1.IBUS) + "_" + num(c2.IBUS) + "_1";
        const auto ends = record_buses(bus_map, std::array{c1.IBUS, c2.IBUS}, "vsc dc line", label, r.line, log);
        if (!ends) continue;
        const auto& [from, to] = *ends;
        // One link stands for both converters, so it takes the larger of their two ratings, or the
        // no-limit value when neither is positive.
        const double smax = std::max(c1.SMAX, c2.SMAX);
        auto link = make_set_point_hvdc(nt, from, to, label, smax > 0.0 ? smax : kNoRate);
        link->r = r.RDC;
        link->Vset_f.fill(c1.ACSET);
        link->Vset_t.fill(c2.ACSET);
        // DCSET of the power-controlling converter, positive when it feeds its
        // AC bus; the link's power flows from converter 1 to converter 2.
        double pset = 0.0;
        // A DCSET of -100 at converter 1 means that it draws 100 MW from its AC bus, so Pset is
        // 100. A DCSET of 100 at converter 2 feeds its AC bus and gives the same Pset. If both
        // control power, converter 1 decides.
        if (c1.TYPE == 2) pset = -c1.DCSET;
        else if (c2.TYPE == 2) pset = c2.DCSET;
        else log.add_warning(io_messages::kRawVscNoPowerControl, label);
        link->Pset.fill(pset);
        link->active.fill(r.MDC != 0);
        grid.add_hvdc_line(link);
    }

    for (const auto& r : c.facts_devices) {
        const std::string name = num(r.I) + "_" + num(r.J) + "_1";
        if (r.I < 1 || r.J < 1) {
            log.add_error(io_messages::kRawInvalidUpfc, name);
            continue;
        }
        const auto ends = record_buses(bus_map, std::array{r.I, r.J}, "facts device", name, r.line, log);
        if (!ends) continue;
        const auto& [from, to] = *ends;
        // Only mode 3 becomes a UPFC. The test stands after the bus lookup, so a device in another
        // mode can still log a missing bus.
        if (r.MODE != 3) continue;
        // The added 1e-20 keeps the series resistance and reactance from being exactly zero when
        // the record gives zeros. LINX is added to the reactance only.
        grid.add_upfc(std::make_shared<Upfc>(nt, from, to, name, name, "", true, r.SET1 + 1e-20,
                                             r.SET2 + r.LINX + 1e-20, 0.0, 0.0, 1.0, 0.0, 0.0, kNoRate));
    }

    for (const auto& r : c.switching_devices) {
        const std::string code = num(r.I) + "_" + num(r.J) + "_" + r.CKT;
        std::string name = trimmed(r.NAME);
        if (name.empty()) name = code;
        if (r.I < 1 || r.J < 1) {
            log.add_error(io_messages::kRawInvalidSwitch, name);
            continue;
        }
        // Uses find_bus instead of record_buses, so a switch with two unknown ends gives one log
        // entry.
        const auto from = find_bus(r.I);
        const auto to = find_bus(r.J);
        if (!from || !to) {
            log.add_error(io_messages::kRawSwitchBusMissing, code);
            continue;
        }
        double rate = 1.0, cf = 1.0, prf = 1.4;
        // The factors are relative to the first rating, so they are computed only when it is
        // positive: 100, 120 and 150 give 1.2 and 1.5. Without it the defaults above stand, even
        // if the other two are given.
        if (r.RATE[0] > 0.0) {
            rate = r.RATE[0];
            if (r.RATE[1] > 0.0) cf = r.RATE[1] / r.RATE[0];
            if (r.RATE[2] > 0.0) prf = r.RATE[2] / r.RATE[0];
        }
        grid.add_switch(std::make_shared<Switch>(nt, from, to, name, "", code, 1e-20, r.X, rate, r.STAT != 0, cf, prf,
                                                 true, r.NSTAT != 0, 0.0));
    }
    return grid;
}

}  // namespace mivo
