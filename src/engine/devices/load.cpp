#include "engine/devices/load.h"

#include <utility>

namespace mivo {

Load::Load(uint64_t nt_, std::shared_ptr<Bus> bus_, std::string name_, const std::string& idtag_, std::string code_,
           double G_, double B_, double Ir_, double Ii_, double P_, double Q_, double Cost_, bool active_,
           double mttf_, double mttr_, double capex_, double opex_, BuildStatus build_status_, double p1_,
           double p2_, double p3_, double q1_, double q2_, double q3_, double ir1_, double ir2_, double ir3_,
           double ii1_, double ii2_, double ii3_, double g1_, double g2_, double g3_, double b1_, double b2_,
           double b3_, int32_t n_customers_, double contracted_power_)
    : LoadParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, P_, Q_, Cost_, mttf_,
                 mttr_, capex_, opex_, build_status_, DeviceType::LoadDevice),
      G(nt_, G_),
      B(nt_, B_),
      Ir(nt_, Ir_),
      Ii(nt_, Ii_),
      P1(nt_, p1_),
      P2(nt_, p2_),
      P3(nt_, p3_),
      Q1(nt_, q1_),
      Q2(nt_, q2_),
      Q3(nt_, q3_),
      Ir1(nt_, ir1_),
      Ir2(nt_, ir2_),
      Ir3(nt_, ir3_),
      Ii1(nt_, ii1_),
      Ii2(nt_, ii2_),
      Ii3(nt_, ii3_),
      G1(nt_, g1_),
      G2(nt_, g2_),
      G3(nt_, g3_),
      B1(nt_, b1_),
      B2(nt_, b2_),
      B3(nt_, b3_),
      n_customers(n_customers_),
      contracted_power(contracted_power_) {}

}  // namespace mivo
