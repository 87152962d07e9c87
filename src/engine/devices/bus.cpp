#include "engine/devices/bus.h"

#include <cmath>

#include "engine/devices/device_errors.h"

namespace mivo {

Bus::Bus(int64_t nt_, std::string name_, const std::string& idtag_, std::string code_, double Vnom_, double vmin_,
         double vmax_, double angle_min_, double angle_max_, double r_fault_, double x_fault_, double xpos,
         double ypos, double height, double width, bool active_default, bool is_slack_, bool is_dc_,
         bool is_internal_, std::shared_ptr<Area> area_, std::shared_ptr<Zone> zone_,
         std::shared_ptr<Substation> substation_, std::shared_ptr<VoltageLevel> voltage_level_,
         std::shared_ptr<Country> country_, double longitude_, double latitude_, double Vm0_, double Va0_)
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), DeviceType::BusDevice, "",
                     BuildStatus::Commissioned),
      nt(nt_),
      active(device_errors::checked_time_steps(nt_), active_default, true),
      Vnom(Vnom_),
      vmin(vmin_),
      vmax(vmax_),
      Vm0(static_cast<size_t>(nt_), Vm0_),
      Va0(static_cast<size_t>(nt_), Va0_),
      angle_min(angle_min_),
      angle_max(angle_max_),
      r_fault(r_fault_),
      x_fault(x_fault_),
      country(std::move(country_)),
      area(std::move(area_)),
      zone(std::move(zone_)),
      substation(std::move(substation_)),
      voltage_level(std::move(voltage_level_)),
      is_slack(static_cast<size_t>(nt_), is_slack_, true),
      is_dc(is_dc_),
      is_internal(is_internal_),
      x(xpos),
      y(ypos),
      h(height),
      w(width),
      longitude(longitude_),
      latitude(latitude_) {}

std::complex<double> Bus::get_voltage_guess(bool use_stored_guess, int64_t t_idx) const {
    if (!use_stored_guess) return {1.0, 0.0};
    const auto t = static_cast<size_t>(t_idx);
    const double a = Va0.get(t);
    const double m = Vm0.get(t);
    return {m * std::cos(a), m * std::sin(a)};
}

BusBar::BusBar(std::string name_, const std::string& idtag_, std::string code_)
    : PhysicalDevice(std::move(name_), idtag_, std::move(code_), DeviceType::BusBarDevice, "",
                     BuildStatus::Commissioned) {}

}  // namespace mivo
