#include "engine/devices/measurement.h"

namespace mivo {

PointerDeviceParent::PointerDeviceParent(const std::string& idtag, std::shared_ptr<EditableDevice> device_,
                                         std::string name, std::string code, std::string comment,
                                         DeviceType device_type)
    : EditableDevice(std::move(name), idtag, std::move(code), device_type, std::move(comment)) {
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
    if (device_ && device_->idtag == device_idtag) set_device(device_);
}

MeasurementTemplate::MeasurementTemplate(uint64_t nt, std::shared_ptr<EditableDevice> api_obj, std::string name,
                                         const std::string& idtag, DeviceType device_type, double value_,
                                         double uncertainty)
    : PointerDeviceParent(idtag, std::move(api_obj), std::move(name), "", "", device_type),
      value(static_cast<size_t>(nt), value_),
      sigma(static_cast<size_t>(nt), uncertainty) {}

}  // namespace mivo
