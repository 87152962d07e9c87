/*
 * Models the transformer as a star: each winding is a branch from its own terminal bus to the
 * shared bus0, and entry i of windings belongs with entry i of buses. New, replaced and
 * reconnected windings go through link_winding, which sets their ends, missing ratings and
 * activity but does not start the impedance calculation. That is done by
 * recalculate_windings_from_definition, which set_Pfe, set_I0 and fill_from_design_values run
 * after storing their values. Input is checked before the lists change, so a refused call leaves
 * them in step.
 */
#include "engine/devices/transformer_nw.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/devices/branch_errors.h"

namespace mivo {

namespace {

// Keeps six decimals: 0.01234567 becomes 0.012346, and a magnitude below 0.0000005 becomes 0.
double round6(double v) { return std::round(v * 1e6) / 1e6; }

}  // namespace

TransformerNW::TransformerNW(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_TRANSFORMER_NW_FIELDS))
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), DeviceType::TransformerNWDevice, "",
                     BuildStatus::Commissioned)
          MIVO_MEMBER_INITIALISERS(MIVO_TRANSFORMER_NW_FIELDS) {
    // Tested before the cast to size_t, which would turn -1 into a huge count and report the wrong
    // error.
    if (winding_count_ < 0) throw std::invalid_argument(branch_errors::kNegativeWindingCount);
    // The same cap as the winding_count setter: a huge count would exhaust memory one winding at a time.
    if (static_cast<size_t>(winding_count_) > branch_errors::kMaxWindingCount)
        throw std::invalid_argument(branch_errors::kWindingCountTooLarge);
    // bus0 has to exist before the loop below, since each winding takes it as its to-bus. A bus
    // passed in is shared, so its other holders see the changed flag and voltage too.
    if (!bus0) bus0 = make_star_bus();
    bus0->is_internal = true;
    bus0->Vnom = 1.0;

    // A count of 2 with four buses gives four windings; a count of 5 with two buses leaves the
    // last three without a bus.
    size_t n = 0;
    if (winding_count_ > 0)
        n = std::max(static_cast<size_t>(winding_count_), buses_.size());
    else
        n = buses_.empty() ? 3 : buses_.size();
    for (size_t i = 0; i < n; ++i) add_winding(i < buses_.size() ? buses_[i] : nullptr);
}

std::shared_ptr<Bus> TransformerNW::make_star_bus() const {
    return std::make_shared<Bus>(static_cast<int64_t>(nt), name + "_bus", "", "", 1.0, 0.9, 1.1, -6.28, 6.28, 0.0,
                                 0.0, x, y, 0.0, 0.0, true, false, false, true);
}

// Entry i belongs to winding i, and an empty slot yields 0.0. The setters call this only for its
// possible exception and drop the result.
std::vector<double> TransformerNW::first_rates() const {
    std::vector<double> rates(windings.size(), 0.0);
    for (size_t i = 0; i < windings.size(); ++i)
        if (windings[i]) rates[i] = windings[i]->rate.get(0);
    return rates;
}

// Leaves both lists alone; the callers store the winding and the bus themselves.
void TransformerNW::link_winding(const std::shared_ptr<Winding>& winding, const std::shared_ptr<Bus>& bus,
                                 size_t index) {
    if (!winding) throw std::invalid_argument(branch_errors::kEmptyWinding);
    // An index equal to the size is allowed because add_winding links before it appends.
    if (index > windings.size()) throw std::out_of_range(branch_errors::kWindingIndex);
    const double r0 = winding->rate.get(0);  // the one read that can fail, before any change

    winding->bus_from = bus;
    winding->bus_to = bus0;
    if (winding->name == "Winding") winding->name = name + "_W" + std::to_string(index + 1);
    // A positive rated voltage wins over the bus: a winding rated 132 stays at 132 when moved to a
    // bus of 220.
    const double hv = winding->HV > 0.0 ? winding->HV : (bus ? bus->Vnom : 1.0);
    const double lv = winding->LV > 0.0 ? winding->LV : 1.0;
    winding->set_hv_and_lv(hv, lv);
    winding->active.fill(active);
    // Rate and nominal power fill each other's gap: power 0 with rate 50 gives power 50, and power
    // 50 with rate 0 sets the rate from 50. Two positive values stay as they are.
    if (winding->nominal_power <= 0.0 && r0 > 0.0)
        winding->nominal_power = r0;
    else if (r0 <= 0.0 && winding->nominal_power > 0.0)
        winding->set_rate_or_unlimited(winding->nominal_power);
}

// The id tag, voltage and power arguments apply only to a winding created here; a given winding
// ignores them.
std::shared_ptr<Winding> TransformerNW::add_winding(const std::shared_ptr<Bus>& bus,
                                                    const std::shared_ptr<Winding>& winding,
                                                    const std::string& w_idtag, double nominal_voltage,
                                                    double nominal_power) {
    const size_t k = windings.size();
    std::shared_ptr<Winding> w = winding;
    if (!w) {
        const double V = nominal_voltage > 0.0 ? nominal_voltage : (bus ? bus->Vnom : 1.0);
        const double S = nominal_power > 0.0 ? nominal_power : 0.0;
        w = std::make_shared<Winding>(nt, bus, bus0, name + "_W" + std::to_string(k + 1), w_idtag, "", V, 1.0, S);
        w->set_rate_or_unlimited(S);
        w->active.fill(active);
    }
    const std::shared_ptr<Bus> b = bus ? bus : w->bus_from;
    // With room reserved in both lists, neither push_back has to allocate, and a throw from
    // link_winding leaves nothing half added.
    windings.reserve(k + 1);
    buses.reserve(buses.size() + 1);
    link_winding(w, b, k);
    windings.push_back(w);
    buses.push_back(b);
    return windings.back();
}

std::shared_ptr<Winding> TransformerNW::delete_winding(size_t index) {
    if (index >= windings.size() || index >= buses.size()) throw std::out_of_range(branch_errors::kWindingIndex);
    std::shared_ptr<Winding> w = windings[index];
    buses.erase(buses.begin() + static_cast<std::ptrdiff_t>(index));
    windings.erase(windings.begin() + static_cast<std::ptrdiff_t>(index));
    return w;
}

void TransformerNW::set_bus(size_t index, const std::shared_ptr<Bus>& bus) {
    (void)buses.at(index);
    const std::shared_ptr<Winding> w = windings.at(index);
    // This check and the rate read repeat those of link_winding because the bus entry is
    // overwritten before that call.
    if (!w) throw std::invalid_argument(branch_errors::kEmptyWinding);
    (void)w->rate.get(0);
    buses[index] = bus;
    link_winding(w, bus, index);
}

void TransformerNW::set_winding(size_t index, const std::shared_ptr<Winding>& winding,
                                const std::shared_ptr<Bus>& bus) {
    // Needed before link_winding makes the same check, because the fallback bus is read from the
    // winding first.
    if (!winding) throw std::invalid_argument(branch_errors::kEmptyWinding);
    (void)windings.at(index);
    (void)buses.at(index);
    const std::shared_ptr<Bus> b = bus ? bus : winding->bus_from;
    link_winding(winding, b, index);
    windings[index] = winding;
    buses[index] = b;
}

void TransformerNW::set_winding_count(size_t count) {
    const size_t k = windings.size();
    // The cap applies only to growth, so a list already above it can still be shortened.
    if (count > k && count > branch_errors::kMaxWindingCount)
        throw std::invalid_argument(branch_errors::kWindingCountTooLarge);
    if (count > k) {
        // Room for all of them first: an impossible count fails here, before
        // any winding is added.
        windings.reserve(count);
        buses.reserve(count);
        for (size_t i = k; i < count; ++i) add_winding();
    } else if (count < k) {
        if (buses.size() > count) buses.erase(buses.begin() + static_cast<std::ptrdiff_t>(count), buses.end());
        windings.erase(windings.begin() + static_cast<std::ptrdiff_t>(count), windings.end());
    }
}

void TransformerNW::set_bus0(const std::shared_ptr<Bus>& bus) {
    bus0 = bus ? bus : make_star_bus();
    bus0->is_internal = true;
    bus0->Vnom = 1.0;
    for (const auto& w : windings)
        if (w) w->bus_to = bus0;
}

void TransformerNW::set_active(bool value) {
    active = value;
    for (const auto& w : windings)
        if (w) w->active.fill(value);
}

void TransformerNW::set_Pfe(double value) {
    (void)first_rates();
    Pfe = value;
    recalculate_windings_from_definition(100.0);
}

void TransformerNW::set_I0(double value) {
    (void)first_rates();
    I0 = value;
    recalculate_windings_from_definition(100.0);
}

void TransformerNW::fill_from_design_values(double Pfe_, double I0_, double Sbase) {
    (void)first_rates();
    Pfe = Pfe_;
    I0 = I0_;
    recalculate_windings_from_definition(Sbase);
}

bool TransformerNW::all_connected() const {
    // std::all_of is true for an empty range, hence the separate test.
    if (buses.empty()) return false;
    return std::all_of(buses.begin(), buses.end(), [](const auto& b) { return static_cast<bool>(b); });
}

void TransformerNW::recalculate_windings_from_definition(double Sbase) {
    if (windings.empty()) return;
    const std::vector<double> r0 = first_rates();  // may throw; nothing changed yet
    for (size_t i = 0; i < windings.size(); ++i) {
        const auto& w = windings[i];
        if (!w) continue;
        double S = w->nominal_power;
        // The first rate stands in for a missing nominal power, and 1.0 for both: power 0 with
        // rate 40 gives S = 40, while both at 0 end up as 1.
        if (S <= 0.0) {
            S = r0[i] > 0.0 ? r0[i] : 1.0;
            w->nominal_power = S;
        }
        if (r0[i] <= 0.0) w->rate.fill(S);
        const double hv = w->HV > 0.0 ? w->HV : (w->bus_from ? w->bus_from->Vnom : 1.0);
        const double lv = w->LV > 0.0 ? w->LV : 1.0;
        const double pfe = i == 0 ? Pfe : 0.0;
        const double i0 = i == 0 ? I0 : 0.0;
        // The winding is referred to its own rated voltages, which cancel; a
        // bus voltage of 0 would turn that into 0/0, so it takes the closed
        // form.
        const auto [R, X, G, B] =
            hv == 0.0 ? impedances_at_rated_voltages(S, w->copper_losses, pfe, i0, w->short_circuit_voltage, Sbase)
                      : impedances_from_short_circuit_test(hv, lv, S, hv, lv, w->copper_losses, pfe, i0,
                                                           w->short_circuit_voltage, Sbase);
        w->set_hv_and_lv(hv, lv);
        w->R = round6(R);
        w->X = round6(X);
        w->G = i == 0 ? round6(G) : 0.0;
        w->B = i == 0 ? round6(B) : 0.0;
    }
}

}  // namespace mivo
