#include "engine/devices/upfc.h"

namespace mivo {

Upfc::Upfc(uint64_t nt_, std::shared_ptr<Bus> bus_from_, std::shared_ptr<Bus> bus_to_, std::string name_,
           std::string code_, const std::string& idtag_, bool active_, double rs, double xs, double rp, double xp,
           double vp, double Pset, double Qset, double rate_, double mttf_, double mttr_, double cost_,
           double contingency_factor_, double protection_rating_factor_, bool monitor_loading_, double rs0,
           double xs0, double rp0, double xp0, double rs2, double xs2, double rp2, double xp2, double capex_,
           double opex_, BuildStatus build_status_)
    : BranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_), std::move(bus_to_), active_,
                   false, rate_, contingency_factor_, protection_rating_factor_, monitor_loading_, mttf_, mttr_,
                   build_status_, capex_, opex_, cost_, DeviceType::UpfcDevice),
      R(rs),
      X(xs),
      Rsh(rp),
      Xsh(xp),
      R0(rs0),
      X0(xs0),
      Rsh0(rp0),
      Xsh0(xp0),
      R2(rs2),
      X2(xs2),
      Rsh2(rp2),
      Xsh2(xp2),
      Vsh(vp),
      Pfset(Pset),
      Qfset(Qset) {}

}  // namespace mivo
