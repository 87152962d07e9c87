/*
 * Checks that enum values turn into fixed texts and back, and that chosen enumerators keep their
 * numbers. Good input is compared in both directions or against a literal. Bad input goes through
 * error_text, whose result is compared with the whole expected message, so rewording a message
 * breaks a test. The tests share no state.
 */
#include <gtest/gtest.h>

#include "test_support.h"

#include <string>

#include "utils/enumerations.h"

using namespace mivo;
using mivo::testing_support::error_text;

TEST(Enumerations, DeviceTypeTextsBothWays) {
    // The round trip also proves that the texts differ: if two types shared one, parsing it could
    // give back just one of them and the other would fail here.
    for (int v = 0; v <= 104; ++v) {
        const auto type = static_cast<DeviceType>(v);
        EXPECT_EQ(parse_device_type(device_type_to_text(type)), type) << v;
    }
    EXPECT_EQ(device_type_to_text(DeviceType::BusDevice), "Bus");
    EXPECT_EQ(device_type_to_text(DeviceType::LambdaDevice), "Loading from the base situation ($\\lambda$)");
    EXPECT_EQ(device_type_to_text(DeviceType::StabilizerDevice), "Stabilizer");
    EXPECT_EQ(parse_device_type("TransformerNW"), DeviceType::TransformerNWDevice);
    EXPECT_EQ(parse_device_type("Vsc"), DeviceType::VscDevice);
    EXPECT_EQ(parse_device_type("Upfc"), DeviceType::UpfcDevice);
    EXPECT_EQ(error_text([] { parse_device_type("transformer"); }), "Cannot parse transformer");
    // 105 is the first number past the loop above, so a new device type at the end moves both
    // bounds.
    EXPECT_EQ(error_text([] { device_type_to_text(static_cast<DeviceType>(105)); }), "Unknown DeviceType");
}

TEST(Enumerations, ValuesThatCountFromOneAndShared) {
    // With numbering from one, zero is no member: the next test expects 0 to be refused for
    // BusMode and ConverterControlType.
    EXPECT_EQ(static_cast<int>(BusMode::PQ), 1);
    EXPECT_EQ(static_cast<int>(ConverterControlType::Vm_dc), 1);
    EXPECT_EQ(static_cast<int>(OpfDispatchMode::Normal), 1);
    EXPECT_EQ(static_cast<int>(ShuntControlMode::Locked), 1);
    // Two names for one number, so no conversion can tell them apart and both give the text of
    // Linear.
    EXPECT_EQ(SolverType::DC, SolverType::Linear);
    EXPECT_EQ(static_cast<int>(SolverType::Linear), 4);
    EXPECT_EQ(static_cast<int>(SimulationType::NoSim), 33);
    EXPECT_EQ(static_cast<int>(StudyResultsType::StochasticPowerFlow), 19);
    EXPECT_EQ(sizeof(DeviceType), 4u);
}

TEST(Enumerations, DisplayTexts) {
    EXPECT_EQ(solver_type_to_text(SolverType::Linear), "Linear DC");
    EXPECT_EQ(solver_type_to_text(SolverType::PowellDogLeg), "Powell's Dog Leg");
    EXPECT_EQ(solver_type_to_text(SolverType::NoSolver), "No Solver");
    EXPECT_EQ(converter_control_type_to_text(ConverterControlType::P_dc_angle_droop), "P_dc_angle_droop");
    EXPECT_EQ(winding_type_to_text(WindingType::ZigZag), "ZigZag");
    EXPECT_EQ(log_severity_to_text(LogSeverity::Divergence), "Divergence");
    EXPECT_EQ(bus_mode_to_text(BusMode::Slack), "Slack");
    EXPECT_EQ(contingency_operation_type_to_text(ContingencyOperationTypes::PowerPercentage), "%");

    // A plain function pointer is enough because the lambdas capture nothing. Each one casts a
    // number outside the enumeration, which compiles but must make the conversion fail.
    struct Bad {
        std::string (*convert)();
        const char* message;
    };
    const Bad cases[] = {
        {[] { return solver_type_to_text(static_cast<SolverType>(25)); }, "SolverType to string failed"},
        {[] { return converter_control_type_to_text(static_cast<ConverterControlType>(0)); },
         "Unrecognized ConverterControlType value"},
        {[] { return winding_type_to_text(static_cast<WindingType>(4)); }, "Unrecognized WindingType value"},
        {[] { return log_severity_to_text(static_cast<LogSeverity>(-1)); }, "Unrecognized LogSeverity value"},
        {[] { return bus_mode_to_text(static_cast<BusMode>(0)); }, "BusMode to string failed"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_text(c.convert), c.message);
}

TEST(Enumerations, Parsers) {
    EXPECT_EQ(parse_build_status("PlannedDecommission"), BuildStatus::PlannedDecommission);
    EXPECT_EQ(parse_contingency_operation_type("%"), ContingencyOperationTypes::PowerPercentage);
    EXPECT_EQ(parse_contingency_operation_type("active"), ContingencyOperationTypes::Active);
    // The accepted text is Fixed although the enumerator is spelled fixed; the lower-case form is
    // refused further down.
    EXPECT_EQ(parse_tap_module_control("Fixed"), TapModuleControl::fixed);
    EXPECT_EQ(parse_tap_module_control("Qt"), TapModuleControl::Qt);
    EXPECT_EQ(parse_tap_phase_control("Pt"), TapPhaseControl::Pt);
    EXPECT_EQ(parse_converter_control_type("Fault2"), ConverterControlType::Fault2);
    EXPECT_EQ(bus_mode_from_int(4), BusMode::PQV);

    EXPECT_EQ(error_text([] { parse_build_status("planned"); }), "Unrecognized BuildStatus planned");
    // Matching is case-sensitive, and here the accepted text is the lower-case one while the
    // enumerator is Active.
    EXPECT_EQ(error_text([] { parse_contingency_operation_type("Active"); }),
              "Unrecognized ContingencyOperationTypes Active");
    EXPECT_EQ(error_text([] { parse_tap_module_control("fixed"); }), "Unrecognized TapModuleControl fixed");
    EXPECT_EQ(error_text([] { parse_tap_phase_control("fixed"); }), "Unrecognized TapPhaseControl fixed");
    // Input is not trimmed: the leading space makes the text unknown and shows up as the second
    // blank in the message.
    EXPECT_EQ(error_text([] { parse_converter_control_type(" Vm_dc"); }), "Unrecognized ConverterControlType  Vm_dc");
    EXPECT_EQ(error_text([] { bus_mode_from_int(0); }), "BusMode from int failed");
    EXPECT_EQ(error_text([] { bus_mode_from_int(6); }), "BusMode from int failed");
}
