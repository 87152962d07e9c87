#pragma once
// Common base of the shunt admittances: positive- and zero-sequence series,
// per-phase series and the derived three-phase admittance block.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/devices/injection_parent.h"
#include "engine/devices/phase_admittance.h"

namespace mivo {

class ShuntParent : public InjectionParent {
public:
    ShuntParent(uint64_t nt, std::string name, const std::string& idtag, std::string code, std::shared_ptr<Bus> bus,
                bool active, double G, double B, double G0, double B0, double cost, double mttf, double mttr,
                double capex, double opex, BuildStatus build_status, DeviceType device_type);
    ShuntParent(const ShuntParent&) = default;
    ShuntParent& operator=(const ShuntParent&) = default;
    ~ShuntParent() override = default;

    Profile<double> G;   // MW at v = 1 p.u.
    Profile<double> B;   // MVAr at v = 1 p.u.
    Profile<double> G0;  // zero sequence, MW at v = 1 p.u.
    Profile<double> B0;  // zero sequence, MVAr at v = 1 p.u.
    ShuntConnectionType conn = ShuntConnectionType::GroundedStar;
    Profile<double> Ga;
    Profile<double> Gb;
    Profile<double> Gc;
    Profile<double> Ba;
    Profile<double> Bb;
    Profile<double> Bc;
    PhaseAdmittance ysh_abc;  // derived from G, B, G0, B0 at step 0

    // Rebuilds ysh_abc from the first step of G, B, G0 and B0.
    void update_phase_admittance();

    Profile<double>& get_G() { return G; }
    Profile<double>& get_B() { return B; }
    Profile<double>& get_G0() { return G0; }
    Profile<double>& get_B0() { return B0; }

    // Each write of a sequence series rebuilds the phase block; the block is
    // worked out before anything is stored, so a series whose first step
    // cannot be read (an empty dense one) leaves the shunt unchanged.
    void set_G(const Profile<double>& value);
    void set_B(const Profile<double>& value);
    void set_G0(const Profile<double>& value);
    void set_B0(const Profile<double>& value);
    void set_G_val(double value);
    void set_B_val(double value);
    void set_G0_val(double value);
    void set_B0_val(double value);

    ShuntConnectionType get_conn() const { return conn; }
    void set_conn(ShuntConnectionType value) { conn = value; }

    const Profile<double>& get_Ga() const { return Ga; }
    const Profile<double>& get_Gb() const { return Gb; }
    const Profile<double>& get_Gc() const { return Gc; }
    const Profile<double>& get_Ba() const { return Ba; }
    const Profile<double>& get_Bb() const { return Bb; }
    const Profile<double>& get_Bc() const { return Bc; }

    // The per-phase series do not enter the phase block.
    void set_Ga_val(double value) { Ga.fill(value); }
    void set_Gb_val(double value) { Gb.fill(value); }
    void set_Gc_val(double value) { Gc.fill(value); }
    void set_Ba_val(double value) { Ba.fill(value); }
    void set_Bb_val(double value) { Bb.fill(value); }
    void set_Bc_val(double value) { Bc.fill(value); }

    const PhaseAdmittance& get_ysh_abc() const { return ysh_abc; }

private:
    // The block of the given first-step values (the profiles' own units).
    static PhaseAdmittance phase_block(double g, double b, double g0, double b0);
};

}  // namespace mivo
