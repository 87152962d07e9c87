#pragma once
// Three-winding transformer modelled as a star: three windings from the
// terminal buses to a common star-point bus, whose impedances follow from
// the pair (winding-to-winding) values by the delta-to-star rule.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/winding.h"

namespace mivo {

class Transformer3W : public PhysicalDevice {
public:
    // Creates the star bus (name + "_bus") when bus0 is empty, and the
    // windings name + "_W1" ... "_W3".
    Transformer3W(uint64_t nt = 1, const std::string& idtag = "", std::string code = "", std::string name = "Branch",
                  std::shared_ptr<Bus> bus0 = nullptr, std::shared_ptr<Bus> bus1 = nullptr,
                  std::shared_ptr<Bus> bus2 = nullptr, std::shared_ptr<Bus> bus3 = nullptr,
                  const std::string& w1_idtag = "", const std::string& w2_idtag = "",
                  const std::string& w3_idtag = "", double V1 = 10.0, double V2 = 10.0, double V3 = 10.0,
                  bool active = true, double r12 = 0.0, double r23 = 0.0, double r31 = 0.0, double x12 = 0.0,
                  double x23 = 0.0, double x31 = 0.0, double rate12 = 0.0, double rate23 = 0.0, double rate31 = 0.0,
                  double x = 0.0, double y = 0.0);
    Transformer3W(const Transformer3W&) = default;
    Transformer3W& operator=(const Transformer3W&) = default;
    ~Transformer3W() override = default;

    uint64_t nt;
    std::shared_ptr<Bus> bus0;  // star point
    std::shared_ptr<Bus> bus1;
    std::shared_ptr<Bus> bus2;
    std::shared_ptr<Bus> bus3;
    std::shared_ptr<Winding> winding1;
    std::shared_ptr<Winding> winding2;
    std::shared_ptr<Winding> winding3;
    bool active;
    double V1, V2, V3;  // kV
    double R12, R23, R31;
    double X12, X23, X31;
    double rate1, rate2, rate3;  // MVA
    double Pcu12 = 0.0, Pcu23 = 0.0, Pcu31 = 0.0;  // kW
    double Vsc12 = 0.0, Vsc23 = 0.0, Vsc31 = 0.0;  // percent
    double Pfe = 0.0;                              // kW
    double I0 = 0.0;                               // percent
    double x, y;

    // Setters that keep the windings in step.
    void set_R12(double value);
    void set_R23(double value);
    void set_R31(double value);
    void set_X12(double value);
    void set_X23(double value);
    void set_X31(double value);
    void set_rate1(double value);
    void set_rate2(double value);
    void set_rate3(double value);
    void set_V1(double value);
    void set_V2(double value);
    void set_V3(double value);
    void set_bus0(const std::shared_ptr<Bus>& value);
    void set_bus1(const std::shared_ptr<Bus>& value);
    void set_bus2(const std::shared_ptr<Bus>& value);
    void set_bus3(const std::shared_ptr<Bus>& value);
    void set_winding1(const std::shared_ptr<Winding>& value);
    void set_winding2(const std::shared_ptr<Winding>& value);
    void set_winding3(const std::shared_ptr<Winding>& value);

    // Pair impedances from the stored test values, then delta_to_star.
    void recompute(double Sbase = 100.0);
    // Star values of the pair impedances and the ratings into the windings.
    void delta_to_star();
    // Winding k from bus k to bus0, then apply_rated_voltages.
    void propagate_to_windings();
    // Winding k gets HV = Vk (the higher bus voltage when Vk is 0), LV = 1.
    void apply_rated_voltages();
};

}  // namespace mivo
