/*
 * Keeps the three-phase admittance block of a shunt in step with its positive- and zero-sequence
 * series. Construction and update_phase_admittance derive the block from the stored series, while
 * each setter passes phase_block its incoming value in place of the stored one. Only step 0 enters
 * the block, so later steps of a profile change the series alone.
 */
#include "engine/devices/shunt_parent.h"

#include <complex>
#include <utility>

namespace mivo {

ShuntParent::ShuntParent(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_SHUNT_PARENT_FIELDS))
    : InjectionParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, cost_, mttf_, mttr_,
                      capex_, opex_, build_status_, device_type_)
          MIVO_MEMBER_INITIALISERS(MIVO_SHUNT_PARENT_FIELDS) {
    // Runs in the body because the block reads G, B, G0 and B0, which exist only once the member
    // initialisers are done.
    update_phase_admittance();
}

PhaseAdmittance ShuntParent::phase_block(double g, double b, double g0, double b0) {
    PhaseAdmittance block;
    block.Y = sequence_to_phase_admittance(std::complex<double>(g, b), std::complex<double>(g0, b0));
    block.size = 4;
    // One flag for each of the four slots, with the neutral first and the three phases after it.
    block.phases = {0, 1, 1, 1};  // neutral not connected
    return block;
}

void ShuntParent::update_phase_admittance() { ysh_abc = phase_block(G.get(0), B.get(0), G0.get(0), B0.get(0)); }

// The block and the copy of the profile, the two steps that may throw, both come before the first
// store, so G and ysh_abc change together.
void ShuntParent::set_G(const Profile<double>& value) {
    PhaseAdmittance block = phase_block(value.get(0), B.get(0), G0.get(0), B0.get(0));
    Profile<double> copy = value;
    G = std::move(copy);
    ysh_abc = std::move(block);
}

void ShuntParent::set_B(const Profile<double>& value) {
    PhaseAdmittance block = phase_block(G.get(0), value.get(0), G0.get(0), B0.get(0));
    Profile<double> copy = value;
    B = std::move(copy);
    ysh_abc = std::move(block);
}

void ShuntParent::set_G0(const Profile<double>& value) {
    PhaseAdmittance block = phase_block(G.get(0), B.get(0), value.get(0), B0.get(0));
    Profile<double> copy = value;
    G0 = std::move(copy);
    ysh_abc = std::move(block);
}

void ShuntParent::set_B0(const Profile<double>& value) {
    PhaseAdmittance block = phase_block(G.get(0), B.get(0), G0.get(0), value.get(0));
    Profile<double> copy = value;
    B0 = std::move(copy);
    ysh_abc = std::move(block);
}

void ShuntParent::set_G_val(double value) {
    // The new value is passed directly because G still holds the old one here; reading G.get(0)
    // would give a block one write behind.
    PhaseAdmittance block = phase_block(value, B.get(0), G0.get(0), B0.get(0));
    G.fill(value);
    ysh_abc = std::move(block);
}

void ShuntParent::set_B_val(double value) {
    PhaseAdmittance block = phase_block(G.get(0), value, G0.get(0), B0.get(0));
    B.fill(value);
    ysh_abc = std::move(block);
}

void ShuntParent::set_G0_val(double value) {
    PhaseAdmittance block = phase_block(G.get(0), B.get(0), value, B0.get(0));
    G0.fill(value);
    ysh_abc = std::move(block);
}

void ShuntParent::set_B0_val(double value) {
    PhaseAdmittance block = phase_block(G.get(0), B.get(0), G0.get(0), value);
    B0.fill(value);
    ysh_abc = std::move(block);
}

}  // namespace mivo
