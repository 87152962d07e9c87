// Construction, control sets, state operations, controls and mismatch of
// the AC/DC formulation.

#include "engine/simulations/power_flow/formulations/pf_acdc_formulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "engine/numerical_circuit/connectivity_matrices.h"
#include "engine/numerical_circuit/matrix_checks.h"
#include "engine/simulations/power_flow/formulations/acdc_kernels.h"
#include "engine/simulations/power_flow/formulations/acdc_messages.h"
#include "engine/simulations/power_flow/pf_kernels.h"
#include "utils/console.h"
#include "utils/enumerations.h"
#include "utils/math_extra.h"
#include "utils/index_errors.h"

namespace mivo {

namespace {

using cx = std::complex<double>;
// Voltage angles are in radians while the angle droop of a free link is applied per degree, so the
// injection row multiplies the angle difference by this.
constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

// Text of a converter control for messages; a value without a text is
// written as its number.
std::string control_text(ConverterControlType c) {
    try {
        return converter_control_type_to_text(c);
    } catch (const std::runtime_error&) {
        return std::to_string(static_cast<int32_t>(c));
    }
}

// The test works on the enumerators' numbers, so renumbering the enum changes which controls pass.
// For 7, 10, or a number outside 1 to 13 the answer is false, and build_vsc_control_sets then
// gives the converter neither unknowns nor rows.
bool is_accepted(ConverterControlType c) {
    const auto v = static_cast<int32_t>(c);
    return (v >= 1 && v <= 6) || v == 8 || v == 9 || (v >= 11 && v <= 13);
}

arma::uvec to_uvec(const std::vector<arma::uword>& v) { return arma::uvec(v); }

// Takes its list by value, so the caller's vector keeps its order. {4, 1, 4} comes back as {1, 4}.
arma::uvec sorted_unique(std::vector<arma::uword> v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return arma::uvec(v);
}

// Complex voltages from magnitudes and angles.
void polar_into(arma::cx_vec& V, const arma::vec& Vm, const arma::vec& Va) {
    V.set_size(Vm.n_elem);
    for (arma::uword i = 0; i < Vm.n_elem; ++i) V[i] = std::polar(Vm[i], Va[i]);
}

arma::uword bus_at(arma::sword b, arma::uword nbus) { return matrix_checks::bus_position(b, nbus); }

// Orders the bus rows (k_p, k_q) and the bus columns (u_va, u_vm) so that
// each row faces a column it depends on. The sparse factorisation orders
// for fill on the diagonal: rows shifted against the columns over a run of
// buses make it pivot off the diagonal all along the run, with heavy fill.
// - A P row faces its bus's angle. The P rows of buses without an angle
//   (DC buses) come last and face the first module columns: their own
//   module, or else a module that no reactive row faces (when there is none,
//   any module, whose bus's reactive row then joins the rows left over).
// - A reactive row faces its bus's module; the row of a bus held from afar
//   (which has no module) faces its regulator's module.
// - Module columns that no row faces (a further regulator of a bus, beside
//   its shared reactive row at the end of k_q) move to the end of u_vm; the
//   reactive rows left over (buses whose module a converter, a tap or a link
//   end fixes) go to the end of k_q, in their order.
// A plain AC grid keeps the ascending order.
void face_bus_rows_to_columns(std::vector<arma::uword>& u_va, std::vector<arma::uword>& u_vm,
                              std::vector<arma::uword>& k_p, std::vector<arma::uword>& k_q,
                              const SimulationIndices& indices, arma::uword nbus) {
    // One bit set per bus: which rows (kP, kQ) and columns (kVa, kVm) it has, whether a P row
    // already faces its module column (kUsed), and whether its reactive row is already in the new
    // order (kPlaced).
    enum : unsigned char { kP = 1, kQ = 2, kVa = 4, kVm = 8, kUsed = 16, kPlaced = 32 };
    constexpr arma::uword kNone = std::numeric_limits<arma::uword>::max();
    std::vector<unsigned char> has(nbus, 0);
    for (arma::uword b : k_p) has.at(b) |= kP;
    for (arma::uword b : k_q) has.at(b) |= kQ;
    for (arma::uword b : u_va) has.at(b) |= kVa;
    for (arma::uword b : u_vm) has.at(b) |= kVm;
    std::vector<arma::uword> held(nbus, kNone);  // per regulating bus, the bus it holds
    if (indices.remote_controls_linked()) {
        for (arma::uword j = 0; j < indices.p.n_elem; ++j) {
            const arma::uword g = indices.p[j];
            const arma::uword r = indices.p_regulated[j];
            if (r >= nbus || g >= nbus) continue;
            // Both bits are compared at once: the regulator g must have a module column and no
            // reactive row, and the regulated bus r the reverse. Then the row of r can stand
            // opposite the column of g without taking either from its own bus.
            if ((has[g] & (kQ | kVm)) == kVm && (has[r] & (kQ | kVm)) == kQ) held[g] = r;
        }
    }

    // Angles and P rows.
    std::vector<arma::uword> va, p;
    va.reserve(u_va.size());
    p.reserve(k_p.size());
    // Buses with both an angle and a P row are pushed to both lists together, so they share a
    // position; the unmatched ones follow. With u_va = {0, 1, 3} and k_p = {0, 2, 3} the result is
    // va = {0, 3, 1} and p = {0, 3, 2}.
    for (arma::uword b : u_va)
        if (has[b] & kP) {
            va.push_back(b);
            p.push_back(b);
        }
    for (arma::uword b : u_va)
        if (!(has[b] & kP)) va.push_back(b);
    for (arma::uword b : k_p)
        if (!(has[b] & kVa)) p.push_back(b);

    // The modules faced by the P rows past the angle columns.
    std::vector<arma::uword> vm;
    vm.reserve(u_vm.size());
    // In x the module columns follow the angle columns directly, so P rows beyond the number of
    // angles meet the first modules. Five P rows against three angles leave two rows, and facing
    // gets two entries.
    const size_t past = std::min(va.size(), p.size());
    std::vector<arma::uword> facing(p.size() - past, kNone);
    // A row takes its own module here only when that bus has no reactive row; otherwise the
    // reactive row would lose the column it depends on.
    for (size_t k = past; k < p.size(); ++k)
        if ((has[p[k]] & (kVm | kQ)) == kVm) {
            facing[k - past] = p[k];
            has[p[k]] |= kUsed;
        }
    size_t spare = 0;
    size_t any = 0;
    for (arma::uword& c : facing) {
        if (c != kNone) continue;
        // Both cursors only move forward, which is enough because kUsed is set and never cleared.
        // This first one skips modules already taken, modules with a reactive row of their own,
        // and modules reserved for the row of a regulated bus.
        while (spare < u_vm.size() && ((has[u_vm[spare]] & (kUsed | kQ)) != 0 || held[u_vm[spare]] != kNone))
            ++spare;
        if (spare < u_vm.size()) {
            c = u_vm[spare];
        } else {
            while (any < u_vm.size() && (has[u_vm[any]] & kUsed) != 0) ++any;
            // With the module columns used up, the remaining entries stay kNone and are left out
            // when vm is filled.
            if (any == u_vm.size()) break;
            c = u_vm[any];
        }
        has[c] |= kUsed;
    }
    // These columns must open vm, since they have to line up with the P rows that run past the
    // angles.
    for (arma::uword c : facing)
        if (c != kNone) vm.push_back(c);

    // Modules and reactive rows.
    std::vector<arma::uword> q, later;
    q.reserve(k_q.size());
    const auto place = [&](arma::uword b) {
        has[b] |= kPlaced;
        q.push_back(b);
    };
    // From here q and vm grow by one entry together, which is what keeps each reactive row
    // opposite its module. Anything without a partner has to wait in later, or it would shift the
    // pairs after it.
    for (arma::uword c : u_vm) {
        if (has[c] & kUsed) continue;
        if (has[c] & kQ) {
            // The kPlaced test matters when two regulators hold the same bus: the first takes the
            // bus's reactive row, the second finds it placed and goes to later.
            place(c);
        } else if (held[c] != kNone && !(has[held[c]] & kPlaced)) {
            place(held[c]);
        } else {
            later.push_back(c);
            continue;
        }
        vm.push_back(c);
    }
    for (arma::uword b : k_q)
        if (!(has[b] & kPlaced)) q.push_back(b);
    vm.insert(vm.end(), later.begin(), later.end());
    // For lists without repeated buses the four results are reorderings of what came in: no row or
    // column is added or dropped, so the counts of unknowns and equations stand.
    u_va = std::move(va);
    u_vm = std::move(vm);
    k_p = std::move(p);
    k_q = std::move(q);
}

// The seven columns of one control slot of a converter's droop law.
struct DroopLaw {
    // val is per unit, since raw multiplies it by Sbase, whereas val_min, val_max and rate are on
    // the scale of Sbase. The droop_ fields are voltages per unit.
    double val, val_min, val_max, val_droop, droop_val, droop_val_min, droop_val_max, rate, Sbase;

    static DroopLaw of(const VscData& d, arma::uword n, int slot, double Sbase) {
        // Any slot other than 1 reads the columns of control 2.
        if (slot == 1)
            return {d.control1_val(n),       d.control1_val_min(n),       d.control1_val_max(n),
                    d.control1_val_droop(n), d.control1_droop_val(n),     d.control1_droop_val_min(n),
                    d.control1_droop_val_max(n), d.rates(n), Sbase};
        return {d.control2_val(n),       d.control2_val_min(n),       d.control2_val_max(n),
                d.control2_val_droop(n), d.control2_droop_val(n),     d.control2_droop_val_min(n),
                d.control2_droop_val_max(n), d.rates(n), Sbase};
    }
    // Power per unit of voltage, with val_droop as a percentage of the rating: a rate of 200 and a
    // droop of 5 give 100 · 200 / 5 = 4000. val_droop must not be zero.
    double gain() const { return 100.0 * rate / val_droop; }
    // Unclamped power (MW or MVAr) at the clamped voltage.
    double raw(double v) const {
        // Only the voltage is clamped here, the power later in value. With val 0.5, Sbase 100,
        // gain 4000, droop_val 1.0 and a band of 0.95 to 1.05, v = 1.01 gives 50 + 40 = 90, while
        // v = 1.2 is taken as 1.05 and gives 50 + 200 = 250.
        double vc = v;
        if (droop_val_min > v) {
            vc = droop_val_min;
        } else if (droop_val_max < v) {
            vc = droop_val_max;
        }
        return val * Sbase - gain() * (droop_val - vc);
    }
    // The set point, per unit.
    double value(double v) const {
        // The power band applies to the result of raw before the division by Sbase: a raw 250 with
        // val_max 200 and Sbase 100 returns 2.0.
        double d = raw(v);
        if (val_min > d) {
            d = val_min;
        } else if (val_max < d) {
            d = val_max;
        }
        return d / Sbase;
    }
    // d(value)/dv: the slope inside both bands, 0 on the flat parts.
    double slope(double v) const {
        // The band edges count as inside. Because the tests are negated range checks, a NaN
        // voltage also ends in a slope of 0. In the example of raw the slope inside both bands is
        // 4000 / 100 = 40.
        if (!(droop_val_min <= v && v <= droop_val_max)) return 0.0;
        const double d = raw(v);
        if (!(val_min <= d && d <= val_max)) return 0.0;
        return gain() / Sbase;
    }
};

}  // namespace

// ---------------------------------------------------------------- construction

PfAcDcWithNegativePoles::PfAcDcWithNegativePoles(const arma::cx_vec& V0, const arma::cx_vec& S0_,
                                                 const arma::cx_vec& I0_, const arma::cx_vec& Y0_,
                                                 const arma::vec& Qmin_, const arma::vec& Qmax_,
                                                 const NumericalCircuit& nc_, const PowerFlowOptions& options_)
    : PfFormulationTemplate(V0, options_),
      S0(S0_),
      I0(I0_),
      Y0(Y0_.n_elem, arma::fill::zeros),
      Qmin(Qmin_),
      Qmax(Qmax_),
      nc(nc_) {
    const arma::uword nbus = nc.bus_data.nbus;
    // The lengths are checked before any of the vectors is indexed by bus, and V0 is finally
    // compared with the bus count itself.
    matrix_checks::same_length("addition", nc.bus_data.Vbus, V0);
    matrix_checks::same_length("addition", V0, S0);
    matrix_checks::same_length("addition", V0, I0);
    // Of Y0_ only the length goes into the member Y0, which stays zero. The admittances themselves
    // enter yshunt_bus further down and so reach Ybus; keeping them in Y0 as well would count
    // these loads twice in the mismatch.
    matrix_checks::same_length("addition", V0, Y0_);
    matrix_checks::same_length("addition", V0, Qmin);
    matrix_checks::same_length("addition", V0, Qmax);
    if (V0.n_elem != nbus) matrix_checks::throw_incompatible("addition", nbus, 1, V0.n_elem, 1);

    shunt_control = ShuntStepControlState(nc);
    generator_q_control = QvDroopControlState(S0, nc);
    // Working copies of the circuit's control flags. The set builders mark further buses in them,
    // and rebuild_control_sets starts again from the originals in nc.
    bus_types = nc.bus_data.bus_types;
    is_vm_controlled = nc.bus_data.is_vm_controlled;
    is_va_controlled = nc.bus_data.is_va_controlled;
    is_p_controlled = nc.bus_data.is_p_controlled;
    is_q_controlled = nc.bus_data.is_q_controlled;
    tap_module_control_mode = nc.active_branch_data.tap_module_control_mode;
    tap_phase_control_mode = nc.active_branch_data.tap_phase_control_mode;
    tap_module = nc.active_branch_data.tap_module;
    tap_angle = nc.active_branch_data.tap_angle;
    const arma::uword nvsc = nc.vsc_data.nelm;
    const arma::uword nhvdc = nc.hvdc_data.nelm;
    // Powers that apply_initial_values does not write start the iteration at zero.
    Pfp_vsc.zeros(nvsc);
    Pfn_vsc.zeros(nvsc);
    Pt_vsc.zeros(nvsc);
    Qt_vsc.zeros(nvsc);
    Pf_hvdc.zeros(nhvdc);
    Qf_hvdc.zeros(nhvdc);
    Pt_hvdc.zeros(nhvdc);
    Qt_hvdc.zeros(nhvdc);
    hvdc_angle_droop.zeros(nhvdc);
    // Sized before the remote controls are linked, because the buses freed there are marked in it
    // at once.
    q_limited.assign(nbus, false);

    indices = SimulationIndices(arma::vec(arma::real(S0)), nc.bus_data.bus_types);
    if (options.distributed_slack) slack_control = DistributedSlack(nc, indices.vd, slack_participation(nc));
    // link_remote_controls can also lengthen indices.pv. The count taken before the call is how
    // that is noticed below.
    const arma::uword n_pv = indices.pv.n_elem;
    // A regulated bus without a regulator has a free module, as a bus freed by the reactive limits.
    for (const arma::uword b : indices.link_remote_controls(nc)) {
        q_limited[b] = true;
        q_limited_buses = arma::join_cols(q_limited_buses, arma::uvec{b});
    }
    // One held by its own devices only is PV.
    if (indices.pv.n_elem != n_pv) {
        std::vector<arma::uword> held_pv;
        // The bus type in nc tells the newly held buses from the ordinary PV ones: the former are
        // still PQV there.
        for (const arma::uword b : indices.pv)
            if (nc.bus_data.bus_types.at(b) == BusMode::PQV) held_pv.push_back(b);
        held_pv_buses = to_uvec(held_pv);
    }

    // The order counts. The tap, converter and link builders set control flags, and build_bus_sets
    // reads those flags to choose rows and columns, so it comes after them. apply_initial_values
    // comes last because it indexes by the finished sets.
    build_tap_control_sets();
    build_vsc_control_sets();
    build_hvdc_sets();
    build_bus_sets();
    apply_initial_values();

    const PassiveBranchData& pb = nc.passive_branch_data;
    const ConnectivityMatrices conn = compute_connectivity(pb.C_branch_bus_f, pb.C_branch_bus_t, pb.active);
    Cf = conn.Cf;
    Ct = conn.Ct;
    ys.set_size(pb.R.n_elem);
    // The tiny term added to X keeps a branch with zero resistance and zero reactance from
    // dividing by zero.
    for (arma::uword k = 0; k < pb.R.n_elem; ++k) ys[k] = 1.0 / cx(pb.R[k], pb.X(k) + 1e-20);
    // The admittance loads draw as shunts do: their injection Y0_ is the negated admittance.
    yshunt_bus = nc.get_yshunt_bus_pu() - Y0_;
    // Built with the starting taps. Later evaluations alter only the entries of tap-controlled
    // branches, and the shunt control works on this same object.
    admittances = compute_admittances(nbus, pb.R, pb.X, pb.G, pb.B, tap_module, tap_angle, pb.virtual_tap_f,
                                      pb.virtual_tap_t, pb.F, pb.T, yshunt_bus);
}

void PfAcDcWithNegativePoles::apply_initial_values() {
    // Converter set points are divided by Sbase to get per-unit powers: a value of 50 at Sbase 100
    // starts as 0.5.
    const double Sbase = nc.Sbase;
    m = tap_module.elem(i_u_m);
    tau = tap_angle.elem(i_u_tau);
    // Droop converters are in i_vsc_pdc too and get their plain control value first. The droop
    // block after this overwrites it with the law evaluated at the starting voltage, so the two
    // steps cannot change places.
    for (arma::uword j = 0; j < i_vsc_pdc.n_elem; ++j) Pfp_vsc(i_vsc_pdc[j]) = vsc_pdc_set[j] / Sbase;
    if (!i_vsc_droop.is_empty()) {
        arma::cx_vec V0;
        polar_into(V0, Vm, Va);
        const arma::vec p = compute_vsc_droop_setpoints(V0);
        for (arma::uword j = 0; j < i_vsc_droop.n_elem; ++j) Pfp_vsc(i_vsc_droop[j]) = p[j];
    }
    // Set to the start value collected with the set, which is zero for each negative pole; the
    // solution moves it from there.
    for (arma::uword j = 0; j < i_vsc_pfn.n_elem; ++j) Pfn_vsc(i_vsc_pfn[j]) = vsc_pfn_init[j] / Sbase;
    for (arma::uword j = 0; j < i_vsc_pac.n_elem; ++j) Pt_vsc(i_vsc_pac[j]) = vsc_pac_set[j] / Sbase;
    for (arma::uword j = 0; j < i_vsc_q.n_elem; ++j) Qt_vsc(i_vsc_q[j]) = vsc_q_set[j] / Sbase;
}

arma::vec PfAcDcWithNegativePoles::compute_vsc_droop_setpoints(const arma::cx_vec& V) const {
    const VscData& d = nc.vsc_data;
    arma::vec out(i_vsc_droop.n_elem);
    // Results run parallel to i_vsc_droop, not to converter numbers. The voltage that drives the
    // law is the magnitude at the converter's F bus.
    for (arma::uword i = 0; i < i_vsc_droop.n_elem; ++i) {
        const arma::uword n = i_vsc_droop[i];
        const DroopLaw law = DroopLaw::of(d, n, vsc_droop_control(i) == 1 ? 1 : 2, nc.Sbase);
        out[i] = law.value(std::abs(V(bus_at(d.F(n), V.n_elem))));
    }
    return out;
}

double PfAcDcWithNegativePoles::vsc_dc_droop_slope(arma::uword j, double v) const {
    // j is a position in i_vsc_droop, not a converter number; the list gives the converter and
    // vsc_droop_control the slot that carries the droop.
    const DroopLaw law = DroopLaw::of(nc.vsc_data, i_vsc_droop(j), vsc_droop_control(j) == 1 ? 1 : 2, nc.Sbase);
    return law.slope(v);
}

// The reactive set point that the evaluation writes for converter n of
// i_vsc_q at AC voltage vm, or NaN when it keeps its fixed set point.
double PfAcDcWithNegativePoles::vsc_q_setpoint(arma::uword n, double vm) const {
    const VscData& d = nc.vsc_data;
    const ConverterControlType c1 = d.control1.at(n);
    const ConverterControlType c2 = d.control2.at(n);
    // NaN is the signal for "leave Qt alone", which compute_f tests before writing. Zero could not
    // serve, since it is a valid set point.
    double q = std::numeric_limits<double>::quiet_NaN();
    // ysvs is the reactive power at 1 per unit voltage and grows with the square: ysvs 50 at vm
    // 1.1 and Sbase 100 gives 50 · 1.21 / 100 = 0.605. A droop control, tested afterwards,
    // replaces this value.
    if (d.ysvs(n) != 0.0 && (c1 == ConverterControlType::Q_ac || c2 == ConverterControlType::Q_ac))
        q = d.ysvs(n) * vm * vm / nc.Sbase;
    if (c1 == ConverterControlType::Q_droop) {
        q = DroopLaw::of(d, n, 1, nc.Sbase).value(vm);
    } else if (c2 == ConverterControlType::Q_droop) {
        q = DroopLaw::of(d, n, 2, nc.Sbase).value(vm);
    }
    return q;
}

// d(vsc_q_setpoint)/d(vm); 0 for a fixed set point.
double PfAcDcWithNegativePoles::vsc_q_setpoint_slope(arma::uword n, double vm) const {
    const VscData& d = nc.vsc_data;
    const ConverterControlType c1 = d.control1.at(n);
    const ConverterControlType c2 = d.control2.at(n);
    // The droops return first, which mirrors vsc_q_setpoint, where they override the ysvs term.
    // The two methods must keep the same precedence, or the derivative would belong to a different
    // law than the value.
    if (c1 == ConverterControlType::Q_droop) return DroopLaw::of(d, n, 1, nc.Sbase).slope(vm);
    if (c2 == ConverterControlType::Q_droop) return DroopLaw::of(d, n, 2, nc.Sbase).slope(vm);
    // For ysvs 50, vm 1.1 and Sbase 100 the slope is 2 · 50 · 1.1 / 100 = 1.1.
    if (d.ysvs(n) != 0.0 && (c1 == ConverterControlType::Q_ac || c2 == ConverterControlType::Q_ac))
        return 2.0 * d.ysvs(n) * vm / nc.Sbase;
    return 0.0;
}

// ---------------------------------------------------------------- control sets

void PfAcDcWithNegativePoles::build_tap_control_sets() {
    const ActiveBranchData& ab = nc.active_branch_data;
    const PassiveBranchData& pb = nc.passive_branch_data;
    const arma::uword nbr = pb.nelm;
    const arma::uword nbus = nc.bus_data.nbus;
    // The controlled bus of a tap is given by its original number, while the sets use positions
    // within this circuit; the map translates.
    std::unordered_map<arma::uword, arma::uword> island_bus;
    island_bus.reserve(nbus);
    // Counting down means the lowest position is written last and so survives when an original
    // number occurs more than once. The test with k-- also ends correctly for an unsigned index.
    for (arma::uword k = nbus; k-- > 0;) island_bus[nc.bus_data.original_idx(k)] = k;  // first position wins

    std::vector<arma::uword> u_m, u_tau, k_pf, k_pt, k_qf, k_qt;
    std::vector<double> pf_set, pt_set, qf_set, qt_set;
    for (arma::uword i = 0; i < nbr; ++i) {
        const TapModuleControl mode = tap_module_control_mode.at(i);
        const TapPhaseControl phase = tap_phase_control_mode.at(i);
        if (mode == TapModuleControl::fixed && phase == TapPhaseControl::fixed) continue;
        const arma::sword f = pb.F(i);
        const arma::sword t = pb.T(i);
        // A branch without two distinct, valid ends has no usable flow or bus to control. It gets
        // no unknown and its tap stays at the stored value.
        if (f < 0 || t < 0 || f == t || static_cast<arma::uword>(f) >= nbus || static_cast<arma::uword>(t) >= nbus) {
            write_stderr(std::string(acdc_messages::kTapBranchNotConnected) + std::to_string(i) + "\n");
            continue;
        }
        switch (mode) {
            case TapModuleControl::Vm: {
                const arma::sword w = ab.tap_controlled_buses(i);
                // A negative index means that no bus is controlled, and the tap module stays fixed
                // at its present value.
                if (w < 0) break;
                const auto it = island_bus.find(static_cast<arma::uword>(w));
                if (it == island_bus.end()) {
                    write_stderr(acdc_messages::kTapBusOutsideIsland);
                    break;
                }
                // A bus whose module is already held cannot be held again: the tap would add an
                // unknown without any module being taken away in exchange.
                if (is_vm_controlled.at(it->second)) break;
                // Holding the bus removes its module from the unknowns and the tap module takes
                // its place, so this mode needs no row of its own. The flow modes below bring one
                // unknown and one row each.
                is_vm_controlled[it->second] = true;
                u_m.push_back(i);
                break;
            }
            case TapModuleControl::Qf:
                u_m.push_back(i);
                k_qf.push_back(i);
                // Flow set points are used as they stand, with no division by Sbase, and are
                // compared with the branch powers, so they have to be per unit.
                qf_set.push_back(ab.Qset(i));
                break;
            case TapModuleControl::Qt:
                u_m.push_back(i);
                k_qt.push_back(i);
                qt_set.push_back(ab.Qset(i));
                break;
            case TapModuleControl::fixed:
                break;
            default:
                write_stderr(acdc_messages::kUnhandledTapModuleControl);
                break;
        }
        // Independent of the module switch: a branch can have both its module and its phase among
        // the unknowns.
        switch (phase) {
            case TapPhaseControl::Pf:
                u_tau.push_back(i);
                k_pf.push_back(i);
                pf_set.push_back(ab.Pset(i));
                break;
            case TapPhaseControl::Pt:
                u_tau.push_back(i);
                k_pt.push_back(i);
                pt_set.push_back(ab.Pset(i));
                break;
            case TapPhaseControl::fixed:
                break;
            default:
                write_stderr(acdc_messages::kUnhandledTapPhaseControl);
                break;
        }
    }
    i_u_m = to_uvec(u_m);
    i_u_tau = to_uvec(u_tau);
    // Modules first, then phases. A branch with both unknown appears twice, each time with the
    // same pair of tap values.
    i_u_tap = arma::join_cols(i_u_m, i_u_tau);
    i_k_pf = to_uvec(k_pf);
    i_k_pt = to_uvec(k_pt);
    i_k_qf = to_uvec(k_qf);
    i_k_qt = to_uvec(k_qt);
    Pf_set = arma::vec(pf_set);
    Pt_set = arma::vec(pt_set);
    Qf_set = arma::vec(qf_set);
    Qt_set = arma::vec(qt_set);
}

void PfAcDcWithNegativePoles::build_vsc_control_sets() {
    using C = ConverterControlType;
    const VscData& d = nc.vsc_data;
    const arma::uword nbus = nc.bus_data.nbus;
    std::vector<arma::uword> c_pfp, c_pfn, c_pt, c_qt, pdc, pfn, pac, q, imax, neg, droop, droop_slot, loss;
    std::vector<double> pdc_set, pfn_init, pac_set, q_set, imax_set;

    // Pfp, Pt and Qt of a converter are unknowns unless a control fixes them. For example, P_dc
    // with Q_ac leaves only Pt, which the loss row settles; a voltage control fixes no power but
    // takes an unknown from its bus instead.
    for (arma::uword n = 0; n < d.nelm; ++n) {
        if (d.active(n) == 0) continue;
        const C c1 = d.control1.at(n);
        const C c2 = d.control2.at(n);
        if (!is_accepted(c1) || !is_accepted(c2)) {
            write_stderr(std::string(acdc_messages::kUnsupportedVscPair) + std::to_string(n) + ": " +
                         control_text(c1) + ", " + control_text(c2) + "\n");
            continue;
        }
        // Two equal controls would fix the same quantity twice and leave the converter one
        // condition short.
        if (c1 == c2) {
            write_stderr(std::string(acdc_messages::kSameVscControls) + std::to_string(n) + "\n");
            continue;
        }
        const arma::sword F = d.F(n);
        const arma::sword T = d.T(n);
        // A negative F_dcn means that there is no separate negative-pole terminal, which is valid.
        // F and T are both required.
        const arma::sword N = d.F_dcn(n);
        if (F < 0 || T < 0 || static_cast<arma::uword>(F) >= nbus || static_cast<arma::uword>(T) >= nbus ||
            (N >= 0 && static_cast<arma::uword>(N) >= nbus)) {
            write_stderr(std::string(acdc_messages::kVscNotConnected) + std::to_string(n) + "\n");
            continue;
        }
        // Filled for each accepted converter, so i_vsc_loss also serves compute_f as the list of
        // converters that exchange power with the buses.
        loss.push_back(n);
        // Each of these gets a pole-balance row: Pfp/V(F) + Pfn/V(N) = 0, multiplied by both
        // voltages so that nothing is divided. With poles at +1.0 and -1.0, Pfp = 0.5 requires Pfn
        // = 0.5. The row uses the real part of the voltage, which carries the pole's sign.
        if (N >= 0) neg.push_back(n);

        for (const auto& [c, bus] : {std::pair<C, arma::sword>(c1, d.control1_bus_idx(n)),
                                     std::pair<C, arma::sword>(c2, d.control2_bus_idx(n))}) {
            // Without a controlled bus there is nothing to mark.
            if (bus < 0) continue;
            const arma::uword b = bus_at(bus, nbus);
            if (c == C::Vm_dc || c == C::Vm_ac) is_vm_controlled.at(b) = true;
            if (c == C::Va_ac) is_va_controlled.at(b) = true;
        }

        // The unknowns and set points belong to the converter itself.
        if (c1 == C::Fault1 && c2 == C::Fault2) {
            // In the fault pair, recognised only in this order, neither control gives a set point,
            // so the three powers are all unknown and the sorting of set points below is skipped.
            c_pfp.push_back(n);
            c_pt.push_back(n);
            c_qt.push_back(n);
            continue;
        }
        const auto either = [&](std::initializer_list<C> set) {
            for (C c : set)
                if (c1 == c || c2 == c) return true;
            return false;
        };
        // A droop converter is left out here and appended after the loop, so that it enters the
        // unknowns once.
        if (!either({C::P_dc, C::P_dc_droop})) c_pfp.push_back(n);
        if (N >= 0) {
            // The extra unknown of the negative pole is matched by the converter's pole-balance
            // row.
            c_pfn.push_back(n);
            pfn.push_back(n);
            pfn_init.push_back(0.0);
        }
        if (!either({C::P_ac})) c_pt.push_back(n);
        if (!either({C::Q_ac, C::Q_droop})) c_qt.push_back(n);

        // The slots are tested in order and at most one is recorded, so a converter with both P_dc
        // and P_dc_droop enters the list once, with the value of control 1. The lists for P_ac,
        // reactive power and Imax below work the same way.
        if (c1 == C::P_dc || c1 == C::P_dc_droop) {
            pdc.push_back(n);
            pdc_set.push_back(d.control1_val(n));
            if (c1 == C::P_dc_droop) {
                droop.push_back(n);
                droop_slot.push_back(1);
            }
        } else if (c2 == C::P_dc || c2 == C::P_dc_droop) {
            pdc.push_back(n);
            pdc_set.push_back(d.control2_val(n));
            if (c2 == C::P_dc_droop) {
                droop.push_back(n);
                droop_slot.push_back(2);
            }
        }
        if (c1 == C::P_ac) {
            pac.push_back(n);
            pac_set.push_back(d.control1_val(n));
        } else if (c2 == C::P_ac) {
            pac.push_back(n);
            pac_set.push_back(d.control2_val(n));
        }
        if (c1 == C::Q_ac || c1 == C::Q_droop) {
            q.push_back(n);
            q_set.push_back(d.control1_val(n));
        } else if (c2 == C::Q_ac || c2 == C::Q_droop) {
            q.push_back(n);
            q_set.push_back(d.control2_val(n));
        }
        // A current limit fixes neither P nor Q but adds a row. Imax with P_ac leaves Pfp and Qt
        // unknown against the loss row and the current row.
        if (c1 == C::Imax) {
            imax.push_back(n);
            imax_set.push_back(d.control1_val(n));
        } else if (c2 == C::Imax) {
            imax.push_back(n);
            imax_set.push_back(d.control2_val(n));
        }
    }

    // After the join the droop converters stand at the end rather than in ascending order: with
    // converters 0 to 3 and a droop on 1, the block reads {0, 2, 3, 1}.
    i_u_pfp_vsc = sorted_unique(c_pfp);
    // A droop converter's DC power is an unknown again, held by its droop row.
    if (!droop.empty()) i_u_pfp_vsc = arma::join_cols(i_u_pfp_vsc, to_uvec(droop));
    i_u_pfn_vsc = sorted_unique(c_pfn);
    i_u_pt_vsc = sorted_unique(c_pt);
    i_u_qt_vsc = sorted_unique(c_qt);
    // Each of these index lists runs parallel to its vector of set points below. They are filled
    // in the same order and must not be sorted separately.
    i_vsc_pdc = to_uvec(pdc);
    i_vsc_pfn = to_uvec(pfn);
    i_vsc_pac = to_uvec(pac);
    i_vsc_q = to_uvec(q);
    i_vsc_imax = to_uvec(imax);
    i_vsc_neg = to_uvec(neg);
    i_vsc_droop = to_uvec(droop);
    vsc_droop_control = to_uvec(droop_slot);
    vsc_pdc_set = arma::vec(pdc_set);
    vsc_pfn_init = arma::vec(pfn_init);
    vsc_pac_set = arma::vec(pac_set);
    vsc_q_set = arma::vec(q_set);
    vsc_imax_set = arma::vec(imax_set);
    i_vsc_loss = to_uvec(loss);
}

void PfAcDcWithNegativePoles::build_hvdc_sets() {
    const HvdcData& h = nc.hvdc_data;
    const arma::uword nbus = nc.bus_data.nbus;
    std::vector<arma::uword> used, free_links;
    // Cleared at each call because rebuild_control_sets runs this builder again.
    hvdc_angle_droop.zeros(h.nelm);
    for (arma::uword k = 0; k < h.nelm; ++k) {
        const arma::sword f = h.F(k);
        const arma::sword t = h.T(k);
        // An out-of-service link, or one without two distinct ends, carries
        // nothing and has no unknowns.
        if (h.active(k) == 0 || f < 0 || t < 0 || f == t || static_cast<arma::uword>(f) >= nbus ||
            static_cast<arma::uword>(t) >= nbus)
            continue;
        used.push_back(k);
        // A link brings four unknowns but only two rows of its own, for losses and injection. The
        // reactive rows of its two end buses supply the rest, so both ends must have one even
        // where the bus voltage is held.
        is_q_controlled.at(static_cast<arma::uword>(f)) = true;
        is_q_controlled.at(static_cast<arma::uword>(t)) = true;
        if (h.control_mode.at(k) == HvdcControlType::type_0_free) {
            free_links.push_back(k);
            // Links in other modes keep zero, which compute_f reads as a fixed power set point.
            hvdc_angle_droop[k] = h.angle_droop(k);
        }
    }
    i_hvdc = to_uvec(used);
    i_hvdc_free = to_uvec(free_links);
}

void PfAcDcWithNegativePoles::build_bus_sets() {
    std::vector<arma::uword> u_vm, u_va, k_p, k_q;
    const arma::uword nbus = nc.bus_data.nbus;
    // The free P buses sharing a regulated bus (and the bus itself when its
    // own devices hold it too): their reactive rows last.
    update_reactive_sharing(sharing, lambda, indices, nc);
    // Regulated buses without their plain reactive row: those solved as PV
    // until they reach a limit, and those sharing with their regulators.
    std::vector<char> no_q_row;
    if (!held_pv_buses.is_empty() || !indices.held_locally.is_empty()) {
        // Stays empty when no bus needs the exception, and the loop below then skips the lookup.
        no_q_row.assign(nbus, 0);
        // Once its devices reach a limit the bus needs its reactive row back, so it is no longer
        // exempt.
        for (arma::uword b : held_pv_buses)
            if (!q_limited.at(b)) no_q_row.at(b) = 1;
        for (arma::uword b : indices.held_locally) no_q_row.at(b) = 1;
    }
    for (arma::uword i = 0; i < nbus; ++i) {
        // A held quantity gives no column, and each controlled power gives a row. A PV bus, for
        // example, contributes its angle and its P row but neither module nor reactive row.
        if (!is_vm_controlled.at(i)) u_vm.push_back(i);
        if (!is_va_controlled.at(i)) u_va.push_back(i);
        if (is_p_controlled.at(i)) k_p.push_back(i);
        if (is_q_controlled.at(i) && (no_q_row.empty() || !no_q_row[i])) k_q.push_back(i);
    }
    // Buses held at a reactive limit keep their reactive balance and free
    // magnitude through every rebuild.
    for (arma::uword b : q_limited_buses) {
        // A former PV bus has its voltage flag set and its reactive flag clear, so it gains a row
        // and a column here. The two tests prevent a second entry for a bus that the loop above
        // already listed.
        if (!is_q_controlled.at(b)) k_q.push_back(b);
        if (is_vm_controlled.at(b)) u_vm.push_back(b);
    }
    face_bus_rows_to_columns(u_va, u_vm, k_p, k_q, indices, nbus);
    // Appended after the reordering so that they are certain to be last: compute_f finds the
    // sharing rows by counting back from the end of the reactive rows.
    for (arma::uword b : sharing.buses) k_q.push_back(b);
    i_u_vm = to_uvec(u_vm);
    i_u_va = to_uvec(u_va);
    i_k_p = to_uvec(k_p);
    i_k_q = to_uvec(k_q);
}

// ---------------------------------------------------------------- state

uint64_t PfAcDcWithNegativePoles::size() {
    // Counts the same blocks that for_each_unknown visits. A block added to one must be added to
    // the other, or the length check on x and the positions in it no longer agree.
    return i_u_va.n_elem + i_u_vm.n_elem + i_u_pfp_vsc.n_elem + i_u_pfn_vsc.n_elem + i_u_pt_vsc.n_elem +
           i_u_qt_vsc.n_elem + 4 * i_hvdc.n_elem + m.n_elem + tau.n_elem + lambda.n_elem;
}

uint64_t PfAcDcWithNegativePoles::n_equations() const {
    // Counts the rows that compute_f writes and sets the size of its result, so a new kind of row
    // has to be added in both places.
    return i_k_p.n_elem + i_k_q.n_elem + i_vsc_loss.n_elem + i_vsc_neg.n_elem + i_vsc_imax.n_elem +
           i_vsc_droop.n_elem + 2 * i_hvdc.n_elem + i_k_pf.n_elem + i_k_pt.n_elem + i_k_qf.n_elem + i_k_qt.n_elem;
}

namespace {

// Scatter and gather of the unknown blocks, shared by set_x, get_x and the
// evaluation's working copies.
struct Blocks {
    // The members are references, so the function passed in writes straight into the caller's
    // vectors, be they the committed state or the trial copies.
    arma::vec &Va, &Vm, &Pfp, &Pfn, &Pt, &Qt, &Pf_h, &Pt_h, &Qf_h, &Qt_h, &m, &tau, &lambda;
};

template <typename Fn>
void for_each_unknown(const PfAcDcWithNegativePoles& f, Blocks b, Fn fn) {
    // The order of these loops defines what each position of x means. With two free angles and one
    // free module, x[0] and x[1] are the angles and x[2] the module.
    for (arma::uword i : f.i_u_va) fn(b.Va(i));
    for (arma::uword i : f.i_u_vm) fn(b.Vm(i));
    for (arma::uword i : f.i_u_pfp_vsc) fn(b.Pfp(i));
    for (arma::uword i : f.i_u_pfn_vsc) fn(b.Pfn(i));
    for (arma::uword i : f.i_u_pt_vsc) fn(b.Pt(i));
    for (arma::uword i : f.i_u_qt_vsc) fn(b.Qt(i));
    // Link unknowns are grouped by quantity, not by link: Pf for each link in use, then Pt, Qf and
    // Qt.
    for (arma::uword k : f.i_hvdc) fn(b.Pf_h(k));
    for (arma::uword k : f.i_hvdc) fn(b.Pt_h(k));
    for (arma::uword k : f.i_hvdc) fn(b.Qf_h(k));
    for (arma::uword k : f.i_hvdc) fn(b.Qt_h(k));
    // m, tau and lambda hold nothing but unknowns and are walked in full; entry l of m belongs to
    // branch i_u_m[l]. The vectors above hold each bus or device and are reached through index
    // lists.
    for (arma::uword l = 0; l < b.m.n_elem; ++l) fn(b.m(l));
    for (arma::uword l = 0; l < b.tau.n_elem; ++l) fn(b.tau(l));
    for (arma::uword g = 0; g < b.lambda.n_elem; ++g) fn(b.lambda(g));
}

}  // namespace

void PfAcDcWithNegativePoles::set_x(const arma::vec& x) {
    // A longer x is accepted and its tail ignored. Only the unknowns are written: V, Scalc and the
    // admittances still belong to the previous point until an evaluation commits.
    if (x.n_elem < size()) throw_index_error();
    arma::uword a = 0;
    for_each_unknown(*this,
                     {Va, Vm, Pfp_vsc, Pfn_vsc, Pt_vsc, Qt_vsc, Pf_hvdc, Pt_hvdc, Qf_hvdc, Qt_hvdc, m, tau, lambda},
                     [&](double& v) { v = x[a++]; });
}

arma::vec PfAcDcWithNegativePoles::get_x() {
    // The layout follows the current sets, so a vector taken before a rebuild does not fit
    // afterwards.
    arma::vec x(size());
    arma::uword a = 0;
    for_each_unknown(*this,
                     {Va, Vm, Pfp_vsc, Pfn_vsc, Pt_vsc, Qt_vsc, Pf_hvdc, Pt_hvdc, Qf_hvdc, Qt_hvdc, m, tau, lambda},
                     [&](double& v) { x[a++] = v; });
    return x;
}

arma::vec PfAcDcWithNegativePoles::get_fx() {
    // Evaluating the state at its own x with commit brings V, Scalc and the admittances into line
    // with it, which is needed after the sets or set points have changed.
    fx = compute_f(get_x(), true);
    return fx;
}

PfCheckResult PfAcDcWithNegativePoles::check_error(const arma::vec& x) {
    // A trial: nothing is committed, so the point can be rejected without restoring anything. The
    // scratch in work_ is overwritten.
    return {x, infinity_norm(compute_f(x, false))};
}

// ---------------------------------------------------------------- mismatch

arma::vec PfAcDcWithNegativePoles::compute_f(const arma::vec& x, bool commit) {
    // The buffers are kept between calls to save allocations. Evaluations on one object therefore
    // share them and must not overlap.
    Work& w = work_;
    const double Sbase = nc.Sbase;
    const VscData& vd = nc.vsc_data;
    const HvdcData& hd = nc.hvdc_data;
    const PassiveBranchData& pb = nc.passive_branch_data;
    const arma::uword nbus = nc.bus_data.nbus;

    // 1. Working copies with x scattered into them.
    w.Va = Va;
    // The copies matter for entries that are not unknowns as well: the module of a held bus or a
    // fixed converter power is read from them further down.
    w.Vm = Vm;
    w.Pfp = Pfp_vsc;
    w.Pfn = Pfn_vsc;
    w.Pt = Pt_vsc;
    w.Qt = Qt_vsc;
    w.Pf_h = Pf_hvdc;
    w.Pt_h = Pt_hvdc;
    w.Qf_h = Qf_hvdc;
    w.Qt_h = Qt_hvdc;
    w.m = m;
    w.tau = tau;
    w.lambda = lambda;
    if (x.n_elem < size()) throw_index_error();
    arma::uword a = 0;
    for_each_unknown(*this,
                     {w.Va, w.Vm, w.Pfp, w.Pfn, w.Pt, w.Qt, w.Pf_h, w.Pt_h, w.Qf_h, w.Qt_h, w.m, w.tau, w.lambda},
                     [&](double& v) { v = x[a++]; });

    // 2. Admittances of the tap-controlled branches at the trial taps (the
    // committed matrices are used as they are when no tap is an unknown).
    const AdmittanceMatrices* adm = &admittances;
    // Starts from the stored taps of each branch and puts the trial values over the unknown ones.
    // The copied matrices are then changed only for the branches in i_u_tap, and the committed
    // ones stay valid if the trial is dropped.
    if (!i_u_tap.is_empty()) {
        w.tap_module = tap_module;
        w.tap_angle = tap_angle;
        w.tap_module.elem(i_u_m) = w.m;
        w.tap_angle.elem(i_u_tau) = w.tau;
        w.admittances = admittances;
        update_tap_admittances(w.admittances, i_u_tap, w.tap_module.elem(i_u_tap), w.tap_angle.elem(i_u_tap));
        adm = &w.admittances;
    }

    // 3. Bus powers.
    polar_into(w.V, w.Vm, w.Va);
    // Depends on the trial magnitudes, so it cannot be kept from one evaluation to the next.
    const arma::cx_vec Sspec = compute_specified_power(S0, I0, Y0, w.Vm);
    w.Scalc = compute_power(adm->Ybus, w.V);

    // 4. Reactive set points that follow the AC voltage.
    for (arma::uword n : i_vsc_q) {
        // The value goes into the working Qt, which is not an unknown for these converters. A
        // commit carries it into Qt_vsc.
        const double q = vsc_q_setpoint(n, std::abs(w.V(bus_at(vd.T(n), nbus))));
        if (!std::isnan(q)) w.Qt(n) = q;
    }

    // Links and converters add the power they draw to their buses.
    for (arma::uword k : i_hvdc) {
        // Power drawn from a bus is positive at both ends. A link that takes 0.5 at F and loses
        // 0.01 has Pt = -0.49, meaning it delivers 0.49 at T.
        w.Scalc(bus_at(hd.F(k), nbus)) += cx(w.Pf_h(k), w.Qf_h(k));
        w.Scalc(bus_at(hd.T(k), nbus)) += cx(w.Pt_h(k), w.Qt_h(k));
    }
    for (arma::uword n : i_vsc_loss) {
        w.Scalc(bus_at(vd.F(n), nbus)) += cx(w.Pfp(n), 0.0);
        if (vd.F_dcn(n) >= 0) w.Scalc(bus_at(vd.F_dcn(n), nbus)) += cx(w.Pfn(n), 0.0);
        w.Scalc(bus_at(vd.T(n), nbus)) += cx(w.Pt(n), w.Qt(n));
    }

    // Rows are written in sequence through r, so the order of the loops below is the row order of
    // the system, and it has to agree with whatever reads f by position.
    arma::vec f(n_equations());
    arma::uword r = 0;
    // dP, dQ.
    for (arma::uword i : i_k_p) f(r++) = w.Scalc(i).real() - Sspec(i).real();
    for (arma::uword i : i_k_q) f(r++) = w.Scalc(i).imag() - Sspec(i).imag();
    // The sharing rows are the last of the reactive block, hence the start at r less their number.
    // This must run before further rows move r.
    if (!sharing.empty()) sharing.add_to_mismatch(f, r - sharing.buses.n_elem, w.lambda);
    // Converter losses: alpha1 + alpha2·I + alpha3·I² = Pt + Pfp + Pfn.
    for (arma::uword n : i_vsc_loss) {
        // The current is taken on the AC side. With Pt 0.3, Qt 0.4 and Vm 1.0 it is 0.5; alphas of
        // 0.001, 0.01 and 0.02 give a loss of 0.001 + 0.005 + 0.005 = 0.011, and without a
        // negative pole the row is zero at Pfp = -0.289.
        const double I = std::sqrt(w.Pt(n) * w.Pt(n) + w.Qt(n) * w.Qt(n)) / w.Vm(bus_at(vd.T(n), nbus));
        const double loss = vd.alpha1(n) + vd.alpha2(n) * I + vd.alpha3(n) * I * I;
        f(r++) = loss - w.Pt(n) - w.Pfp(n) - w.Pfn(n);
    }
    // Pole balance: the two pole currents add up to zero.
    for (arma::uword n : i_vsc_neg)
        f(r++) = w.Pfp(n) * w.V(bus_at(vd.F_dcn(n), nbus)).real() + w.Pfn(n) * w.V(bus_at(vd.F(n), nbus)).real();
    // Current limits.
    for (arma::uword j = 0; j < i_vsc_imax.n_elem; ++j) {
        const arma::uword n = i_vsc_imax[j];
        const double vm = w.Vm(bus_at(vd.T(n), nbus));
        const double I2 = (w.Pt(n) * w.Pt(n) + w.Qt(n) * w.Qt(n)) / (vm * vm);
        // Comparing squares avoids a square root. The limit is per unit and is not divided by
        // Sbase, which matches the value that update writes when it switches a converter to Imax.
        f(r++) = I2 - vsc_imax_set[j] * vsc_imax_set[j];
    }
    // DC-voltage droops.
    if (!i_vsc_droop.is_empty()) {
        // Evaluated at the trial voltages, so Pfp follows the DC voltage within the iteration
        // itself and not one step behind.
        const arma::vec target = compute_vsc_droop_setpoints(w.V);
        for (arma::uword j = 0; j < i_vsc_droop.n_elem; ++j) f(r++) = w.Pfp(i_vsc_droop[j]) - target[j];
    }
    // HVDC losses and injections.
    for (arma::uword k : i_hvdc) {
        const double i_f = w.Pf_h(k) / w.Vm(bus_at(hd.F(k), nbus));
        // Resistance times the squared current at F is the loss, which must equal what the two
        // ends draw together.
        f(r++) = i_f * i_f * hvdc_r_pu(hd.r(k), hd.Vnf(k), Sbase) - w.Pf_h(k) - w.Pt_h(k);
    }
    for (arma::uword k : i_hvdc) {
        double Pinj = hd.Pset(k) / Sbase;
        if (hvdc_angle_droop[k] != 0.0) {
            // With an angle difference of 0.01 rad, or 0.573 degrees, a droop of 10 and Sbase 100,
            // the injection rises by 5.73 / 100 = 0.0573 per unit.
            const double dva = w.Va(bus_at(hd.F(k), nbus)) - w.Va(bus_at(hd.T(k), nbus));
            Pinj += dva * kDegreesPerRadian * hvdc_angle_droop[k] / Sbase;
        }
        f(r++) = w.Pf_h(k) - Pinj;
    }
    // Controlled branch flows, branch by branch.
    for (arma::uword j = 0; j < i_k_pf.n_elem; ++j)
        f(r++) = branch_power_from(i_k_pf[j], w.Vm, w.V, adm->yff, adm->yft, pb.F, pb.T).real() - Pf_set[j];
    for (arma::uword j = 0; j < i_k_pt.n_elem; ++j)
        f(r++) = branch_power_to(i_k_pt[j], w.Vm, w.V, adm->ytf, adm->ytt, pb.F, pb.T).real() - Pt_set[j];
    for (arma::uword j = 0; j < i_k_qf.n_elem; ++j)
        f(r++) = branch_power_from(i_k_qf[j], w.Vm, w.V, adm->yff, adm->yft, pb.F, pb.T).imag() - Qf_set[j];
    for (arma::uword j = 0; j < i_k_qt.n_elem; ++j)
        f(r++) = branch_power_to(i_k_qt[j], w.Vm, w.V, adm->ytf, adm->ytt, pb.F, pb.T).imag() - Qt_set[j];

    if (commit) {
        // Swapping avoids copies but leaves the old state in w, and adm may point at
        // w.admittances, so neither may be read as the new point after this. tap_module and
        // tap_angle are not touched: until rebuild_control_sets writes them back, the present taps
        // are in m and tau.
        std::swap(Va, w.Va);
        std::swap(Vm, w.Vm);
        std::swap(Pfp_vsc, w.Pfp);
        std::swap(Pfn_vsc, w.Pfn);
        std::swap(Pt_vsc, w.Pt);
        std::swap(Qt_vsc, w.Qt);
        std::swap(Pf_hvdc, w.Pf_h);
        std::swap(Pt_hvdc, w.Pt_h);
        std::swap(Qf_hvdc, w.Qf_h);
        std::swap(Qt_hvdc, w.Qt_h);
        std::swap(m, w.m);
        std::swap(tau, w.tau);
        std::swap(lambda, w.lambda);
        std::swap(Scalc, w.Scalc);
        std::swap(V, w.V);
        if (!i_u_tap.is_empty()) std::swap(admittances, w.admittances);
    }
    return f;
}

// ---------------------------------------------------------------- update and controls

bool PfAcDcWithNegativePoles::apply_reactive_limits() {
    // A bus whose devices give a reactive power past a limit injects the
    // limit from now on: a reactive balance and a free module. A P bus leaves
    // the remote regulators; the bus it regulated is freed the same way once
    // no regulator of it is left, or is held as PV by its own devices while
    // they are free. The own devices of a regulated bus past their limit
    // inject it and leave its sharing. The devices give what the bus gives
    // less its current loads' injection (its admittance loads are in Ybus).
    std::vector<arma::uword> switched;
    auto limit_of = [&](arma::uword k) { return reactive_limit_passed(Scalc, Qmin, Qmax, I0, Y0, Vm, k); };
    auto past_limit = [&](arma::uword k) {
        // Not a pure test: when a limit is passed it also fixes the bus's specified reactive power
        // at that limit and records the bus as switched.
        const std::optional<double> limit = limit_of(k);
        if (!limit) return false;
        S0(k).imag(*limit);
        switched.push_back(k);
        return true;
    };
    for (arma::uword k : indices.pv)
        if (!q_limited.at(k)) past_limit(k);
    const bool linked = indices.remote_controls_linked();
    std::vector<arma::uword> p_left, regulated_left, released, local_left;
    bool local_changed = false;
    for (arma::uword j = 0; j < indices.p.n_elem; ++j) {
        const arma::uword k = indices.p[j];
        const arma::uword r = linked ? indices.p_regulated[j] : SimulationIndices::kNoRegulatedBus;
        // past_limit stands last because it changes S0. The earlier conditions must first rule out
        // buses that regulate nothing or are limited already.
        if (r != SimulationIndices::kNoRegulatedBus && !q_limited.at(k) && past_limit(k)) {
            released.push_back(r);
        } else {
            // The two lists grow together, so each remaining P bus keeps its regulated bus at the
            // same position.
            p_left.push_back(k);
            regulated_left.push_back(r);
        }
    }
    for (arma::uword r : indices.held_locally) {
        if (const std::optional<double> limit = limit_of(r)) {
            S0(r).imag(*limit);
            // Not entered in switched: the bus is still held by its remote regulators and only its
            // own devices stop sharing.
            local_changed = true;
        } else {
            local_left.push_back(r);
        }
    }
    if (switched.empty() && !local_changed) return false;
    const auto has = [](const std::vector<arma::uword>& v, arma::uword r) {
        return std::find(v.begin(), v.end(), r) != v.end();
    };
    std::vector<arma::uword> held_pv(held_pv_buses.begin(), held_pv_buses.end());
    for (arma::uword r : released) {
        // A bus may be released more than once in a pass. If 4 and 7 both regulate 9 and both
        // reach a limit, released is {9, 9}; the first entry puts 9 in a list and the second is
        // skipped. A bus with a regulator left is not freed.
        if (q_limited.at(r) || has(regulated_left, r) || has(switched, r) || has(held_pv, r)) continue;
        if (has(local_left, r))
            held_pv.push_back(r);
        else
            switched.push_back(r);
    }
    // Marked only now, since the loop above relies on q_limited showing the state before this
    // pass.
    for (arma::uword k : switched) q_limited[k] = true;
    q_limited_buses = arma::join_cols(q_limited_buses, to_uvec(switched));
    if (linked) {
        indices.p = to_uvec(p_left);
        indices.p_regulated = to_uvec(regulated_left);
        // A bus stays in the sharing only while a remote regulator is left; without one it has
        // just been moved to held_pv.
        std::vector<arma::uword> still;
        for (arma::uword r : local_left)
            if (has(regulated_left, r)) still.push_back(r);
        indices.held_locally = to_uvec(still);
    }
    // held_pv only gains entries in this method, so comparing the sizes is enough to detect a
    // change.
    if (held_pv.size() != held_pv_buses.n_elem) {
        held_pv_buses = to_uvec(held_pv);
        // A bus held as PV is checked against its limits with the PV buses.
        std::vector<arma::uword> pv(indices.pv.begin(), indices.pv.end());
        for (arma::uword b : held_pv)
            if (!has(pv, b)) pv.push_back(b);
        std::sort(pv.begin(), pv.end());
        indices.pv = to_uvec(pv);
    }
    // The control flags are not reset here, so the marks set by taps, converters and links still
    // stand. The rows and columns do change, and x must be fetched again.
    build_bus_sets();
    return true;
}

void PfAcDcWithNegativePoles::rebuild_control_sets(const std::vector<arma::uword>& fixed_taps) {
    // Keep every tap at its present value, the newly fixed ones at theirs,
    // also in the admittances.
    tap_module.elem(i_u_m) = m;
    tap_angle.elem(i_u_tau) = tau;
    if (!fixed_taps.empty()) {
        // Only the newly fixed taps need this: compute_f recomputes the branches whose taps are
        // still unknown but uses the committed entries for the rest.
        const arma::uvec fx_taps(fixed_taps);
        update_tap_admittances(admittances, fx_taps, tap_module.elem(fx_taps), tap_angle.elem(fx_taps));
    }
    // The builders only ever set flags, so starting from nc is what releases a bus whose tap or
    // converter no longer holds it. Buses at a reactive limit are remembered separately and
    // survive.
    bus_types = nc.bus_data.bus_types;
    is_p_controlled = nc.bus_data.is_p_controlled;
    is_q_controlled = nc.bus_data.is_q_controlled;
    is_vm_controlled = nc.bus_data.is_vm_controlled;
    is_va_controlled = nc.bus_data.is_va_controlled;
    build_tap_control_sets();
    build_vsc_control_sets();
    build_hvdc_sets();
    build_bus_sets();
    // The new sets may be shorter, so m and tau are gathered again from the stored taps. Converter
    // and link powers are left as they are, and the iteration goes on from the present point.
    m = tap_module.elem(i_u_m);
    tau = tap_angle.elem(i_u_tau);
}

namespace {

// The steps of a tap table as round_to_nearest_step needs them: ascending,
// each once. Empty when the table has fewer than two distinct steps (a tap
// changer without regulation lists one value at every position), which
// leaves the tap continuous.
arma::vec table_steps(const TapTableSet& tables, arma::uword branch) {
    if (!tables.has(branch)) return {};
    const arma::vec& table = tables.get(branch);
    // Non-finite entries are dropped and unique returns the rest in ascending order: {1.1, 1.0,
    // 1.0, 0.9, NaN} becomes {0.9, 1.0, 1.1}, while {1.0, 1.0} is left with one step and gives an
    // empty result.
    const arma::vec finite = table.elem(arma::find_finite(table));
    arma::vec steps = arma::unique(finite);
    return steps.n_elem >= 2 ? steps : arma::vec();
}

}  // namespace

bool PfAcDcWithNegativePoles::fix_taps_at_table_steps() {
    const ActiveBranchData& ab = nc.active_branch_data;
    std::vector<arma::uword> fixed;
    for (arma::uword l = 0; l < i_u_m.n_elem; ++l) {
        const arma::uword h = i_u_m[l];
        const arma::vec steps = table_steps(ab.m_tap_arrays, h);
        if (steps.is_empty()) continue;
        // Rounding m is enough, since rebuild_control_sets copies it into tap_module through the
        // same list. Taps without usable steps are skipped and stay unknown.
        m[l] = round_to_nearest_step(steps, m[l]);
        tap_module_control_mode.at(h) = TapModuleControl::fixed;
        fixed.push_back(h);
    }
    for (arma::uword l = 0; l < i_u_tau.n_elem; ++l) {
        const arma::uword h = i_u_tau[l];
        const arma::vec steps = table_steps(ab.tau_tap_arrays, h);
        if (steps.is_empty()) continue;
        tau[l] = round_to_nearest_step(steps, tau[l]);
        tap_phase_control_mode.at(h) = TapPhaseControl::fixed;
        fixed.push_back(h);
    }
    if (fixed.empty()) return false;
    // The mismatch is not evaluated here. After a return of true, x has a different layout and fx
    // still belongs to the unrounded taps, so both have to be obtained anew.
    rebuild_control_sets(fixed);
    return true;
}

PfUpdateResult PfAcDcWithNegativePoles::update(const arma::vec& x, double ref_error) {
    using C = ConverterControlType;
    arma::vec x_out = x;
    set_x(x);
    polar_into(V, Vm, Va);
    // Commits, so the controls below see the Scalc, V and admittances of this very point.
    fx = compute_f(x, true);
    error = infinity_norm(fx);

    bool changed = false;
    std::vector<arma::uword> clamped_m, clamped_tau;  // branches
    bool vsc_switched = false;
    // Controls act only near a solution, where powers and taps mean something: with a ref_error of
    // 1e-3 the error must be below 0.1 and also below the start tolerance. A NaN error fails the
    // test and leaves the controls alone.
    if (error < 100.0 * ref_error && error < controls_start_tolerance) {
        // Reactive limits of the voltage-controlled buses.
        if (options.control_Q && !(indices.pv.is_empty() && indices.p.is_empty()) && apply_reactive_limits())
            changed = true;
        // These controls are separate statements, not one combined condition, so each gets its
        // turn even when an earlier one has already changed something.
        if (shunt_control.apply(Vm, admittances)) changed = true;
        if (generator_q_control.apply(S0, Vm)) changed = true;
        if (slack_control.apply(Scalc, S0, I0, Y0, Vm, options.tolerance)) changed = true;

        // Tap limits: a tap driven past a limit stays there, fixed.
        const ActiveBranchData& ab = nc.active_branch_data;
        if (options.control_taps_modules) {
            for (arma::uword l = 0; l < i_u_m.n_elem; ++l) {
                const arma::uword h = i_u_m[l];
                double v = m[l];
                // The comparisons are strict: a tap exactly on its limit stays free. With limits
                // of 0.9 and 1.1, a module of 1.13 is set to 1.1 and fixed.
                if (v < ab.tap_module_min(h)) {
                    v = ab.tap_module_min(h);
                } else if (v > ab.tap_module_max(h)) {
                    v = ab.tap_module_max(h);
                } else {
                    continue;
                }
                // The entry in m has to change too: rebuild_control_sets copies m over tap_module
                // and would otherwise bring back the value beyond the limit.
                m[l] = v;
                tap_module_control_mode.at(h) = TapModuleControl::fixed;
                tap_module(h) = v;
                clamped_m.push_back(h);
            }
        }
        if (options.control_taps_phase) {
            for (arma::uword l = 0; l < i_u_tau.n_elem; ++l) {
                const arma::uword h = i_u_tau[l];
                double v = tau[l];
                if (v < ab.tap_angle_min(h)) {
                    v = ab.tap_angle_min(h);
                } else if (v > ab.tap_angle_max(h)) {
                    v = ab.tap_angle_max(h);
                } else {
                    continue;
                }
                // As with the modules, tau has to carry the limit because the rebuild copies it
                // over tap_angle.
                tau[l] = v;
                tap_phase_control_mode.at(h) = TapPhaseControl::fixed;
                tap_angle(h) = v;
                clamped_tau.push_back(h);
            }
        }

        // Converters over their rated current switch one control to a
        // current limit.
        if (options.limit_i_vsc) {
            // The switch is written into nc itself, because rebuild_control_sets reads the
            // controls and bus flags from there.
            VscData& d = nc.vsc_data;
            BusData& bd = nc.bus_data;
            for (arma::uword i = 0; i < d.nelm; ++i) {
                if (d.active(i) == 0 || d.T(i) < 0 || d.F(i) < 0) continue;
                const arma::uword T = bus_at(d.T(i), bd.nbus);
                const arma::uword F = bus_at(d.F(i), bd.nbus);
                // The floor on the voltage prevents a division by zero at a collapsed bus.
                const double I = std::sqrt(Pt_vsc(i) * Pt_vsc(i) + Qt_vsc(i) * Qt_vsc(i)) /
                                 std::max(1e-20, std::abs(Vm(T)));
                const double Imax = d.rates(i) / nc.Sbase;
                // A converter already on a current limit is skipped, as its remaining control
                // would otherwise be taken away as well.
                if (!(I > Imax) || d.control1.at(i) == C::Imax || d.control2.at(i) == C::Imax) continue;
                const auto replace = [&](int slot) {
                    (slot == 1 ? d.control1 : d.control2)[i] = C::Imax;
                    (slot == 1 ? d.control1_val : d.control2_val)(i) = Imax;
                    (slot == 1 ? d.control1_branch_idx : d.control2_branch_idx)(i) = static_cast<arma::sword>(i);
                    vsc_switched = true;
                };
                const C c1 = d.control1[i];
                const C c2 = d.control2[i];
                // One control is given up, in a fixed order of kinds: AC voltage, DC power, AC
                // power, reactive power, DC voltage, AC angle. With Vm_dc and Q_ac, for example,
                // Q_ac goes and the DC voltage stays held.
                if (c1 == C::Vm_ac) {
                    replace(1);
                    // The bus flag in nc must go with the control. If it stayed, the rebuild would
                    // still treat the module as held and the system would lack an unknown.
                    bd.clear_vm_controlled(T);
                } else if (c2 == C::Vm_ac) {
                    replace(2);
                    bd.clear_vm_controlled(T);
                } else if (c1 == C::P_dc || c1 == C::P_dc_droop) {
                    replace(1);
                } else if (c2 == C::P_dc || c2 == C::P_dc_droop) {
                    replace(2);
                } else if (c1 == C::P_ac) {
                    replace(1);
                } else if (c2 == C::P_ac) {
                    replace(2);
                } else if (c1 == C::Q_ac) {
                    replace(1);
                } else if (c2 == C::Q_ac) {
                    replace(2);
                } else if (c1 == C::Vm_dc) {
                    replace(1);
                    // The DC voltage is held at the F bus, unlike the AC voltage and angle, which
                    // belong to T.
                    bd.clear_vm_controlled(F);
                } else if (c2 == C::Vm_dc) {
                    replace(2);
                    bd.clear_vm_controlled(F);
                } else if (c1 == C::Va_ac) {
                    replace(1);
                    bd.is_va_controlled.at(T) = false;
                } else if (c2 == C::Va_ac) {
                    replace(2);
                    bd.is_va_controlled.at(T) = false;
                } else {
                    // Nothing is switched in this case, and the converter is examined again at the
                    // next update that reaches the controls.
                    write_stderr(std::string(acdc_messages::kUnfoundCurrentLimitControl) + control_text(c1) + "\n");
                }
            }
        }
    }

    const bool rebuild = !clamped_m.empty() || !clamped_tau.empty() || vsc_switched;
    if (rebuild) {
        // A branch clamped in both module and phase appears twice, which only repeats the same
        // admittance update.
        std::vector<arma::uword> clamped(clamped_m);
        clamped.insert(clamped.end(), clamped_tau.begin(), clamped_tau.end());
        rebuild_control_sets(clamped);
    }
    if (rebuild || changed) {
        // The unknowns may have changed in number and order, so the x passed in no longer fits and
        // a new one is read from the state.
        x_out = get_x();
        get_fx();
        error = infinity_norm(fx);
    }
    // Judged on the mismatch after the controls have acted: a point that had converged but then
    // had a control changed counts as converged only if the new mismatch is small too.
    converged = error < options.tolerance;
    return {fx, x_out, converged, error};
}

}  // namespace mivo
