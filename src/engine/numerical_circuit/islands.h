#pragma once
// Island search over a bus adjacency matrix.

#include <deque>
#include <vector>

#include <armadillo>

namespace mivo {

class DeviceNames;
class Logger;
class NumericalCircuit;

// The islands of the active buses joined by the stored entries of adjacency
// (square, one row per bus): each island a column of bus positions sorted
// ascending, the islands in ascending order of their smallest bus. Inactive
// buses belong to no island. bus_active needs at least one entry per row
// (std::invalid_argument otherwise).
std::deque<arma::uvec> find_islands(const arma::SpMat<int>& adjacency, const arma::Col<int>& bus_active);

// The islands of the circuit's active buses joined by its links in service
// (branches, converters, and HVDC links when consider_hvdc_as_island_links),
// as find_islands of nc.get_adjacency gives them, built straight from the
// links.
std::deque<arma::uvec> find_circuit_islands(const NumericalCircuit& nc, bool consider_hvdc_as_island_links);

// The islands a power flow solves, as split_into_islands gives them, without
// the copy when the circuit is one island that split_into_islands would
// return unchanged block for block (every bus and every row of every block
// kept, positions already its own, no converters or HVDC links, not
// reduced): then the circuit itself is the one island. Otherwise the copies
// are kept in `storage` and pointed to. With inactive_branches_in_place, out-
// of-service branch rows (ends on two distinct buses of the circuit) do not
// force a copy: the caller then solves the circuit without them.
// Whether islands_to_solve would give the circuit itself, the circuit
// being known to be one island of all its buses (the island search is left
// out).
bool is_whole_circuit_island(const NumericalCircuit& nc, bool ignore_single_node_islands,
                             bool inactive_branches_in_place);

// A device regulating a bus of another island cannot hold it: a warning
// names both (by names, or by nc's own names and positions) and the island
// copies solve it at its reactive power.
std::vector<const NumericalCircuit*> islands_to_solve(const NumericalCircuit& nc, Logger& logger,
                                                      bool ignore_single_node_islands,
                                                      bool consider_hvdc_as_island_links,
                                                      std::deque<NumericalCircuit>& storage,
                                                      bool inactive_branches_in_place = false,
                                                      const DeviceNames* names = nullptr);

}  // namespace mivo
