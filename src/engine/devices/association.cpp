/*
 * Keeps weighted links in a map keyed by the linked object's idtag. Adding, removing by
 * association and comparing take the key from get_api_object_idtag, which throws for an empty link
 * before the map changes.
 */
#include "engine/devices/association.h"

#include <stdexcept>

#include "engine/devices/device_errors.h"

namespace mivo {

Association::Association(ApiObject api_obj, double value_) : api_object(std::move(api_obj)), value(value_) {}

std::string Association::get_api_object_idtag() const {
    if (api_object.valueless_by_exception()) throw std::runtime_error(device_errors::kAssociationWithoutObject);
    return std::visit(
        [](const auto& object) -> std::string {
            if (!object) throw std::runtime_error(device_errors::kAssociationWithoutObject);
            return object->idtag;
        },
        api_object);
}

bool Association::operator==(const Association& other) const {
    return get_api_object_idtag() == other.get_api_object_idtag() && value == other.value;
}

Associations::Associations(DeviceType dtype_) : dtype(dtype_) {}

// try_emplace leaves an existing key alone: adding one fuel with 0.4 and then with 0.7 keeps 0.4.
// To change a weight, edit the stored entry or remove it first.
void Associations::add(const Association& val) { data.try_emplace(val.get_api_object_idtag(), val); }

void Associations::add_object(const Association::ApiObject& api_obj, double val) { add(Association(api_obj, val)); }

void Associations::remove(const Association& val) { data.erase(val.get_api_object_idtag()); }

void Associations::remove_by_key(const std::string& key) { data.erase(key); }

}  // namespace mivo
