#pragma once
// Parsers of the branch records of the model archive: the keys every branch
// shares, then the own keys of lines, DC lines, series reactances and
// switches. Each reads one JSON object into a device that the reader has
// created with its kind's defaults and appended to the grid.

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/assets/multi_circuit.h"
#include "engine/io/model_values.h"

namespace mivo::model_io {

// Common keys of every branch: buses, reliability and cost figures, build
// status, group and the per-step series. The rate and contingency-factor
// values go through the branch's setters (9999 for a rate of 0 or below, an
// error for a contingency factor of 0 or below).
void parseJsonBranchParent(const Value& o, BranchParent& d, RecordContext& ctx);

// Keys of a branch with a tap (two-winding transformers and windings): the
// common keys, sequence values, thermal data, tap limits, the tap series and
// their control modes, and the regulated bus and branch.
void parseJsonControllableBranchParent(const Value& o, ControllableBranchParent& d, RecordContext& ctx);
// The controllable-branch keys, then the design values (stored, not turned
// into impedances), the vector group and the type template.
void parseJsonTransformerDesign(const Value& o, Transformer2W& d, RecordContext& ctx);

void parse_line(const Value& o, Line& d, RecordContext& ctx);
void parse_dc_line(const Value& o, DcLine& d, RecordContext& ctx);
void parse_series_reactance(const Value& o, SeriesReactance& d, RecordContext& ctx);
void parse_switch(const Value& o, Switch& d, RecordContext& ctx);
void parse_hvdc_line(const Value& o, HvdcLine& d, RecordContext& ctx);
// The converter keeps the buses of the file as they stand (no AC/DC swap).
void parse_vsc(const Value& o, Vsc& d, RecordContext& ctx);
void parse_upfc(const Value& o, Upfc& d, RecordContext& ctx);

// The largest "winding_count" an N-winding transformer record may ask for.
inline constexpr long long kMaxWindingCount = 1000;
inline constexpr const char* kWindingCountTooLarge = "winding_count must be at most 1000";

// Windings of the grid by their to-bus, in list order: built once per entry
// for the gathering of N-winding transformers.
using WindingsByBus = std::unordered_map<const Bus*, std::vector<std::shared_ptr<Winding>>>;
WindingsByBus windings_by_to_bus(const Assets::List<Winding>& windings);

// A three-winding transformer: buses and windings linked through its
// setters (the windings follow), rated voltages, pair impedances and ratings
// turned into star values; test values recompute the pairs at Sbase.
void parse_transformer_3w(const Value& o, Transformer3W& d, RecordContext& ctx, double Sbase);
// An N-winding transformer: star bus, winding count, then the windings of
// the grid whose to-bus is its star bus, in list order.
void parse_transformer_nw(const Value& o, TransformerNW& d, RecordContext& ctx, double Sbase,
                          const WindingsByBus& windings);

}  // namespace mivo::model_io
