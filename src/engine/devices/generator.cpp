#include "engine/devices/generator.h"

#include <cmath>
#include <utility>

namespace mivo {

Generator::Generator(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_GENERATOR_FIELDS))
    : InjectionParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_), active_, Cost_, mttf_, mttr_,
                      capex_, opex_, build_status_, DeviceType::GeneratorDevice)
          MIVO_MEMBER_INITIALISERS(MIVO_GENERATOR_FIELDS) {
    if (custom_q_points)
        q_curve.points = std::move(q_points_);
    else
        q_curve.make_default_q_curve(Snom_, Qmin_, Qmax_, 1);

    // A unit declared uncontrolled cannot keep voltage control; droop control
    // is left as given.
    if (!is_controlled_ && control_mode == GeneratorControlMode::V) control_mode = GeneratorControlMode::Q;
}

void Generator::apply_power_factor(double pf) {
    const double sign = (pf >= 0.0) ? 1.0 : -1.0;  // -0.0 counts as positive, NaN as negative
    const bool bounded = (pf >= -1.0 && pf <= 1.0);
    const double ratio = bounded ? std::sqrt(1.0 / (pf * pf) - 1.0) : 1.0;

    // Sized by Q and read from P step by step, so nothing is written past the
    // end of either series; a dense P shorter than Q throws here, before any
    // change.
    std::vector<double> values(Q.size());
    for (size_t t = 0; t < values.size(); ++t) values[t] = sign * P.get(t) * ratio;
    Profile<double> new_Q(values);

    power_factor.fill(pf);
    Q = std::move(new_Q);
}

}  // namespace mivo
