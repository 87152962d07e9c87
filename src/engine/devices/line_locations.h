#pragma once
// Geographic route of a line or a fluid path: an ordered list of points.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/device_accessors.h"
#include "engine/devices/editable_device.h"

namespace mivo {

class LineLocation : public EditableDevice {
public:
    LineLocation(double lat = 0.0, double lon = 0.0, double z = 0.0, int32_t seq = 0, std::string name = "",
                 const std::string& idtag = "", std::string code = "");

    double lat;
    double long_;  // longitude ("long" in the Python API)
    double alt;
    int32_t seq;

    MIVO_VALUE_ACCESSORS(double, lat)
    double get_long() const { return long_; }
    void set_long(double value) { long_ = value; }
    MIVO_VALUE_ACCESSORS(double, alt)
    MIVO_VALUE_ACCESSORS(int32_t, seq)
};

class LineLocations : public EditableDevice {
public:
    LineLocations(std::string name = "", const std::string& idtag = "", std::string code = "");

    // Entries may be empty pointers (a route written whole by the caller).
    std::vector<std::shared_ptr<LineLocation>> data;

    // The points are shared with the given vector, not copied.
    MIVO_MUTABLE_ACCESSORS(std::vector<std::shared_ptr<LineLocation>>, data)

    size_t size() const { return data.size(); }

    // Appends a new point.
    void add(int32_t sequence, double latitude, double longitude, double altitude = 0.0,
             const std::string& idtag = "");
    // Appends a new point numbered by the current count (after a removal the
    // number can repeat one in use: points are never renumbered).
    void add_location(double lat, double lon, double alt = 0.0);
    // Removes the first entry that is this very object.
    void remove(const std::shared_ptr<LineLocation>& loc);
};

}  // namespace mivo
