/*
 * Turns the contingencies of one group into compact arrays of positions, by looking up each device
 * idtag in the map for its kind. The constructor and by_hash differ in the map type alone and
 * share the template fill. fill sizes the arrays for the worst case, writes each through its own
 * counter, and trims them at the end. Injection buses and their factors share one counter, which
 * keeps the two arrays parallel.
 */
#include "engine/simulations/contingencies/contingency_indices.h"

#include <iostream>
#include <stdexcept>

#include "utils/enumerations.h"

namespace mivo {

namespace {

// The diagnostic line of an idtag that is not found.
void report_missing(const char* message, const std::string& idtag) {
    std::cerr << message << idtag << '\n' << std::flush;
}

}  // namespace

ContingencyIndices::ContingencyIndices(const std::deque<std::shared_ptr<Contingency>>& contingencies,
                                       const IdtagIndexMap& branches_dict, const IdtagIndexMap& hvdc_dict,
                                       const IdtagIndexMap& vsc_dict, const IdtagIndexMap& injections_bus_index_dict) {
    fill(contingencies, branches_dict, hvdc_dict, vsc_dict, injections_bus_index_dict);
}

ContingencyIndices ContingencyIndices::by_hash(const std::deque<std::shared_ptr<Contingency>>& contingencies,
                                               const IdtagIndexHash& branches_dict, const IdtagIndexHash& hvdc_dict,
                                               const IdtagIndexHash& vsc_dict,
                                               const IdtagIndexHash& injections_bus_index_dict) {
    ContingencyIndices ci;
    ci.fill(contingencies, branches_dict, hvdc_dict, vsc_dict, injections_bus_index_dict);
    return ci;
}

// A template defined in this source file, instantiated by its two callers above; a further map
// type needs its caller here too.
template <typename Map>
void ContingencyIndices::fill(const std::deque<std::shared_ptr<Contingency>>& contingencies, const Map& branches_dict,
                              const Map& hvdc_dict, const Map& vsc_dict, const Map& injections_bus_index_dict) {
    const arma::uword n = contingencies.size();
    // set_size leaves the elements uninitialised. The group size is an upper bound, since a
    // contingency fills at most one slot in an array.
    branch_contingency_indices.set_size(n);
    hvdc_contingency_indices.set_size(n);
    vsc_contingency_indices.set_size(n);
    bus_contingency_indices.set_size(n);
    injections_factors.set_size(n);
    arma::uword nb = 0, nh = 0, nv = 0, ni = 0;

    auto injection = [&](const Contingency& c, double factor) {
        const auto it = injections_bus_index_dict.find(c.device_idtag);
        if (it == injections_bus_index_dict.end()) {
            report_missing("Contingency injection idtag not found ", c.device_idtag);
            // Leaving before the counter moves means an unknown idtag makes no gap in either
            // array.
            return;
        }
        bus_contingency_indices[ni] = it->second;
        injections_factors[ni] = factor;
        ++ni;
    };
    auto lookup = [](const Map& dict, const Contingency& c, const char* message, arma::uvec& out,
                     arma::uword& count) {
        const auto it = dict.find(c.device_idtag);
        if (it == dict.end()) {
            report_missing(message, c.device_idtag);
            return;
        }
        out[count++] = it->second;
    };

    for (const auto& cp : contingencies) {
        // Null entries are passed over without a message.
        if (!cp) continue;
        const Contingency& c = *cp;
        if (c.prop == ContingencyOperationTypes::Active) {
            switch (c.tpe) {
                case DeviceType::HVDCLineDevice:
                    lookup(hvdc_dict, c, "Contingency HVDLine idtag not found ", hvdc_contingency_indices, nh);
                    break;
                case DeviceType::VscDevice:
                    lookup(vsc_dict, c, "Contingency HVDLine idtag not found ", vsc_contingency_indices, nv);
                    break;
                case DeviceType::BatteryDevice:
                case DeviceType::LoadDevice:
                case DeviceType::GeneratorDevice:
                case DeviceType::StaticGeneratorDevice:
                    injection(c, 1.0);
                    break;
                // Device types not listed above are looked up as branches.
                default:
                    lookup(branches_dict, c, "Contingency branch idtag not found ", branch_contingency_indices, nb);
                    break;
            }
        } else if (c.prop == ContingencyOperationTypes::PowerPercentage) {
            // Uses the injection map whatever the device type; a value of 50 gives a factor of
            // 0.5.
            injection(c, c.value / 100.0);
        } else {
            std::cerr << "Contingency type ot handled " << std::flush;
            throw std::runtime_error("Unrecognized ContingencyOperationTypes value");
        }
    }
    // resize keeps the leading elements, where set_size would not. A group of one known branch,
    // one unknown branch and one generator with a known idtag ends with one branch position, one
    // bus position and one factor.
    branch_contingency_indices.resize(nb);
    hvdc_contingency_indices.resize(nh);
    vsc_contingency_indices.resize(nv);
    bus_contingency_indices.resize(ni);
    injections_factors.resize(ni);
}

}  // namespace mivo
