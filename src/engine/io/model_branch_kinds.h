#pragma once
// Parsers of the branch records of the model archive: the keys every branch
// shares, then the own keys of lines, DC lines, series reactances and
// switches. Each reads one JSON object into a device that the reader has
// created with its kind's defaults and appended to the grid.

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

}  // namespace mivo::model_io
