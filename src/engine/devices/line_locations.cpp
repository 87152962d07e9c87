/*
 * Builds route points and keeps them in the order they were added, whatever their sequence numbers
 * say.
 */
#include "engine/devices/line_locations.h"

#include <algorithm>

namespace mivo {

LineLocation::LineLocation(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_LINE_LOCATION_FIELDS))
    : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::LineLocation)
          MIVO_MEMBER_INITIALISERS(MIVO_LINE_LOCATION_FIELDS) {}

LineLocations::LineLocations(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_LINE_LOCATIONS_FIELDS))
    : EditableDevice(std::move(name_), idtag_, std::move(code_), DeviceType::LineLocations)
          MIVO_MEMBER_INITIALISERS(MIVO_LINE_LOCATIONS_FIELDS) {}

void LineLocations::add(int32_t sequence, double latitude, double longitude, double altitude,
                        const std::string& idtag) {
    // The sequence number is stored as given, with no check for repeats and no sorting.
    data.push_back(std::make_shared<LineLocation>(latitude, longitude, altitude, sequence, "", idtag, ""));
}

void LineLocations::add_location(double lat, double lon, double alt) {
    // The count is read before the append, so the first point gets 0. With points 0, 1 and 2,
    // removing 1 makes the next one 2 again.
    add(static_cast<int32_t>(data.size()), lat, lon, alt, "");
}

void LineLocations::remove(const std::shared_ptr<LineLocation>& loc) {
    // Pointers are compared, not coordinates, so an equal point held in another object does not
    // match, while a null argument matches the first empty entry.
    const auto it = std::find(data.begin(), data.end(), loc);
    // An unknown point leaves the route unchanged; erasing end() would be undefined behaviour.
    if (it != data.end()) data.erase(it);
}

}  // namespace mivo
