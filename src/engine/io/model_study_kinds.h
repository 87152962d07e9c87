#pragma once
// Parsers of the study records of the model archive: contingencies,
// investments and remedial actions, and their groups. A member names the
// device it acts on by idtag text only, stored without a lookup.

#include "engine/assets/multi_circuit.h"
#include "engine/io/model_values.h"

namespace mivo::model_io {

void parse_contingency_group(const Value& o, ContingencyGroup& d, RecordContext& ctx);
void parse_contingency(const Value& o, Contingency& d, RecordContext& ctx);
void parse_investment_group(const Value& o, InvestmentGroup& d, RecordContext& ctx);
void parse_investment(const Value& o, Investment& d, RecordContext& ctx);
void parse_remedial_action_group(const Value& o, RemedialActionGroup& d, RecordContext& ctx);
void parse_remedial_action(const Value& o, RemedialAction& d, RecordContext& ctx);

}  // namespace mivo::model_io
