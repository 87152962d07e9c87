#include "engine/devices/line_locations.h"

#include <algorithm>

namespace mivo {

LineLocation::LineLocation(double lat_, double lon, double z, int32_t seq_, std::string name,
                           const std::string& idtag, std::string code)
    : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::LineLocation),
      lat(lat_),
      long_(lon),
      alt(z),
      seq(seq_) {}

LineLocations::LineLocations(std::string name, const std::string& idtag, std::string code)
    : EditableDevice(std::move(name), idtag, std::move(code), DeviceType::LineLocations) {}

void LineLocations::add(int32_t sequence, double latitude, double longitude, double altitude,
                        const std::string& idtag) {
    data.push_back(std::make_shared<LineLocation>(latitude, longitude, altitude, sequence, "", idtag, ""));
}

void LineLocations::add_location(double lat, double lon, double alt) {
    add(static_cast<int32_t>(data.size()), lat, lon, alt, "");
}

void LineLocations::remove(const std::shared_ptr<LineLocation>& loc) {
    const auto it = std::find(data.begin(), data.end(), loc);
    if (it != data.end()) data.erase(it);
}

}  // namespace mivo
