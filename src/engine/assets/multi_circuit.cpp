/*
 * Builds the circuit on top of its device container and reduces its topology to index arrays.
 * build_topology first maps area and bus idtags to list positions, then walks the buses, the
 * branch lists and the HVDC lines and writes the positions it finds. The arrays are zeroed
 * beforehand, so a skipped entry keeps 0.
 */
#include "engine/assets/multi_circuit.h"

#include "engine/assets/all_devices.h"
#include "engine/devices/editable_device.h"
#include "utils/console.h"

namespace mivo {

MultiCircuit::MultiCircuit(uint64_t nt_, std::string name_, const std::string& idtag_, double Sbase_, double fBase_)
    : Assets(nt_), idtag(normalize_idtag(idtag_)), name(std::move(name_)), Sbase(Sbase_), fBase(fBase_) {}

void MultiCircuit::print() const { write_stdout("Grid stats: \n\tidtag: " + idtag + "\n" + stats_body()); }

BranchAreaInfo MultiCircuit::build_topology() const {
    BranchAreaInfo info;
    info.area_names.resize(areas.size());
    info.bus_area_indices.zeros(buses.size());
    info.F.zeros(count_branches());
    info.T.zeros(count_branches());
    info.hvdc_F.zeros(hvdc_lines.size());
    info.hvdc_T.zeros(hvdc_lines.size());

    PositionMap area_map;
    for (size_t k = 0; k < areas.size(); ++k) {
        if (!areas[k]) continue;
        area_map.emplace(areas[k]->idtag, k);
        info.area_names[k] = areas[k]->name;
    }
    const PositionMap bus_map = get_bus_index_map();
    // Matching is by idtag, not by pointer, so another object with the same idtag still resolves.
    auto bus_position = [&bus_map](const std::shared_ptr<Bus>& bus) -> int64_t {
        if (!bus) return 0;
        const auto it = bus_map.find(bus->idtag);
        return it == bus_map.end() ? 0 : static_cast<int64_t>(it->second);
    };

    for (size_t b = 0; b < buses.size(); ++b) {
        if (!buses[b] || !buses[b]->area) continue;
        const auto it = area_map.find(buses[b]->area->idtag);
        if (it != area_map.end()) info.bus_area_indices[b] = it->second;
    }

    // One index runs across the lists and also advances past a null entry, so later branches keep
    // their place: with two lines, the second null, no DC lines and one transformer, the
    // transformer lands at 2. The calls below fix the branch order, and their lists together must
    // not exceed count_branches(), which sized F and T.
    arma::uword i = 0;
    auto ends = [&](const auto& list) {
        for (const auto& branch : list) {
            if (branch) {
                info.F[i] = bus_position(branch->bus_from);
                info.T[i] = bus_position(branch->bus_to);
            }
            ++i;
        }
    };
    ends(lines);
    ends(dc_lines);
    ends(transformers);
    ends(windings);
    ends(upfcs);
    ends(series_reactances);
    ends(switches);

    for (size_t j = 0; j < hvdc_lines.size(); ++j) {
        if (!hvdc_lines[j]) continue;
        info.hvdc_F[j] = bus_position(hvdc_lines[j]->bus_from);
        info.hvdc_T[j] = bus_position(hvdc_lines[j]->bus_to);
    }
    return info;
}

}  // namespace mivo
