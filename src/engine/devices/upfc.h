#pragma once
// Unified power-flow controller: series and shunt converter impedances of the
// three sequences, with its voltage and power set-points.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/branch_parent.h"

namespace mivo {

class Upfc : public BranchParent {
public:
    Upfc(uint64_t nt = 1, std::shared_ptr<Bus> bus_from = nullptr, std::shared_ptr<Bus> bus_to = nullptr,
         std::string name = "Upfc", std::string code = "", const std::string& idtag = "", bool active = true,
         double rs = 0.0, double xs = 1e-05, double rp = 0.0, double xp = 0.0, double vp = 1.0, double Pset = 0.0,
         double Qset = 0.0, double rate = 9999.0, double mttf = 0.0, double mttr = 0.0, double cost = 100.0,
         double contingency_factor = 1.0, double protection_rating_factor = 1.4, bool monitor_loading = true,
         double rs0 = 0.0, double xs0 = 1e-05, double rp0 = 0.0, double xp0 = 0.0, double rs2 = 0.0,
         double xs2 = 1e-05, double rp2 = 0.0, double xp2 = 0.0, double capex = 0.0, double opex = 0.0,
         BuildStatus build_status = BuildStatus::Commissioned);
    Upfc(const Upfc&) = default;
    Upfc& operator=(const Upfc&) = default;
    ~Upfc() override = default;

    double R, X;        // series, p.u.
    double Rsh, Xsh;    // shunt, p.u.
    double R0, X0;      // zero-sequence series
    double Rsh0, Xsh0;  // zero-sequence shunt
    double R2, X2;      // negative-sequence series
    double Rsh2, Xsh2;  // negative-sequence shunt
    double Vsh;         // shunt-converter voltage set-point, p.u.
    double Pfset;       // MW
    double Qfset;       // MVAr
};

}  // namespace mivo
