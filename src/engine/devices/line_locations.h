#pragma once
// Geographic route of a line or a fluid path: an ordered list of points.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/editable_device.h"
#include "engine/devices/field_table.h"

// Constructor arguments and fields (engine/devices/field_table.h). A point's
// longitude is long_ ("long" in Python). A route's entries may be empty
// pointers (a route written whole by the caller); the points are shared with
// the given vector, not copied.
// clang-format off
#define MIVO_LINE_LOCATION_FIELDS(F) \
    F(VAL, double, lat, lat, 0.0, "", RW, "") \
    F(VAL, double, lon, long_, 0.0, "", NONE, "") \
    F(VAL, double, z, alt, 0.0, "", RW, "") \
    F(VAL, int32_t, seq, seq, 0, "", RW, "") \
    F(ARG, std::string, name, "", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::string, code, "", "")
#define MIVO_LINE_LOCATIONS_FIELDS(F) \
    F(ARG, std::string, name, "", "") \
    F(ARG, const std::string&, idtag, "", "") \
    F(ARG, std::string, code, "", "") \
    F(FIELD, std::vector<std::shared_ptr<LineLocation>>, data, (), CPP_VIEW, "")
// clang-format on

namespace mivo {

class LineLocation : public EditableDevice {
public:
    LineLocation(MIVO_CONSTRUCTOR_DECLARATION(MIVO_LINE_LOCATION_FIELDS));

    MIVO_FIELD_MEMBERS(MIVO_LINE_LOCATION_FIELDS)

    double get_long() const { return long_; }
    void set_long(double value) { long_ = value; }
};

class LineLocations : public EditableDevice {
public:
    LineLocations(MIVO_CONSTRUCTOR_DECLARATION(MIVO_LINE_LOCATIONS_FIELDS));

    MIVO_FIELD_MEMBERS(MIVO_LINE_LOCATIONS_FIELDS)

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
