/*
 * Converts enumerators to and from the texts shown to users and stored in models. Two schemes are
 * used: DeviceType and SolverType index an array of texts by their numeric value, while the
 * smaller enumerations search short tables of (value, text) pairs. Some pair tables are generated
 * from the lists in the header, so their texts follow the enumerator names; the others are written
 * by hand. The tables are constants, apart from the DeviceType lookup map, which is built on the
 * first parse. A value or text that is not found ends in std::runtime_error.
 */
#include "utils/enumerations.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace mivo {

namespace {

// Display texts of DeviceType, indexed by value.
constexpr std::array<std::string_view, 105> kDeviceTypeTexts = {
    "NoDevice",  // 0 NoDevice
    "Time",  // 1 TimeDevice
    "Circuit",  // 2 CircuitDevice
    "Bus",  // 3 BusDevice
    "Branch",  // 4 BranchDevice
    "Branch template",  // 5 BranchTypeDevice
    "Line",  // 6 LineDevice
    "Line Template",  // 7 LineTypeDevice
    "Transformer",  // 8 Transformer2WDevice
    "Transformer3W",  // 9 Transformer3WDevice
    "TransformerNw",  // 10 TransformerNWDevice
    "Winding",  // 11 WindingDevice
    "Series reactance",  // 12 SeriesReactanceDevice
    "HVDC Line",  // 13 HVDCLineDevice
    "DC line",  // 14 DCLineDevice
    "VSC",  // 15 VscDevice
    "Battery",  // 16 BatteryDevice
    "Load",  // 17 LoadDevice
    "Current injection",  // 18 CurrentInjectionDevice
    "Controllable shunt",  // 19 ControllableShuntDevice
    "Generator",  // 20 GeneratorDevice
    "Static Generator",  // 21 StaticGeneratorDevice
    "Shunt",  // 22 ShuntDevice
    "Shunt like devices",  // 23 ShuntLikeDevice
    "UPFC",  // 24 UpfcDevice
    "External grid",  // 25 ExternalGridDevice
    "Load like",  // 26 LoadLikeDevice
    "Branch group",  // 27 BranchGroupDevice
    "Loading from the base situation ($\\lambda$)",  // 28 LambdaDevice
    "Pi Measurement",  // 29 PiMeasurementDevice
    "Qi Measurement",  // 30 QiMeasurementDevice
    "Pf Measurement",  // 31 PfMeasurementDevice
    "Qf Measurement",  // 32 QfMeasurementDevice
    "Vm Measurement",  // 33 VmMeasurementDevice
    "If Measurement",  // 34 IfMeasurementDevice
    "Wire",  // 35 WireDevice
    "Sequence line",  // 36 SequenceLineDevice
    "Underground line",  // 37 UnderGroundLineDevice
    "Tower",  // 38 OverheadLineTypeDevice
    "Any line template",  // 39 AnyLineTemplateDevice
    "Transformer type",  // 40 TransformerTypeDevice
    "Switch",  // 41 SwitchDevice
    "Generic Area",  // 42 GenericArea
    "Substation",  // 43 SubstationDevice
    "Connectivity Node",  // 44 ConnectivityNodeDevice
    "Area",  // 45 AreaDevice
    "Zone",  // 46 ZoneDevice
    "Country",  // 47 CountryDevice
    "Community",  // 48 CommunityDevice
    "Region",  // 49 RegionDevice
    "Municipality",  // 50 MunicipalityDevice
    "BusBar",  // 51 BusBarDevice
    "Voltage level",  // 52 VoltageLevelDevice
    "Voltage level template",  // 53 VoltageLevelTemplate
    "Technology",  // 54 Technology
    "Technology Group",  // 55 TechnologyGroup
    "Technology Category",  // 56 TechnologyCategory
    "Contingency",  // 57 ContingencyDevice
    "Contingency Group",  // 58 ContingencyGroupDevice
    "Remedial action",  // 59 RemedialActionDevice
    "Remedial action Group",  // 60 RemedialActionGroupDevice
    "Investment",  // 61 InvestmentDevice
    "Investments Group",  // 62 InvestmentsGroupDevice
    "Fuel",  // 63 FuelDevice
    "Emission",  // 64 EmissionGasDevice
    "Generator Emission",  // 65 GeneratorEmissionAssociation
    "Generator Fuel",  // 66 GeneratorFuelAssociation
    "Generator Technology",  // 67 GeneratorTechnologyAssociation
    "Diagram",  // 68 DiagramDevice
    "Fluid Injection",  // 69 FluidInjectionDevice
    "Fluid Turbine",  // 70 FluidTurbineDevice
    "Fluid Pump",  // 71 FluidPumpDevice
    "Fluid P2X",  // 72 FluidP2XDevice
    "Fluid path",  // 73 FluidPathDevice
    "Fluid node",  // 74 FluidNodeDevice
    "Line Location",  // 75 LineLocation
    "Line Locations",  // 76 LineLocations
    "Modelling Authority",  // 77 ModellingAuthority
    "Facility",  // 78 FacilityDevice
    "SimulationOptionsDevice",  // 79 SimulationOptionsDevice
    "InterAggregationInfo",  // 80 InterAggregationInfo
    "Owner",  // 81 Owner
    "Market unit",  // 82 MarketUnitDevice
    "BusOrBranch",  // 83 BusOrBranch
    "Dynamic Model Host",  // 84 DynamicModelHostDevice
    "RMS template",  // 85 RmsModelTemplateDevice
    "FMU template",  // 86 FmuTemplateDevice
    "Rms Event",  // 87 RmsEventDevice
    "Rms Events Group",  // 88 RmsEventsGroupDevice
    "EMT template",  // 89 EmtModelTemplateDevice
    "Emt Event",  // 90 EmtEventDevice
    "Emt Events Group",  // 91 EmtEventsGroupDevice
    "Plot Event",  // 92 DynamicPlotEntry
    "Plot Group",  // 93 DynamicPlotGroupDevice
    "Var Factory",  // 94 VarFactory
    "Short circuit event",  // 95 ShortCircuitEvent
    "Pg Measurement",  // 96 PgMeasurementDevice
    "Qg Measurement",  // 97 QgMeasurementDevice
    "Pt Measurement",  // 98 PtMeasurementDevice
    "Qt Measurement",  // 99 QtMeasurementDevice
    "Va Measurement",  // 100 VaMeasurementDevice
    "It Measurement",  // 101 ItMeasurementDevice
    "Exciter",  // 102 ExciterDevice
    "Governor",  // 103 GovernorDevice
    "Stabilizer",  // 104 StabilizerDevice
};

// Display texts of SolverType, indexed by value (4 is both DC and Linear).
constexpr std::array<std::string_view, 25> kSolverTypeTexts = {
    "Newton Raphson", "Fast decoupled XB", "Fast decoupled BX", "Gauss-Seidel",
    "Linear DC", "Holomorphic Embedding", "Z-Gauss-Seidel", "Powell's Dog Leg",
    "Iwamoto-Newton-Raphson", "Continuation-Newton-Raphson", "HELM-Z",
    "Levenberg-Marquardt", "Fast decoupled", "Linear AC", "Linear OPF", "Nonlinear OPF",
    "Simple dispatch", "Proportional OPF", "DYCORS OPF", "Genetic Algorithm OPF",
    "Nelder Mead OPF", "Backwards-Forward substitution",
    "Backwards-Forward substitution (linear)", "Constant impedance linear", "No Solver",
};

// Value-to-text through a small table of (value, text) pairs.
template <typename Enum, size_t N>
const char* find_text(const std::array<std::pair<Enum, const char*>, N>& table, Enum value) {
    // A linear search over a handful of pairs, which also suits enumerations that do not start at
    // 0, such as BusMode. A null result means that the value has no row, and text_or_throw turns
    // it into an exception.
    for (const auto& [v, text] : table)
        if (v == value) return text;
    return nullptr;
}

// The inverse of find_text. Success is reported through the return value and out is left untouched
// on a miss, so a caller must test the result before using it.
template <typename Enum, size_t N>
bool find_value(const std::array<std::pair<Enum, const char*>, N>& table, const std::string& text,
                Enum& out) {
    for (const auto& [v, t] : table)
        if (text == t) {
            out = v;
            return true;
        }
    return false;
}

// Pairs an enumerator with its own spelling through the # operator: MIVO_PAIR_OF_(BusMode, PQ)
// gives BusMode::PQ with the text "PQ". Renaming an enumerator in a list therefore renames its
// text too.
#define MIVO_PAIR_OF_(Enum, name) std::pair<Enum, const char*>(Enum::name, #name)

// Tables whose texts are the enumerators' own names.
#define MIVO_CCT_(name, value) MIVO_PAIR_OF_(ConverterControlType, name),
// The list expands to one pair per enumerator, each followed by a comma, and the braces accept the
// last one. The array size is deduced, so an enumerator added to the list gets its row here
// without further edits.
constexpr std::array kConverterControlTypeTexts = {MIVO_ENUM_ConverterControlType(MIVO_CCT_)};
#define MIVO_WT_(name, value) MIVO_PAIR_OF_(WindingType, name),
// Serves winding_type_to_text, whose results are the bare names, for example "ZigZag".
constexpr std::array kWindingTypeTexts = {MIVO_ENUM_WindingType(MIVO_WT_)};
#define MIVO_LS_(name, value) MIVO_PAIR_OF_(LogSeverity, name),
constexpr std::array kLogSeverityTexts = {MIVO_ENUM_LogSeverity(MIVO_LS_)};
// The enumeration is fixed inside the helper because the list macro passes only the name and the
// value; this is why each table defines its own small macro. The value argument is ignored, as the
// enumerator already carries it.
#define MIVO_BM_(name, value) MIVO_PAIR_OF_(BusMode, name),
constexpr std::array kBusModeTexts = {MIVO_ENUM_BusMode(MIVO_BM_)};
#define MIVO_BS_(name, value) MIVO_PAIR_OF_(BuildStatus, name),
// Serves parse_build_status, so an enumerator name such as "PlannedDecommission" is exactly the
// text a stored model must hold.
constexpr std::array kBuildStatusTexts = {MIVO_ENUM_BuildStatus(MIVO_BS_)};
#undef MIVO_CCT_
#undef MIVO_WT_
#undef MIVO_LS_
#undef MIVO_BM_
#undef MIVO_BS_
#undef MIVO_PAIR_OF_

// Written by hand because the texts differ from the enumerator names: PowerPercentage is stored as
// "%". An enumerator added to the list in the header needs a row here as well, or both conversions
// throw for it.
constexpr std::array kContingencyOperationTexts = {
    std::pair{ContingencyOperationTypes::Active, "active"},
    std::pair{ContingencyOperationTypes::PowerPercentage, "%"},
};
// The enumerator fixed has the text "Fixed" with a capital letter. Since the comparison is exact,
// parsing "fixed" throws.
constexpr std::array kTapModuleControlTexts = {
    std::pair{TapModuleControl::fixed, "Fixed"},
    std::pair{TapModuleControl::Vm, "Vm"},
    std::pair{TapModuleControl::Qf, "Qf"},
    std::pair{TapModuleControl::Qt, "Qt"},
};
// Follows the same spelling rule as the tap module table, with the texts "Pf" and "Pt" for the
// other two modes.
constexpr std::array kTapPhaseControlTexts = {
    std::pair{TapPhaseControl::fixed, "Fixed"},
    std::pair{TapPhaseControl::Pf, "Pf"},
    std::pair{TapPhaseControl::Pt, "Pt"},
};

// Wraps find_text for the public functions and copies the literal into a std::string. The message
// is passed in whole, and the offending number is not part of it.
template <typename Enum, size_t N>
std::string text_or_throw(const std::array<std::pair<Enum, const char*>, N>& table, Enum value,
                          const char* message) {
    if (const char* text = find_text(table, value)) return text;
    throw std::runtime_error(message);
}

// Here the message does include the input: parsing "Foo" as a BuildStatus throws "Unrecognized
// BuildStatus Foo". The prefixes end in a space for this reason.
template <typename Enum, size_t N>
Enum parse_or_throw(const std::array<std::pair<Enum, const char*>, N>& table, const std::string& text,
                    const char* prefix) {
    // Value-initialised to 0, which for BuildStatus would read as Commissioned; it is returned
    // only after find_value has overwritten it.
    Enum value{};
    if (find_value(table, text, value)) return value;
    throw std::runtime_error(prefix + text);
}

}  // namespace

// The value is the array position, so the texts must stay in the numeric order of the DeviceType
// list. The array length is fixed at 105: surplus texts do not compile, but a missing one would
// leave an empty text at the end without any error.
std::string device_type_to_text(DeviceType value) {
    const auto i = static_cast<int32_t>(value);
    // A scoped enumeration can hold any int32_t through a cast, so both ends are checked before
    // indexing: 104 gives "Stabilizer", while -1 and 105 throw.
    if (i < 0 || i >= static_cast<int32_t>(kDeviceTypeTexts.size())) throw std::runtime_error("Unknown DeviceType");
    return std::string(kDeviceTypeTexts[static_cast<size_t>(i)]);
}

// The map keys are views of string literals, which live as long as the program, so the static
// table never dangles. Initialising a function-local static is thread-safe, and later calls only
// read it.
DeviceType parse_device_type(const std::string& text) {
    // Built once, on first use, from the display texts plus the second
    // spellings that stored models use.
    static const std::unordered_map<std::string_view, DeviceType> table = [] {
        std::unordered_map<std::string_view, DeviceType> t;
        for (size_t i = 0; i < kDeviceTypeTexts.size(); ++i)
            t.emplace(kDeviceTypeTexts[i], static_cast<DeviceType>(i));
        // Extra spellings are accepted on input only. "TransformerNW" parses to value 10, which
        // device_type_to_text writes as "TransformerNw". emplace keeps an existing key, so an
        // alias equal to a display text would be ignored.
        t.emplace("TransformerNW", DeviceType::TransformerNWDevice);
        t.emplace("Vsc", DeviceType::VscDevice);
        t.emplace("Upfc", DeviceType::UpfcDevice);
        return t;
    }();
    const auto it = table.find(text);
    if (it == table.end()) throw std::runtime_error("Cannot parse " + text);
    return it->second;
}

// DC and Linear share the value 4 and cannot be told apart here, so both give "Linear DC". As with
// the device types, the order of the array must match the numbering from 0 to 24.
std::string solver_type_to_text(SolverType value) {
    const auto i = static_cast<int32_t>(value);
    if (i < 0 || i >= static_cast<int32_t>(kSolverTypeTexts.size()))
        throw std::runtime_error("SolverType to string failed");
    return std::string(kSolverTypeTexts[static_cast<size_t>(i)]);
}

// The result is accepted again by parse_converter_control_type, since both use the same table.
std::string converter_control_type_to_text(ConverterControlType value) {
    return text_or_throw(kConverterControlTypeTexts, value, "Unrecognized ConverterControlType value");
}

std::string winding_type_to_text(WindingType value) {
    return text_or_throw(kWindingTypeTexts, value, "Unrecognized WindingType value");
}

std::string log_severity_to_text(LogSeverity value) {
    return text_or_throw(kLogSeverityTexts, value, "Unrecognized LogSeverity value");
}

// Accepts exactly the values that bus_mode_from_int can produce; a zero-initialised BusMode has no
// row and throws.
std::string bus_mode_to_text(BusMode value) {
    return text_or_throw(kBusModeTexts, value, "BusMode to string failed");
}

// Gives "active" or "%", the same texts that parse_contingency_operation_type reads back.
std::string contingency_operation_type_to_text(ContingencyOperationTypes value) {
    return text_or_throw(kContingencyOperationTexts, value, "Unrecognized ContingencyOperationTypes value");
}

// Matches the name, not the number: "Planned" is accepted, while "2" is rejected.
BuildStatus parse_build_status(const std::string& text) {
    return parse_or_throw(kBuildStatusTexts, text, "Unrecognized BuildStatus ");
}

ContingencyOperationTypes parse_contingency_operation_type(const std::string& text) {
    return parse_or_throw(kContingencyOperationTexts, text, "Unrecognized ContingencyOperationTypes ");
}

TapModuleControl parse_tap_module_control(const std::string& text) {
    return parse_or_throw(kTapModuleControlTexts, text, "Unrecognized TapModuleControl ");
}

TapPhaseControl parse_tap_phase_control(const std::string& text) {
    return parse_or_throw(kTapPhaseControlTexts, text, "Unrecognized TapPhaseControl ");
}

ConverterControlType parse_converter_control_type(const std::string& text) {
    return parse_or_throw(kConverterControlTypeTexts, text, "Unrecognized ConverterControlType ");
}

// The range is tested on the long before the cast, so a large input cannot be narrowed into a
// valid mode: 2 becomes PV, while 0 and 6 throw. The limits are literals and rely on BusMode being
// numbered from 1 to 5 without gaps, so a new mode needs a change here too.
BusMode bus_mode_from_int(long value) {
    if (value < 1 || value > 5) throw std::runtime_error("BusMode from int failed");
    return static_cast<BusMode>(value);
}

}  // namespace mivo
