/*
 * Keeps error wording in one place so that code raising the same failure reports the same text.
 * The checks in the options throw with two of these constants, the bagged redispatch throws one
 * for an unknown band name, and the redispatch ordering and the totals printout share the NaN
 * text. Being inline constexpr, the constants can be included by several translation units without
 * a separate definition.
 */
#pragma once
// Texts of the errors and console lines of the curtailment study that
// several places use.

namespace mivo::curtailment_messages {

inline constexpr const char* kSrapTopN = "srap_top_n must be positive";
inline constexpr const char* kLineContingencyFactor = "line_contingency_factor must be finite and positive";
inline constexpr const char* kRankBy = "rank_by must be 'absolute' or 'relative'";
// Raised by parse_band, which compares exactly, so 'Proportional' with a capital is refused too.
inline constexpr const char* kWithinBand = "within_band must be 'proportional', 'reduce_first' or 'alleviate_first'";
inline constexpr const char* kOnlyN1N2 = "Only N-1 or N-2 contingencies are supported";
// Thrown before a sort starts: NaN compares false with everything and would break the ordering
// std::stable_sort requires.
inline constexpr const char* kSortNaN = "sort_index(): detected NaN";

inline constexpr const char* kSnapshotDistributedSlack =
    "single_snapshot_curtailment_pmin_implementation only supports distributed_slack=false";
// Adjacent literals are joined, so a piece needs its trailing space where the text goes on.
inline constexpr const char* kSnapshotNoTimeIndex =
    "single_snapshot_curtailment_pmin_implementation does not support t_idx=None on multi-timestep grids in MIVO. "
    "The Quenlo base snapshot is stored separately from the time-series profiles, but MIVO collapses that state "
    "during import. Use an explicit t_idx or a true single-snapshot grid.";
inline constexpr const char* kComputerDistributedSlack =
    "CurtailmentLinearComputer only supports distributed_slack=false";
inline constexpr const char* kComputerGridChanged =
    "the grid's buses, branches or contingencies changed since the CurtailmentLinearComputer was built";
inline constexpr const char* kTimeSeriesDistributedSlack =
    "timeseries_curtailment_pmin_implementation only supports distributed_slack=false";

inline constexpr const char* kSubirSize = "The size of 'subir' does not match the generator vector";
inline constexpr const char* kSubirDevice = "single_snapshot_curtailment";
inline constexpr const char* kBaseNotConverged = "Base-case power flow did not converge.";

// The country whose generators the redispatch may move.
inline constexpr const char* kRedispatchCountry = "España";

}  // namespace mivo::curtailment_messages
