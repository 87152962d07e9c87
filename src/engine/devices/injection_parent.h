/*
 * Defines two layers of single-bus devices, each from its own table of rows that yields the
 * constructor's parameters and the data members. InjectionParent stores the bus, the active and
 * cost profiles, the reliability and cost figures and the build status. LoadParent takes the same
 * arguments plus P and Q, stores only those two and forwards the others. Its constructor passes
 * them by position, so the row order of the first table and the forwarding call in the source file
 * must be changed together.
 */
#pragma once
// Common base of every device connected to a single bus (generators,
// batteries, loads, static generators, external grids, current injections
// and shunts).

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/association.h"
#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"
#include "utils/profile.h"

// Constructor arguments and fields (engine/devices/field_table.h). The
// PhysicalDevice part is always Commissioned; the given status is kept in
// the injection's own build_status. use_kw and shift_key are set by the
// model-file reader only.
// clang-format off
#define MIVO_INJECTION_PARENT_FIELDS(F) \
    F(VAL, uint64_t, nt, nt, , "Number of timesteps", CPP_GET, "") \
    F(ARG, std::string, name, , "Name of the injection device") \
    F(ARG, const std::string&, idtag, , "ID tag for the injection device") \
    F(ARG, std::string, code, , "Code for the injection device") \
    F(VAL, std::shared_ptr<Bus>, bus, bus, , "Associated bus", RW, "The associated bus.") \
    F(PROF, bool, active, active, , "Active state", VIEW, "The active state profile.") \
    F(FILL, active, set_active_val, "Set the active state value.") \
    F(PROF, double, cost, cost, , "Cost profile", VIEW, "The cost profile.\n\nOne value per time step: the linear production cost of a generator or battery (per MWh; their constructors take it as Cost) and the price of shedding a load in the linear OPF (per MWh).") \
    F(FILL, cost, set_cost_val, "Set the cost value.") \
    F(VAL, double, mttf, mttf, , "Mean time to failure", RW, "Mean time to failure.") \
    F(VAL, double, mttr, mttr, , "Mean time to repair", RW, "Mean time to repair.") \
    F(VAL, double, capex, capex, , "Capital expenditure", RW, "Capital expenditure.") \
    F(VAL, double, opex, opex, , "Operational expenditure", RW, "Operational expenditure.") \
    F(VAL, BuildStatus, build_status, build_status, , "Build status", RW, "Build status of the injection device.") \
    F(ARG, DeviceType, device_type, , "Device type") \
    F(FIELD, bool, use_kw, (false), CPP, "") \
    F(FIELD, Profile<double>, shift_key, (nt_, 1.0), CPP_VIEW, "") \
    F(CPP_FILL, shift_key, set_shift_key_val) \
    F(FIELD, std::shared_ptr<Facility>, facility, (), RW, "Associated facility.") \
    F(FIELD, Associations, technologies, (DeviceType::Technology), HELD, "Associated technologies.")

// Load-like devices: an injection with active and reactive power series.
#define MIVO_LOAD_PARENT_FIELDS(F) \
    F(ARG, uint64_t, nt, , "Number of timesteps") \
    F(ARG, std::string, name, , "Name of the load") \
    F(ARG, const std::string&, idtag, , "ID tag for the load") \
    F(ARG, std::string, code, , "Code for the load") \
    F(ARG, std::shared_ptr<Bus>, bus, , "Associated bus") \
    F(ARG, bool, active, , "Active state") \
    F(DENSE, double, P, P, , "Active power (MW)", VIEW, "Active power profile (MW).\n\n:getter: Get the active power profile.\n:setter: Set the active power profile.") \
    F(FILL, P, set_P_val, "Set the active power value.\n\n:param val: Active power value (MW).") \
    F(DENSE, double, Q, Q, , "Reactive power (MVAr)", VIEW, "Reactive power profile (MVAr).\n\n:getter: Get the reactive power profile.\n:setter: Set the reactive power profile.") \
    F(FILL, Q, set_Q_val, "Set the reactive power value.\n\n:param val: Reactive power value (MVAr).") \
    F(ARG, double, cost, , "Cost profile") \
    F(ARG, double, mttf, , "Mean time to failure") \
    F(ARG, double, mttr, , "Mean time to repair") \
    F(ARG, double, capex, , "Capital expenditure") \
    F(ARG, double, opex, , "Operational expenditure") \
    F(ARG, BuildStatus, build_status, , "Build status") \
    F(ARG, DeviceType, device_type, , "Device type")
// clang-format on

namespace mivo {

// FIELD rows are not constructor parameters; their members start from the expression in the row. A
// new injection thus has use_kw false, a shift_key of 1.0 over its nt_ steps, no facility, and an
// association list made for technologies. Code that needs other values must set them after
// construction.
class InjectionParent : public PhysicalDevice {
public:
    // The rows leave the default column empty, so a derived class has to pass each argument
    // itself, including the device type that PhysicalDevice receives.
    InjectionParent(MIVO_CONSTRUCTOR_DECLARATION(MIVO_INJECTION_PARENT_FIELDS));
    InjectionParent(const InjectionParent&) = default;
    // With the copy operations declared, no implicit move exists: moving an injection copies its
    // profiles.
    InjectionParent& operator=(const InjectionParent&) = default;
    ~InjectionParent() override = default;

    // Both macros read the same table, so a profile added as a row reaches the members and the
    // length handling in one edit.
    MIVO_FIELD_MEMBERS(MIVO_INJECTION_PARENT_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(PhysicalDevice, MIVO_INJECTION_PARENT_FIELDS)
};

// Shared values such as bus, cost and mttf are ARG rows in this class's table, so they exist once,
// in the InjectionParent part. Turning one into a VAL row would add a second member that hides the
// base's and can drift away from it.
class LoadParent : public InjectionParent {
public:
    // P and Q sit between active and cost, so the argument list is not that of InjectionParent
    // with two values added at the end.
    LoadParent(MIVO_CONSTRUCTOR_DECLARATION(MIVO_LOAD_PARENT_FIELDS));
    LoadParent(const LoadParent&) = default;
    LoadParent& operator=(const LoadParent&) = default;
    ~LoadParent() override = default;

    // The length override names InjectionParent, the direct base, rather than PhysicalDevice,
    // because that layer has profiles of its own.
    MIVO_FIELD_MEMBERS(MIVO_LOAD_PARENT_FIELDS)
    MIVO_PROFILE_LENGTHS_OVERRIDE(InjectionParent, MIVO_LOAD_PARENT_FIELDS)
};

}  // namespace mivo
