#pragma once
// Reservoir or junction of a fluid (hydro) system: level limits, a storage
// window, inflow and spillage cost per time step, optionally tied to a bus.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/editable_device.h"
#include "utils/profile.h"

namespace mivo {

class FluidNode : public PhysicalDevice {
public:
    FluidNode(uint64_t nt = 1, std::string name = "", const std::string& idtag = "", std::string code = "",
              double min_level = 0.0, double max_level = 0.0, double min_soc = 0.0, double max_soc = 1.0,
              double current_level = 0.0, double spillage_cost = 1000.0, double inflow = 0.0,
              std::shared_ptr<Bus> bus = nullptr, BuildStatus build_status = BuildStatus::Commissioned,
              std::string color = "#00aad4");
    FluidNode(const FluidNode&) = default;
    FluidNode& operator=(const FluidNode&) = default;
    ~FluidNode() override = default;

    double min_level;
    double max_level;
    Profile<double> min_soc;  // storage window per step
    Profile<double> max_soc;
    double initial_level;  // level at the start of the horizon
    Profile<double> spillage_cost;
    Profile<double> inflow;
    std::shared_ptr<Bus> bus;  // may be empty
    std::string color;

    double get_min_level() const { return min_level; }
    void set_min_level(double value) { min_level = value; }
    double get_max_level() const { return max_level; }
    void set_max_level(double value) { max_level = value; }
    double get_initial_level() const { return initial_level; }
    void set_initial_level(double value) { initial_level = value; }

    Profile<double>& get_min_soc() { return min_soc; }
    void set_min_soc(const Profile<double>& value) { min_soc = value; }
    Profile<double>& get_max_soc() { return max_soc; }
    void set_max_soc(const Profile<double>& value) { max_soc = value; }
    Profile<double>& get_spillage_cost() { return spillage_cost; }
    void set_spillage_cost(const Profile<double>& value) { spillage_cost = value; }
    Profile<double>& get_inflow() { return inflow; }
    void set_inflow(const Profile<double>& value) { inflow = value; }

    // Fills: the profile becomes the constant of val over its length.
    void set_min_soc(double val) { min_soc.fill(val); }
    void set_max_soc(double val) { max_soc.fill(val); }
    void set_spillage_cost(double val) { spillage_cost.fill(val); }
    void set_inflow(double val) { inflow.fill(val); }

    const std::shared_ptr<Bus>& get_bus() const { return bus; }
    void set_bus(const std::shared_ptr<Bus>& value) { bus = value; }
    const std::string& get_color() const { return color; }
    void set_color(const std::string& value) { color = value; }
};

}  // namespace mivo
