/*
 * Keeps three star-connected windings in step with the winding-to-winding data of a three-winding
 * transformer. Test values become pair impedances, these become star impedances, and the star
 * values are written into the windings, while buses and rated voltages reach them by a separate
 * route. The setters store one value and rerun the route it affects. Values written straight into
 * a winding last only until that route runs again.
 */
#include "engine/devices/transformer_3w.h"

#include <algorithm>
#include <cmath>

namespace mivo {

namespace {

// Rounds to six decimals, so a magnitude below 0.0000005 becomes 0.
double round6(double v) { return std::round(v * 1e6) / 1e6; }

void set_star_values(Winding& w, double r, double x, double rate) {
    w.R = r;
    w.X = x;
    w.G = 0.0;
    w.B = 0.0;
    // A rate of 0 or below leaves the winding's previous rate and nominal_power in place rather
    // than clearing them.
    if (rate > 0.0) {
        w.rate.fill(rate);
        w.nominal_power = rate;
    }
}

}  // namespace

Transformer3W::Transformer3W(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_TRANSFORMER_3W_FIELDS))
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), DeviceType::Transformer3WDevice, "",
                     BuildStatus::Commissioned)
          MIVO_MEMBER_INITIALISERS(MIVO_TRANSFORMER_3W_FIELDS) {
    // The star bus must exist before the windings are made, since each of them ends at it.
    if (!bus0)
        bus0 = std::make_shared<Bus>(static_cast<int64_t>(nt), name + "_bus", "", "", 1.0, 0.9, 1.1, -6.28, 6.28, 0.0,
                                     0.0, 0.0, 0.0, 0.0, 0.0, true, false, false, false);
    const auto make_winding = [&](const std::shared_ptr<Bus>& bus, int k, const std::string& w_idtag, double V) {
        return std::make_shared<Winding>(nt, bus, bus0, name + "_W" + std::to_string(k), w_idtag, "", V, 1.0, 0.001);
    };
    winding1 = make_winding(bus1, 1, w1_idtag_, V1);
    winding2 = make_winding(bus2, 2, w2_idtag_, V2);
    winding3 = make_winding(bus3, 3, w3_idtag_, V3);
    delta_to_star();
}

// Each star value is half of the two pairs that touch the winding minus the third. X12 0.10, X23
// 0.06 and X31 0.12 give 0.08, 0.02 and 0.04, and 0.08 + 0.02 restores X12. A star value can be
// negative and is passed on unchanged.
void Transformer3W::delta_to_star() {
    if (winding1) set_star_values(*winding1, (R12 + R31 - R23) * 0.5, (X12 + X31 - X23) * 0.5, rate1);
    if (winding2) set_star_values(*winding2, (R12 + R23 - R31) * 0.5, (X12 + X23 - X31) * 0.5, rate2);
    if (winding3) set_star_values(*winding3, (R23 + R31 - R12) * 0.5, (X23 + X31 - X12) * 0.5, rate3);
}

void Transformer3W::apply_rated_voltages() {
    if (winding1) winding1->set_hv_and_lv(V1, 1.0);
    if (winding2) winding2->set_hv_and_lv(V2, 1.0);
    if (winding3) winding3->set_hv_and_lv(V3, 1.0);
}

void Transformer3W::propagate_to_windings() {
    const auto relink = [this](const std::shared_ptr<Winding>& w, const std::shared_ptr<Bus>& bus) {
        if (!w) return;
        w->bus_from = bus;
        w->bus_to = bus0;
    };
    relink(winding1, bus1);
    relink(winding2, bus2);
    relink(winding3, bus3);
    // Runs after the relinking because a rated voltage of 0 is replaced by a bus voltage, which
    // must come from the new buses.
    apply_rated_voltages();
}

void Transformer3W::recompute(double Sbase) {
    struct Pair {
        double a, b, S, Pcu, Vsc;
    };
    // Each pair uses one winding rating as its power base: rate1 for 1-2, rate2 for 2-3, rate3 for
    // 3-1. The results below are read back in this order.
    const Pair pairs[3] = {{V1, V2, rate1, Pcu12, Vsc12}, {V2, V3, rate2, Pcu23, Vsc23}, {V3, V1, rate3, Pcu31, Vsc31}};
    double r[3];
    double xs[3];
    for (int i = 0; i < 3; ++i) {
        const Pair& p = pairs[i];
        const double hi = std::max(p.a, p.b);
        const double lo = std::min(p.a, p.b);
        // Both sides are referred to their own rated voltages, which cancel;
        // a rated voltage of 0 would turn that into 0/0, so it takes the
        // closed form.
        const auto [R, X, G, B] =
            (hi == 0.0 || lo == 0.0)
                ? impedances_at_rated_voltages(p.S, p.Pcu, Pfe, I0, p.Vsc, Sbase)
                : impedances_from_short_circuit_test(hi, lo, p.S, hi, lo, p.Pcu, Pfe, I0, p.Vsc, Sbase);
        (void)G;
        (void)B;
        r[i] = round6(R);
        xs[i] = round6(X);
    }
    // Overwrites pair values entered by hand, with zeros for a pair whose rating is not positive.
    // Direct assignment instead of the setters lets the star conversion run once, on a complete
    // set.
    R12 = r[0];
    X12 = xs[0];
    R23 = r[1];
    X23 = xs[1];
    R31 = r[2];
    X31 = xs[2];
    delta_to_star();
}

// A pair value enters all three star formulas, so changing one updates every winding present.
void Transformer3W::set_R12(double value) {
    R12 = value;
    delta_to_star();
}

void Transformer3W::set_R23(double value) {
    R23 = value;
    delta_to_star();
}

void Transformer3W::set_R31(double value) {
    R31 = value;
    delta_to_star();
}

void Transformer3W::set_X12(double value) {
    X12 = value;
    delta_to_star();
}

void Transformer3W::set_X23(double value) {
    X23 = value;
    delta_to_star();
}

void Transformer3W::set_X31(double value) {
    X31 = value;
    delta_to_star();
}

// Passes the rating on to winding 1 but leaves R12 and X12 as they are; only recompute derives
// them from the new rating.
void Transformer3W::set_rate1(double value) {
    rate1 = value;
    delta_to_star();
}

void Transformer3W::set_rate2(double value) {
    rate2 = value;
    delta_to_star();
}

void Transformer3W::set_rate3(double value) {
    rate3 = value;
    delta_to_star();
}

// The impedances need no update, because the rated voltages cancel out in recompute.
void Transformer3W::set_V1(double value) {
    V1 = value;
    apply_rated_voltages();
}

void Transformer3W::set_V2(double value) {
    V2 = value;
    apply_rated_voltages();
}

void Transformer3W::set_V3(double value) {
    V3 = value;
    apply_rated_voltages();
}

// Moves the star end of all three windings together, so they keep a common point.
void Transformer3W::set_bus0(const std::shared_ptr<Bus>& value) {
    bus0 = value;
    propagate_to_windings();
}

void Transformer3W::set_bus1(const std::shared_ptr<Bus>& value) {
    bus1 = value;
    propagate_to_windings();
}

void Transformer3W::set_bus2(const std::shared_ptr<Bus>& value) {
    bus2 = value;
    propagate_to_windings();
}

void Transformer3W::set_bus3(const std::shared_ptr<Bus>& value) {
    bus3 = value;
    propagate_to_windings();
}

// The object passed in is modified in place: its buses, voltages and impedances are replaced by
// those of this transformer. A null pointer empties the slot, which the update steps then skip.
void Transformer3W::set_winding1(const std::shared_ptr<Winding>& value) {
    winding1 = value;
    propagate_to_windings();
    delta_to_star();
}

void Transformer3W::set_winding2(const std::shared_ptr<Winding>& value) {
    winding2 = value;
    propagate_to_windings();
    delta_to_star();
}

void Transformer3W::set_winding3(const std::shared_ptr<Winding>& value) {
    winding3 = value;
    propagate_to_windings();
    delta_to_star();
}

}  // namespace mivo
