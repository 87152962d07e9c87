#pragma once
// Label lists and label rows of the exported result tables: one label or row
// per list entry, in list order. An empty entry gives empty texts, so that
// labels stay aligned with the result columns.

#include <memory>
#include <string>
#include <vector>

#include "utils/csv_writer.h"
#include "utils/enumerations.h"

namespace mivo {

namespace detail {
template <typename P>
void bus_texts(const P& bus, std::string& idtag, std::string& name) {
    if (bus) {
        idtag = bus->idtag;
        name = bus->name;
    }
}

// idtag, name and device-type text of a device into a row.
template <typename Row, typename D>
void identity_texts(const D& d, Row& row) {
    row.idtag = d->idtag;
    row.name = d->name;
    row.device_type = device_type_to_text(d->device_type);
}
}  // namespace detail

template <typename L>
std::vector<std::string> collect_device_labels(const L& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const auto& d : list) out.push_back(d ? d->idtag : std::string());
    return out;
}

template <typename L>
std::vector<DeviceLabelRow> device_label_rows(const L& list) {
    std::vector<DeviceLabelRow> out;
    out.reserve(list.size());
    for (const auto& d : list) {
        DeviceLabelRow row;
        if (d) detail::identity_texts(d, row);
        out.push_back(std::move(row));
    }
    return out;
}

template <typename L>
std::vector<BusDeviceLabelRow> bus_device_label_rows(const L& list) {
    std::vector<BusDeviceLabelRow> out;
    out.reserve(list.size());
    for (const auto& d : list) {
        BusDeviceLabelRow row;
        if (d) {
            detail::identity_texts(d, row);
            detail::bus_texts(d->bus, row.bus_idtag, row.bus_name);
        }
        out.push_back(std::move(row));
    }
    return out;
}

template <typename L>
std::vector<TwoBusDeviceLabelRow> two_bus_device_label_rows(const L& list) {
    std::vector<TwoBusDeviceLabelRow> out;
    out.reserve(list.size());
    for (const auto& d : list) {
        TwoBusDeviceLabelRow row;
        if (d) {
            detail::identity_texts(d, row);
            detail::bus_texts(d->bus_from, row.bus_from_idtag, row.bus_from_name);
            detail::bus_texts(d->bus_to, row.bus_to_idtag, row.bus_to_name);
        }
        out.push_back(std::move(row));
    }
    return out;
}

// Rates are read at time index 0.
template <typename L>
void append_branch_label_rows(std::vector<BranchLabelRow>& rows, const L& list) {
    rows.reserve(rows.size() + list.size());
    for (const auto& d : list) {
        BranchLabelRow row;
        if (d) {
            detail::identity_texts(d, row);
            detail::bus_texts(d->bus_from, row.bus_from_idtag, row.bus_from_name);
            detail::bus_texts(d->bus_to, row.bus_to_idtag, row.bus_to_name);
            row.rate = d->rate.get(0);
            row.contingency_rate = row.rate * d->contingency_factor.get(0);
        }
        rows.push_back(std::move(row));
    }
}

}  // namespace mivo
