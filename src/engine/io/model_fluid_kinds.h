#pragma once
// Parsers of the fluid records of the model archive: nodes, the fluid
// injections (turbines, pumps, power-to-X units) and paths.

#include "engine/assets/multi_circuit.h"
#include "engine/io/model_values.h"

namespace mivo::model_io {

void parse_fluid_node(const Value& o, FluidNode& d, RecordContext& ctx);
void parseJsonFluidInjectionTemplate(const Value& o, FluidInjectionTemplate& d, RecordContext& ctx);
void parse_fluid_path(const Value& o, FluidPath& d, RecordContext& ctx);

}  // namespace mivo::model_io
