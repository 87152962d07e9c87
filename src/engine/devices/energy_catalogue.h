/*
 * Defines three record types that add plain data to EditableDevice: a cost and a color for gases
 * and fuels, further names and a color for technologies. Each field table supplies its class's
 * constructor parameters, member initialisers and accessors. The name, idtag and code rows go to
 * the base class as arguments, while the FIELD rows take no argument: they start at 0.0 or empty
 * and are set afterwards. No table has a profile row, so check_profile_lengths accepts these
 * objects for any nt.
 */
#pragma once
// Catalogue objects that generation devices are associated with: fuels,
// emission gases and technologies.

#include <string>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h). Every
// class of the catalogue is named "Fuel" by default in C++; in Python each
// defaults to its own class name.
// clang-format off
#define MIVO_EMISSION_GAS_FIELDS(F) \
    F(ARG_PY, std::string, name, "Fuel", "EmissionGas", "Name of the emission gas") \
    F(ARG, const std::string&, idtag, "", "ID tag for the emission gas") \
    F(ARG, std::string, code, "", "Code for the emission gas") \
    F(FIELD, double, cost, (0.0), RW, "Cost associated with the emission gas.\n\n:getter: Get the cost.\n:setter: Set the cost.") \
    F(FIELD, std::string, color, (), RW, "Color representation of the emission gas.\n\n:getter: Get the color.\n:setter: Set the color.")
#define MIVO_FUEL_FIELDS(F) \
    F(ARG, std::string, name, "Fuel", "Name of the fuel") \
    F(ARG, const std::string&, idtag, "", "ID tag for the fuel") \
    F(ARG, std::string, code, "", "Code for the fuel") \
    F(FIELD, double, cost, (0.0), RW, "Cost associated with the fuel.\n\n:getter: Get the cost.\n:setter: Set the cost.") \
    F(FIELD, std::string, color, (), RW, "Color representation of the fuel.\n\n:getter: Get the color.\n:setter: Set the color.")
// Row order fixes the order of the constructor arguments and of the members, so an ARG row
// inserted between existing ones shifts the arguments of positional callers.
#define MIVO_TECHNOLOGY_FIELDS(F) \
    F(ARG_PY, std::string, name, "Fuel", "Technology", "Name of the technology") \
    F(ARG, const std::string&, idtag, "", "ID tag for the technology") \
    F(ARG, std::string, code, "", "Code for the technology") \
    F(FIELD, std::string, name2, (), RW, "The secondary name of the technology.\n\n:getter: Get the secondary name.\n:setter: Set the secondary name.") \
    F(FIELD, std::string, name3, (), RW, "The tertiary name of the technology.\n\n:getter: Get the tertiary name.\n:setter: Set the tertiary name.") \
    F(FIELD, std::string, name4, (), RW, "The quaternary name of the technology.\n\n:getter: Get the quaternary name.\n:setter: Set the quaternary name.") \
    F(FIELD, std::string, color, (), RW, "Color representation of the technology.\n\n:getter: Get the color.\n:setter: Set the color.")
// clang-format on

namespace mivo {

class EmissionGas : public EditableDevice {
public:
    // Every argument has a default: EmissionGas() gets an empty code and, because its idtag is
    // empty, a fresh one from normalize_idtag.
    EmissionGas(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_EMISSION_GAS_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::EmissionGasDevice)
              MIVO_MEMBER_INITIALISERS(MIVO_EMISSION_GAS_FIELDS) {}

    MIVO_FIELD_MEMBERS(MIVO_EMISSION_GAS_FIELDS)
};

class Fuel : public EditableDevice {
public:
    Fuel(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_FUEL_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::FuelDevice)
              MIVO_MEMBER_INITIALISERS(MIVO_FUEL_FIELDS) {}

    // The generated set_cost stores the double as given, with no range check.
    MIVO_FIELD_MEMBERS(MIVO_FUEL_FIELDS)
};

// Copying a technology copies its idtag too, so a copy meant as a separate object needs
// set_idtag(new_idtag()).
class Technology : public EditableDevice {
public:
    Technology(MIVO_INLINE_CONSTRUCTOR_PARAMETERS(MIVO_TECHNOLOGY_FIELDS))
        : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::Technology)
              MIVO_MEMBER_INITIALISERS(MIVO_TECHNOLOGY_FIELDS) {}

    MIVO_FIELD_MEMBERS(MIVO_TECHNOLOGY_FIELDS)
};

}  // namespace mivo
