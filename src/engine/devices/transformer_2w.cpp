/*
 * Converts nameplate test data into per-unit impedances and builds the three-phase admittance
 * blocks of a two-winding transformer. The impedance functions are free functions that touch no
 * object, so callers store the result themselves. In the class, bus voltages decide which side
 * gets HV and which LV, and those ratings over the bus voltages give the virtual taps. The
 * admittance method takes the taps as arguments and picks its block patterns from the winding
 * types, which a single lookup table derives from the vector group.
 */
#include "engine/devices/transformer_2w.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

#include "engine/devices/branch_errors.h"

namespace mivo {

namespace {

using cx = std::complex<double>;

constexpr double kInvSqrt3 = 0.5773502691896258;

// Row and column 0 belong to the neutral and stay zero, so the loop starts at 1. The phases are
// not coupled.
arma::cx_mat star_block(cx y) {
    arma::cx_mat m(4, 4, arma::fill::zeros);
    for (arma::uword i = 1; i < 4; ++i) m(i, i) = y;
    return m;
}

// Each phase row sums to zero, so equal voltages on all three phases draw no current and zero
// sequence is blocked. A balanced positive-sequence set still sees the full y, as 2/3 + 1/3 = 1.
arma::cx_mat delta_block(cx y) {
    arma::cx_mat m(4, 4, arma::fill::zeros);
    for (arma::uword i = 1; i < 4; ++i)
        for (arma::uword j = 1; j < 4; ++j) m(i, j) = (i == j) ? 2.0 * y / 3.0 : -y / 3.0;
    return m;
}

// Star-delta coupling: y/√3 on the phase diagonal, −y/√3 at (A,B), (B,C), (C,A).
arma::cx_mat coupling_block(cx y) {
    arma::cx_mat m(4, 4, arma::fill::zeros);
    // Row A yields d·(VA − VB), and in positive sequence VA − VB is √3·VA turned by +30°. The 1/√3
    // cancels that gain and leaves only the turn.
    const cx d = y * kInvSqrt3;
    for (arma::uword i = 1; i < 4; ++i) m(i, i) = d;
    m(1, 2) = -d;
    m(2, 3) = -d;
    m(3, 1) = -d;
    return m;
}

bool is_star(WindingType w) { return w == WindingType::GroundedStar || w == WindingType::NeutralStar; }

// A star-delta pair has its star on the from side here, so delta-star arises only when conn_f and
// conn_t are set directly.
std::pair<WindingType, WindingType> sides_of(WindingsConnection conn) {
    switch (conn) {
        case WindingsConnection::GG:
            return {WindingType::GroundedStar, WindingType::GroundedStar};
        case WindingsConnection::GS:
            return {WindingType::GroundedStar, WindingType::NeutralStar};
        case WindingsConnection::GD:
            return {WindingType::GroundedStar, WindingType::Delta};
        case WindingsConnection::SS:
            return {WindingType::NeutralStar, WindingType::NeutralStar};
        case WindingsConnection::SD:
            return {WindingType::NeutralStar, WindingType::Delta};
        case WindingsConnection::DD:
            return {WindingType::Delta, WindingType::Delta};
    }
    return {WindingType::GroundedStar, WindingType::GroundedStar};
}

}  // namespace

std::tuple<double, double, double, double> impedances_from_short_circuit_test(double Vf, double Vt, double Sn,
                                                                              double HV, double LV, double Pcu,
                                                                              double Pfe, double I0, double Vsc,
                                                                              double Sbase) {
    if (Sn <= 0.0) return {0.0, 0.0, 0.0, 0.0};
    const double zsc = Vsc / 100.0;
    // kW to MW, then over MVA: 60 kW on 10 MVA gives 0.006. With Vsc at 10 percent, xsc is then
    // about 0.09982.
    const double rsc = Pcu / 1000.0 / Sn;
    // If the losses imply a resistance of zsc or more, the reactance is 0 instead of the root of a
    // negative number.
    const double xsc = zsc > rsc ? std::sqrt(zsc * zsc - rsc * rsc) : 0.0;

    // Half the series impedance per winding, each referred from the
    // transformer base at its rated voltage to the system base at its bus.
    const double Zhv = HV * HV / Sn;
    const double Zlv = LV * LV / Sn;
    const double Zf = Vf * Vf / Sbase;
    const double Zt = Vt * Vt / Sbase;
    // With Vf = HV and Vt = LV both ratios equal Sbase/Sn, so rsc 0.006, Sn 10 and Sbase 100 give
    // R = 0.06. Vf and Vt must not be 0, since they end up as divisors.
    const double R = (rsc / 2.0) * Zhv / Zf + (rsc / 2.0) * Zlv / Zt;
    const double X = (xsc / 2.0) * Zhv / Zf + (xsc / 2.0) * Zlv / Zt;

    double G = 0.0;
    double B = 0.0;
    if (Pfe > 0.0 && I0 > 0.0) {
        const double rfe = Sbase / (Pfe / 1000.0);
        const double zm = Sbase * 100.0 / (Sn * I0);
        // Solves 1/zm² = 1/rfe² + 1/xm² for xm. Pfe 20 kW, I0 0.5 percent, Sn 10 and Sbase 100
        // give rfe 5000, zm 2000 and xm about 2182, so B is about −0.000458. When rfe does not
        // exceed zm, only G is kept.
        const double xm = rfe > zm ? std::sqrt(zm * zm * rfe * rfe / (rfe * rfe - zm * zm)) : 0.0;
        G = 1.0 / rfe;
        B = xm > 0.0 ? -1.0 / xm : 0.0;
    }
    return {R, X, G, B};
}

std::tuple<double, double, double, double> impedances_at_rated_voltages(double Sn, double Pcu, double Pfe,
                                                                        double I0, double Vsc, double Sbase) {
    // With unit voltages on both sides the referral factors are exactly 1.
    return impedances_from_short_circuit_test(1.0, 1.0, Sn, 1.0, 1.0, Pcu, Pfe, I0, Vsc, Sbase);
}

// The name, code and bus arguments are moved into the base class, so code in the body must read
// the members instead.
Transformer2W::Transformer2W(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_TRANSFORMER_2W_FIELDS))
    : ControllableBranchParent(nt_, std::move(name_), idtag_, std::move(code_), std::move(bus_from_),
                               std::move(bus_to_), active_, false, rate_, r_, x_, g_, b_, tap_module_, tap_module_max_,
                               tap_module_min_, tap_phase_, tap_phase_max_, tap_phase_min_, tolerance_, vset_, Pset_,
                               Qset_, nullptr, nullptr, temp_base_, temp_oper_, alpha_, tap_module_control_mode_,
                               tap_phase_control_mode_, contingency_factor_, protection_rating_factor_,
                               monitor_loading_, r0_, x0_, g0_, b0_, r2_, x2_, g2_, b2_, cost_, mttf_, mttr_, capex_,
                               opex_, build_status_, DeviceType::Transformer2WDevice, tc_total_positions_,
                               tc_neutral_position_, tc_normal_position_, tc_dV_, tc_asymmetry_angle_, tc_type_)
          MIVO_MEMBER_INITIALISERS(MIVO_TRANSFORMER_2W_FIELDS) {
    if (design_rate_ > 0.0) design_rate.fill(design_rate_);
    contingency_enabled.fill(contingency_enabled_);
}

// get_3ph_admittance reads conn_f and conn_t, not conn, so storing conn alone would leave the
// blocks on the old vector group.
void Transformer2W::set_conn(WindingsConnection value) {
    conn = value;
    std::tie(conn_f, conn_t) = sides_of(value);
}

void Transformer2W::set_hv_and_lv(double HV_val, double LV_val) {
    double high = 1.0;
    double low = 1.0;
    if (bus_from && bus_to) {
        high = std::max(bus_from->Vnom, bus_to->Vnom);
        low = std::min(bus_from->Vnom, bus_to->Vnom);
    }
    HV = HV_val == 0.0 ? high : HV_val;
    LV = LV_val == 0.0 ? low : LV_val;
}

std::pair<double, double> Transformer2W::get_from_to_nominal_voltages() const {
    if (!bus_from || !bus_to) throw std::invalid_argument(branch_errors::kNominalVoltagesNeedBuses + name);
    const double vf = bus_from->Vnom;
    const double vt = bus_to->Vnom;
    // Buses of one nominal voltage cannot tell the sides apart: the from side
    // is the HV winding's side, as the from bus is by convention.
    if (vf == vt) return {HV, LV};
    // Only HV is compared. With HV 132, LV 20, a from bus at 20 and a to bus at 132, the test is 0
    // > 112, so the result is (20, 132).
    if (std::abs(HV - vt) > std::abs(HV - vf)) return {HV, LV};
    return {LV, HV};
}

std::pair<double, double> Transformer2W::get_virtual_taps() const {
    // Must come first, because get_from_to_nominal_voltages throws when a bus is missing.
    if (!bus_from || !bus_to) return {1.0, 1.0};
    const double vf = bus_from->Vnom;
    const double vt = bus_to->Vnom;
    const auto [rating_f, rating_t] = get_from_to_nominal_voltages();
    double tap_f = vf > 0.0 ? rating_f / vf : 1.0;
    double tap_t = vt > 0.0 ? rating_t / vt : 1.0;
    // A rating of 0 would give a tap of 0, and get_3ph_admittance divides by the taps it is given.
    if (tap_f == 0.0) tap_f = 1.0;
    if (tap_t == 0.0) tap_t = 1.0;
    return {tap_f, tap_t};
}

ThreePhaseBlocks Transformer2W::get_3ph_admittance(Logger& logger, double vtap_f, double vtap_t,
                                                   uint64_t t_idx) const {
    // The tiny term keeps the division defined when R and X are both 0; it is lost in rounding for
    // ordinary reactances.
    const cx ys = 1.0 / cx(R, X + 1e-20);
    const cx ysh(G, B);
    const double m = tap_module.get(t_idx);
    const double theta = tap_phase.get(t_idx);

    // The controlled tap acts on the from side, so m appears squared here, once in the mutual
    // terms and not in ytt.
    const cx yff = (ys + ysh / 2.0) / (m * m * vtap_f * vtap_f);
    // yft and ytf turn by opposite angles; they match at theta 0 but are not interchangeable
    // otherwise.
    const cx yft = -ys / (m * vtap_f * vtap_t * std::exp(cx(0.0, -theta)));
    const cx ytf = -ys / (m * vtap_f * vtap_t * std::exp(cx(0.0, theta)));
    const cx ytt = (ys + ysh / 2.0) / (vtap_t * vtap_t);

    const bool f_star = is_star(conn_f);
    const bool t_star = is_star(conn_t);
    const bool f_delta = conn_f == WindingType::Delta;
    const bool t_delta = conn_t == WindingType::Delta;

    // Star-delta pairs couple each star winding with one delta winding, chosen
    // so that the to side lags the from side by 30° in positive sequence and
    // leads it by 30° in negative sequence (Yd1, Dy1); zero sequence does not
    // pass. The windings couple reciprocally: Ytf has the plain transpose of
    // Yft's pattern (a conjugate would flip the sign of the reactance).
    if (f_star && t_delta)
        return {star_block(yff), coupling_block(yft), coupling_block(ytf).st(), delta_block(ytt)};
    if (f_delta && t_star)
        return {delta_block(yff), coupling_block(yft), coupling_block(ytf).st(), star_block(ytt)};
    if (f_delta && t_delta) return {delta_block(yff), delta_block(yft), delta_block(ytf), delta_block(ytt)};
    // Zig-zag is neither star nor delta, so it ends up here. The warning does not stop the call:
    // it goes on to the star-star blocks.
    if (!(f_star && t_star))
        logger.add_warning(branch_errors::kUnsupported3phConnection, name,
                           winding_type_to_text(conn_f) + "-" + winding_type_to_text(conn_t),
                           branch_errors::kSupported3phConnections, "Transformer2W", "");
    return {star_block(yff), star_block(yft), star_block(ytf), star_block(ytt)};
}

std::array<int32_t, 4> Transformer2W::get_3ph_phases(Logger& logger) const {
    if (conn_f == WindingType::ZigZag || conn_t == WindingType::ZigZag)
        logger.add_warning(branch_errors::kZigZagPhases, name,
                           winding_type_to_text(conn_f) + "-" + winding_type_to_text(conn_t),
                           branch_errors::kZigZagExpected, "Transformer2W", "");
    // The neutral flag of 0 agrees with the zero row and column 0 of the admittance blocks.
    return {0, 1, 1, 1};
}

TransformerType::TransformerType(MIVO_CONSTRUCTOR_PARAMETERS(MIVO_TRANSFORMER_TYPE_FIELDS))
    : EditableDevice(std::move(name_), idtag_, "", DeviceType::TransformerTypeDevice, "")
          MIVO_MEMBER_INITIALISERS(MIVO_TRANSFORMER_TYPE_FIELDS) {}

}  // namespace mivo
