#pragma once
// Parsers of the device records of the model archive, one per kind: each
// reads one JSON object into a device that the reader has created with its
// kind's defaults and appended to the grid.

#include <memory>
#include <string>

#include "engine/assets/multi_circuit.h"
#include "engine/io/model_values.h"

namespace mivo::model_io {

// The name a device of the kind gets before its record is read: base_name
// followed by its ordinal in the list.
inline std::string ordinal_name(const char* base_name, size_t list_size) {
    return base_name + std::to_string(list_size + 1);
}

void parse_modelling_authority(const Value& o, const std::shared_ptr<ModellingAuthority>& d, RecordContext& ctx);
void parse_area(const Value& o, const std::shared_ptr<Area>& d, RecordContext& ctx);
void parse_area_group(const Value& o, const std::shared_ptr<GenericAreaGroup>& d, RecordContext& ctx);
void parse_technology(const Value& o, const std::shared_ptr<Technology>& d, RecordContext& ctx);
void parse_fuel(const Value& o, const std::shared_ptr<Fuel>& d, RecordContext& ctx);
void parse_emission_gas(const Value& o, const std::shared_ptr<EmissionGas>& d, RecordContext& ctx);
void parse_substation(const Value& o, const std::shared_ptr<Substation>& d, RecordContext& ctx);
void parse_voltage_level(const Value& o, const std::shared_ptr<VoltageLevel>& d, RecordContext& ctx);
void parse_bus(const Value& o, const std::shared_ptr<Bus>& d, RecordContext& ctx);
void parse_bus_bar(const Value& o, const std::shared_ptr<BusBar>& d, RecordContext& ctx);
void parse_branch_group(const Value& o, const std::shared_ptr<BranchGroup>& d, RecordContext& ctx);

void parseJsonInjectionParent(const Value& o, InjectionParent& d, RecordContext& ctx);
void parseJsonLoadParent(const Value& o, LoadParent& d, RecordContext& ctx);
void parseJsonShuntParent(const Value& o, ShuntParent& d, RecordContext& ctx);
void parse_generator(const Value& o, Generator& d, RecordContext& ctx);
void parse_battery(const Value& o, Battery& d, RecordContext& ctx);
void parse_load(const Value& o, Load& d, RecordContext& ctx);
void parse_static_generator(const Value& o, StaticGenerator& d, RecordContext& ctx);
void parse_shunt(const Value& o, Shunt& d, RecordContext& ctx);
void parse_controllable_shunt(const Value& o, ControllableShunt& d, RecordContext& ctx);
void parse_external_grid(const Value& o, ExternalGrid& d, RecordContext& ctx);
void parse_current_injection(const Value& o, CurrentInjection& d, RecordContext& ctx);

// The power-factor setters of a generator: a value or a profile of power
// factors rebuilds Q from P; a factor of 0 leaves Q as it is at that step.
void apply_power_factor_value(Generator& generator, double pf, Logger& logger);
void apply_power_factor_profile(Generator& generator, const Profile<double>& pf, Logger& logger);

}  // namespace mivo::model_io
