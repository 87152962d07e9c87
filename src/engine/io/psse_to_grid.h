#pragma once
// Conversion of a parsed PSS/E case into a grid.

#include <map>
#include <memory>
#include <string>

#include "engine/assets/multi_circuit.h"
#include "engine/io/psse_circuit.h"

namespace mivo {

class Bus;

using PsseBusMap = std::map<int32_t, std::shared_ptr<Bus>>;

// The grid of `nt` time steps named `name`; problems go to the case's logger.
MultiCircuit psse_to_multicircuit(PSSeCircuit& psse_case, unsigned long nt, const std::string& name);

std::shared_ptr<Bus> build_psse_bus(const PSSeBus& record, unsigned long nt);
// The bus of `number`; std::out_of_range "map::at" when there is none.
std::shared_ptr<Bus> psse_bus_at(const PsseBusMap& buses, int32_t number);

std::string psse_generator_name(const PSSeGenerator& record);
std::string psse_branch_name(const PSSeBranch& record);
std::string psse_transformer_name(const PSSeTransformer& record);

}  // namespace mivo
