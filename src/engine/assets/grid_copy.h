#pragma once
// The building blocks of the deep copy of a grid (MultiCircuit::copy): the
// member-wise copy of one device list, the maps from idtag to copy, and the
// re-pointing of a reference (or a profile of references) held by a copy
// from the source grid's object to the copy of that object.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/assets/assets.h"
#include "utils/profile.h"

namespace mivo {

// idtag -> copy of the device with that idtag.
template <typename T>
using CopyMap = std::unordered_map<std::string, std::shared_ptr<T>>;

// A new list of new objects of the list's own class (a derived object gives
// a copy of its part of that class), each a member-wise copy of its source
// entry: values, texts and profiles get storage of their own, references
// point at the same objects as the source's, the idtag is kept verbatim.
// Empty entries stay empty; length and order are the source's.
template <typename T>
Assets::List<T> copy_device_list(const Assets::List<T>& source) {
    Assets::List<T> result;
    for (const auto& entry : source)
        result.push_back(entry ? std::make_shared<T>(static_cast<const T&>(*entry)) : nullptr);
    return result;
}

// Enters every copy under its idtag: a later entry with the same idtag
// replaces an earlier one; empty entries are not entered.
template <typename T, typename M>
void enter_copies(CopyMap<M>& map, const Assets::List<T>& copies) {
    for (const auto& copy : copies)
        if (copy) map.insert_or_assign(copy->idtag, copy);
}

// The list copy that also enters each copy in the driver's map.
template <typename T>
Assets::List<T> copy_device_list(const Assets::List<T>& source, CopyMap<T>& map) {
    Assets::List<T> result = copy_device_list(source);
    enter_copies(map, result);
    return result;
}

// The copy stored under the idtag of the referenced object; an empty
// pointer for an empty reference or an idtag the map does not hold.
template <typename M, typename R>
std::shared_ptr<M> find_copy(const std::shared_ptr<R>& reference, const CopyMap<M>& map) {
    if (!reference) return nullptr;
    const auto it = map.find(reference->idtag);
    return it == map.end() ? nullptr : it->second;
}

// Points the field at the copy of the object it points at (or at nothing).
template <typename F, typename M>
void relink(std::shared_ptr<F>& field, const CopyMap<M>& map) {
    field = find_copy(field, map);
}

// A new profile of the same length whose step t holds the copy of the
// object at step t of the given one; its default is empty and its storage
// follows Profile::init_dense.
template <typename T, typename M>
Profile<std::shared_ptr<T>> remap_profile(const Profile<std::shared_ptr<T>>& profile, const CopyMap<M>& map) {
    const size_t n = profile.size();
    std::vector<std::shared_ptr<T>> values;
    values.reserve(n);
    for (size_t t = 0; t < n; ++t) values.push_back(find_copy(profile.get(t), map));
    Profile<std::shared_ptr<T>> remapped(n, nullptr);
    remapped.init_dense(values);
    return remapped;
}

}  // namespace mivo
