#pragma once
// Weighted links from a device to catalogue objects (fuels, technologies,
// emission gases), keyed by the object's idtag.

#include <map>
#include <memory>
#include <string>
#include <variant>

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

    // The linked object's idtag; an empty link throws std::runtime_error.
    std::string get_api_object_idtag() const;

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

    // Inserts under the object's idtag; an existing entry is kept as it is.
    void add(const Association& val);
    void add_object(const Association::ApiObject& api_obj, double val);
    void remove(const Association& val);
    void remove_by_key(const std::string& key);

    size_t size() const { return data.size(); }
};

}  // namespace mivo
