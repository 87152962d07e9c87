#pragma once
// Roots of the device model: every grid object is an EditableDevice; the
// ones that exist physically in the grid are PhysicalDevices.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/devices/device_fwd.h"
#include "utils/enumerations.h"

namespace mivo {

// A fresh random version-4 identifier: 32 lowercase hex digits, no hyphens.
std::string new_idtag();

// The identifier to store for a given text: 32 characters are kept as they
// are, an empty text gets a new identifier, and a text that has 32
// characters once '_' and '-' are removed is stored without them.
std::string normalize_idtag(const std::string& text);

// visit(property, length) for one profile member of a device.
using ProfileLengthVisitor = std::function<void(const char* property, size_t length)>;

class EditableDevice {
public:
    EditableDevice(std::string name, const std::string& idtag, std::string code, DeviceType device_type,
                   std::string comment = "");
    EditableDevice(const EditableDevice&) = default;
    EditableDevice& operator=(const EditableDevice&) = default;
    virtual ~EditableDevice() = default;

    std::string idtag;
    std::string name;
    std::string code;
    DeviceType device_type;
    std::string comment;
    ActionType action = ActionType::NoAction;

    const std::string& get_name() const { return name; }
    void set_name(const std::string& value) { name = value; }
    const std::string& get_idtag() const { return idtag; }
    void set_idtag(const std::string& value) { idtag = value; }  // stored verbatim
    const std::string& get_code() const { return code; }
    void set_code(const std::string& value) { code = value; }
    const std::string& get_comment() const { return comment; }
    void set_comment(const std::string& value) { comment = value; }
    DeviceType get_device_type() const { return device_type; }
    void set_device_type(DeviceType value) { device_type = value; }
    ActionType get_action() const { return action; }
    void set_action(ActionType value) { action = value; }

    // The number of time steps of the grid the device was added to (none
    // before it joins one). From then on a profile assigned to it must have
    // that many steps.
    std::optional<uint64_t> grid_nt;

    // Calls visit with the name and length of every profile member; the
    // classes with profiles extend it from their field tables.
    virtual void visit_profile_lengths(const ProfileLengthVisitor& visit) const { (void)visit; }
};

// A profile of `length` steps where nt are needed: std::invalid_argument
// naming the device, its kind and the property.
void check_profile_length(const EditableDevice& device, const char* property, size_t length, uint64_t nt);
// The same for every profile member of the device.
void check_profile_lengths(const EditableDevice& device, uint64_t nt);
// A profile assigned to a device of a grid: its grid's number of steps.
inline void check_assigned_profile_length(const EditableDevice& device, const char* property, size_t length) {
    if (device.grid_nt) check_profile_length(device, property, length, *device.grid_nt);
}

class PhysicalDevice : public EditableDevice {
public:
    PhysicalDevice(std::string name, const std::string& idtag, std::string code, DeviceType device_type,
                   std::string comment = "", BuildStatus build_status = BuildStatus::Commissioned);
    PhysicalDevice(const PhysicalDevice&) = default;
    PhysicalDevice& operator=(const PhysicalDevice&) = default;
    ~PhysicalDevice() override = default;

    std::shared_ptr<ModellingAuthority> modelling_authority;
    BuildStatus build_status;

    const std::shared_ptr<ModellingAuthority>& get_modelling_authority() const { return modelling_authority; }
    void set_modelling_authority(const std::shared_ptr<ModellingAuthority>& value) { modelling_authority = value; }
    BuildStatus get_build_status() const { return build_status; }
    void set_build_status(BuildStatus value) { build_status = value; }
};

}  // namespace mivo
