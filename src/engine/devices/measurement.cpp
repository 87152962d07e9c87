/*
 * Ties a measurement to its device. Construction and rebinding both go through set_device, so
 * there the link and the copied idtag, name and kind change together.
 */
#include "engine/devices/measurement.h"

namespace mivo {

PointerDeviceParent::PointerDeviceParent(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_POINTER_DEVICE_PARENT_FIELDS))
    : EditableDevice(std::move(name_), idtag_, std::move(code_), device_type_, std::move(comment_))
          MIVO_MEMBER_INITIALISERS(MIVO_POINTER_DEVICE_PARENT_FIELDS) {
    // Runs after the member initialisers and so replaces their defaults with the device's data.
    set_device(std::move(device_));
}

void PointerDeviceParent::set_device(std::shared_ptr<EditableDevice> device_) {
    device = std::move(device_);
    if (device) {
        device_idtag = device->idtag;
        device_name = device->name;
        tpe = device->device_type;
    } else {
        device_idtag.clear();
        device_name = kNoDeviceName;
        tpe = DeviceType::NoDevice;
    }
}

void PointerDeviceParent::rebind_device_references(const std::shared_ptr<EditableDevice>& device_) {
    // Compares with the stored copy, not the linked device, so a match survives a later change of
    // the original's idtag.
    if (device_ && device_->idtag == device_idtag) set_device(device_);
}

MeasurementTemplate::MeasurementTemplate(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_MEASUREMENT_TEMPLATE_FIELDS))
    : PointerDeviceParent(idtag_, std::move(api_obj_), std::move(name_), "", "", device_type_)
          MIVO_MEMBER_INITIALISERS(MIVO_MEASUREMENT_TEMPLATE_FIELDS) {}

}  // namespace mivo
