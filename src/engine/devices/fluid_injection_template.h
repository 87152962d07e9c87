#pragma once
// Machines that convert between fluid flow and electric power at a fluid
// node, each driving or driven by a generator: turbines (fluid to power),
// pumps (power to fluid) and power-to-X units.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/editable_device.h"
#include "utils/profile.h"

namespace mivo {

class FluidInjectionTemplate : public PhysicalDevice {
public:
    FluidInjectionTemplate(uint64_t nt, std::string name, const std::string& idtag, std::string code,
                           std::shared_ptr<FluidNode> plant, double efficiency, double max_flow_rate,
                           std::shared_ptr<Generator> generator, DeviceType device_type);
    FluidInjectionTemplate(const FluidInjectionTemplate&) = default;
    FluidInjectionTemplate& operator=(const FluidInjectionTemplate&) = default;
    ~FluidInjectionTemplate() override = default;

    Profile<bool> active;
    double efficiency;
    double max_flow_rate;
    std::shared_ptr<FluidNode> plant;      // node drawn from or fed
    std::shared_ptr<Generator> generator;  // electrical unit
    std::shared_ptr<Facility> facility;

    Profile<bool>& get_active() { return active; }
    void set_active(const Profile<bool>& value) { active = value; }
    void set_active(bool val) { active.fill(val); }
    double get_efficiency() const { return efficiency; }
    void set_efficiency(double value) { efficiency = value; }
    double get_max_flow_rate() const { return max_flow_rate; }
    void set_max_flow_rate(double value) { max_flow_rate = value; }
    const std::shared_ptr<FluidNode>& get_plant() const { return plant; }
    void set_plant(const std::shared_ptr<FluidNode>& value) { plant = value; }
    const std::shared_ptr<Generator>& get_generator() const { return generator; }
    void set_generator(const std::shared_ptr<Generator>& value) { generator = value; }
    const std::shared_ptr<Facility>& get_facility() const { return facility; }
    void set_facility(const std::shared_ptr<Facility>& value) { facility = value; }
};

class FluidTurbine : public FluidInjectionTemplate {
public:
    FluidTurbine(uint64_t nt = 1, std::string name = "", const std::string& idtag = "", std::string code = "",
                 double efficiency = 1.0, double max_flow_rate = 0.0, std::shared_ptr<FluidNode> plant = nullptr,
                 std::shared_ptr<Generator> generator = nullptr);
    FluidTurbine(const FluidTurbine&) = default;
    FluidTurbine& operator=(const FluidTurbine&) = default;
    ~FluidTurbine() override = default;
};

class FluidPump : public FluidInjectionTemplate {
public:
    // The node a pump feeds is its reservoir (stored as plant).
    FluidPump(uint64_t nt = 1, std::string name = "", const std::string& idtag = "", std::string code = "",
              double efficiency = 1.0, double max_flow_rate = 0.0, std::shared_ptr<FluidNode> reservoir = nullptr,
              std::shared_ptr<Generator> generator = nullptr);
    FluidPump(const FluidPump&) = default;
    FluidPump& operator=(const FluidPump&) = default;
    ~FluidPump() override = default;
};

class FluidP2x : public FluidInjectionTemplate {
public:
    FluidP2x(uint64_t nt = 1, std::string name = "", const std::string& idtag = "", std::string code = "",
             double efficiency = 1.0, double max_flow_rate = 0.0, std::shared_ptr<FluidNode> plant = nullptr,
             std::shared_ptr<Generator> generator = nullptr);
    FluidP2x(const FluidP2x&) = default;
    FluidP2x& operator=(const FluidP2x&) = default;
    ~FluidP2x() override = default;
};

}  // namespace mivo
