#pragma once
// A MATPOWER case file turned into a grid of one time step: areas, buses with
// their loads and shunts, DC buses, generators, branches (lines,
// transformers, converters), DC converters, DC branches and DC lines, in this
// order.

#include <memory>
#include <optional>
#include <string>

#include "engine/assets/multi_circuit.h"
#include "engine/io/matpower_case.h"
#include "utils/hash_map.h"
#include "utils/logger.h"

namespace mivo {

class Area;
class Bus;

// A bus of the bus table with the MATPOWER type of its row.
struct MatpowerBusRef {
    std::shared_ptr<Bus> bus;
    int32_t bus_type = 1;
    bool isolated() const { return bus_type == 4; }
};

using MatpowerAreaMap = HashMap<int32_t, std::shared_ptr<Area>>;
using MatpowerBusMap = HashMap<int32_t, MatpowerBusRef>;
using MatpowerDcBusMap = HashMap<int32_t, std::shared_ptr<Bus>>;

// The grid, or nothing when the parse found no bus data or could not open
// the file (its messages are in `logger`). The parse log is handed to
// `logger` before any message of the conversion.
std::optional<MultiCircuit> read_matpower(const std::string& file_name, Logger& logger);

// The conversion of a parsed case into a grid named `name`.
MultiCircuit matpower_to_grid(const MatpowerCase& mp_case, const std::string& name, Logger& logger);

// Every step of that conversion, in order, on `grid` (a grid of any number of
// time steps, so that each device gets profiles of its length).
void add_matpower_case(MultiCircuit& grid, const MatpowerCase& mp_case, Logger& logger);

MatpowerAreaMap add_matpower_areas(MultiCircuit& grid, const MatpowerCase& mp_case);
MatpowerBusMap add_matpower_buses(MultiCircuit& grid, const MatpowerCase& mp_case, const MatpowerAreaMap& areas);
MatpowerDcBusMap add_matpower_dc_buses(MultiCircuit& grid, const MatpowerCase& mp_case);
void add_matpower_generators(MultiCircuit& grid, const MatpowerCase& mp_case, const MatpowerBusMap& buses,
                             Logger& logger);
void add_matpower_branches(MultiCircuit& grid, const MatpowerCase& mp_case, const MatpowerBusMap& buses,
                           Logger& logger);
void add_matpower_dc_converters(MultiCircuit& grid, const MatpowerCase& mp_case, const MatpowerBusMap& buses,
                                const MatpowerDcBusMap& dc_buses, Logger& logger);
void add_matpower_dc_branches(MultiCircuit& grid, const MatpowerCase& mp_case, const MatpowerDcBusMap& dc_buses,
                              Logger& logger);
// The rows of "dcline" as HVDC links in power set-point control that draw and
// give the powers of MATPOWER's model at its set point.
void add_matpower_dc_lines(MultiCircuit& grid, const MatpowerCase& mp_case, const MatpowerBusMap& buses,
                           Logger& logger);

}  // namespace mivo
