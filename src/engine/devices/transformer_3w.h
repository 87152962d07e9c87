#pragma once
// Three-winding transformer modelled as a star: three windings from the
// terminal buses to a common star-point bus, whose impedances follow from
// the pair (winding-to-winding) values by the delta-to-star rule.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/field_table.h"
#include "engine/devices/winding.h"

// Constructor arguments and fields (engine/devices/field_table.h). V1 ... V3
// are in kV, the pair values R12 ... X31 per unit, rate1 ... rate3 in MVA
// (rate12 goes to rate1, which belongs to pair 1-2 and winding 1), Pcu12 ...
// Pcu31 and Pfe in kW, Vsc12 ... Vsc31 and I0 in percent. active is stored
// only, not passed to the windings. Every setter below keeps winding k
// running from bus k to bus0 with the star values of the pair values.
// clang-format off
#define MIVO_TRANSFORMER_3W_FIELDS(F) \
    F(VAL, uint64_t, nt, nt, 1, "Number of simulation timesteps.", RO, "Number of timesteps.") \
    F(ARG, const std::string&, idtag, "", "Stable unique identifier for the transformer.") \
    F(ARG, std::string, code, "", "Short engineering code or label.") \
    F(ARG, std::string, name, "Branch", "Human-readable transformer name.") \
    F(VAL, std::shared_ptr<Bus>, bus0, bus0, nullptr, "Pointer to the reference bus (*star point* or neutral).", PUB_SET, "Reference bus (bus0).") \
    F(VAL, std::shared_ptr<Bus>, bus1, bus1, nullptr, "Pointer to the first connected bus (winding 1).", PUB_SET, "First bus (bus1).") \
    F(VAL, std::shared_ptr<Bus>, bus2, bus2, nullptr, "Pointer to the second connected bus (winding 2).", PUB_SET, "Second bus (bus2).") \
    F(VAL, std::shared_ptr<Bus>, bus3, bus3, nullptr, "Pointer to the third connected bus (winding 3).", PUB_SET, "Third bus (bus3).") \
    F(FIELD, std::shared_ptr<Winding>, winding1, (), PUB_SET, "First winding object.") \
    F(FIELD, std::shared_ptr<Winding>, winding2, (), PUB_SET, "Second winding object.") \
    F(FIELD, std::shared_ptr<Winding>, winding3, (), PUB_SET, "Third winding object.") \
    F(FIELD, bool, active, (active_), PUB, "Whether the transformer is active.") \
    F(ARG, const std::string&, w1_idtag, "", "Identifier tag for winding 1 object.") \
    F(ARG, const std::string&, w2_idtag, "", "Identifier tag for winding 2 object.") \
    F(ARG, const std::string&, w3_idtag, "", "Identifier tag for winding 3 object.") \
    F(VAL, double, V1, V1, 10.0, "Rated voltage of winding 1 (kV).", PUB_SET, "Nominal voltage of winding 1 (kV).") \
    F(VAL, double, V2, V2, 10.0, "Rated voltage of winding 2 (kV).", PUB_SET, "Nominal voltage of winding 2 (kV).") \
    F(VAL, double, V3, V3, 10.0, "Rated voltage of winding 3 (kV).", PUB_SET, "Nominal voltage of winding 3 (kV).") \
    F(ARG, bool, active, true, "Whether the transformer is enabled in the base case.") \
    F(DOC, "r12/r23/r31", "Series resistances between winding pairs 1-2, 2-3, 3-1 (pu).") \
    F(VAL, double, r12, R12, 0.0, "", PUB_SET, "Series resistance between windings 1 and 2 (pu).") \
    F(VAL, double, r23, R23, 0.0, "", PUB_SET, "Series resistance between windings 2 and 3 (pu).") \
    F(VAL, double, r31, R31, 0.0, "", PUB_SET, "Series resistance between windings 3 and 1 (pu).") \
    F(DOC, "x12/x23/x31", "Series reactances between winding pairs 1-2, 2-3, 3-1 (pu).") \
    F(VAL, double, x12, X12, 0.0, "", PUB_SET, "Series reactance between windings 1 and 2 (pu).") \
    F(VAL, double, x23, X23, 0.0, "", PUB_SET, "Series reactance between windings 2 and 3 (pu).") \
    F(VAL, double, x31, X31, 0.0, "", PUB_SET, "Series reactance between windings 3 and 1 (pu).") \
    F(DOC, "rate12/rate23/rate31", "Apparent-power ratings of each winding pair (MVA).") \
    F(VAL, double, rate12, rate1, 0.0, "", PUB_SET, "Apparent-power rating of winding 1 (MVA).") \
    F(VAL, double, rate23, rate2, 0.0, "", PUB_SET, "Apparent-power rating of winding 2 (MVA).") \
    F(VAL, double, rate31, rate3, 0.0, "", PUB_SET, "Apparent-power rating of winding 3 (MVA).") \
    F(FIELD, double, Pcu12, (0.0), PUB, "Copper loss between windings 1 and 2 (kW).") \
    F(FIELD, double, Pcu23, (0.0), PUB, "Copper loss between windings 2 and 3 (kW).") \
    F(FIELD, double, Pcu31, (0.0), PUB, "Copper loss between windings 3 and 1 (kW).") \
    F(FIELD, double, Vsc12, (0.0), PUB, "Short-circuit voltage between windings 1 and 2 (%).") \
    F(FIELD, double, Vsc23, (0.0), PUB, "Short-circuit voltage between windings 2 and 3 (%).") \
    F(FIELD, double, Vsc31, (0.0), PUB, "Short-circuit voltage between windings 3 and 1 (%).") \
    F(FIELD, double, Pfe, (0.0), PUB, "Iron loss (kW).") \
    F(FIELD, double, I0, (0.0), PUB, "No-load current (%).") \
    F(DOC, "x, y", "Optional graphical coordinates for single-line diagrams.") \
    F(VAL, double, x, x, 0.0, "", PUB, "X coordinate for graphical layout.") \
    F(VAL, double, y, y, 0.0, "", PUB, "Y coordinate for graphical layout.")
// clang-format on

namespace mivo {

class Transformer3W : public PhysicalDevice {
public:
    // Creates the star bus (name + "_bus") when bus0 is empty, and the
    // windings name + "_W1" ... "_W3".
    Transformer3W(MIVO_CONSTRUCTOR_DECLARATION(MIVO_TRANSFORMER_3W_FIELDS));
    Transformer3W(const Transformer3W&) = default;
    Transformer3W& operator=(const Transformer3W&) = default;
    ~Transformer3W() override = default;

    MIVO_FIELD_MEMBERS(MIVO_TRANSFORMER_3W_FIELDS)

    // Setters that keep the windings in step.
    void set_R12(double value);
    void set_R23(double value);
    void set_R31(double value);
    void set_X12(double value);
    void set_X23(double value);
    void set_X31(double value);
    void set_rate1(double value);
    void set_rate2(double value);
    void set_rate3(double value);
    void set_V1(double value);
    void set_V2(double value);
    void set_V3(double value);
    void set_bus0(const std::shared_ptr<Bus>& value);
    void set_bus1(const std::shared_ptr<Bus>& value);
    void set_bus2(const std::shared_ptr<Bus>& value);
    void set_bus3(const std::shared_ptr<Bus>& value);
    void set_winding1(const std::shared_ptr<Winding>& value);
    void set_winding2(const std::shared_ptr<Winding>& value);
    void set_winding3(const std::shared_ptr<Winding>& value);

    // Pair impedances from the stored test values, then delta_to_star.
    void recompute(double Sbase = 100.0);
    // Star values of the pair impedances and the ratings into the windings.
    void delta_to_star();
    // Winding k from bus k to bus0, then apply_rated_voltages.
    void propagate_to_windings();
    // Winding k gets HV = Vk (the higher bus voltage when Vk is 0), LV = 1.
    void apply_rated_voltages();
};

}  // namespace mivo
