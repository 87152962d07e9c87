#pragma once
// Weighted links from a device to catalogue objects (fuels, technologies,
// emission gases), keyed by the object's idtag.

#include <map>
#include <memory>
#include <string>
#include <variant>

#include "engine/devices/device_accessors.h"
#include "engine/devices/energy_catalogue.h"

namespace mivo {

class Association {
public:
    using ApiObject = std::variant<std::shared_ptr<Fuel>, std::shared_ptr<Technology>, std::shared_ptr<EmissionGas>>;

    Association(ApiObject api_obj, double value);
    Association(const Association&) = default;
    Association& operator=(const Association&) = default;
    virtual ~Association() = default;

    ApiObject api_object;
    double value;

    MIVO_MUTABLE_ACCESSORS(ApiObject, api_object)
    MIVO_VALUE_ACCESSORS(double, value)

    // The linked object's idtag. A link to no object (or a variant holding
    // no alternative) has no key and throws std::runtime_error.
    std::string get_api_object_idtag() const;

    // Same linked idtag (whatever the object's kind) and equal values.
    bool operator==(const Association& other) const;
};

class Associations {
public:
    explicit Associations(DeviceType dtype);
    Associations(const Associations&) = default;
    Associations& operator=(const Associations&) = default;
    virtual ~Associations() = default;

    std::map<std::string, Association> data;
    DeviceType dtype;

    MIVO_MUTABLE_ACCESSORS(DeviceType, dtype)

    // Inserts a copy under the object's idtag; an existing entry is kept as
    // it is. An association without an object is refused and nothing changes.
    void add(const Association& val);
    void add_object(const Association::ApiObject& api_obj, double val);
    // Erases the entry of the object's idtag, whatever its value.
    void remove(const Association& val);
    void remove_by_key(const std::string& key);

    size_t size() const { return data.size(); }
};

}  // namespace mivo
