// Branch step of compile: lines, DC lines, transformers, windings, UPFCs,
// series reactances and switches, in this row order, into the passive and
// active branch blocks.

#include <complex>

#include "engine/numerical_circuit/compile_messages.h"
#include "engine/numerical_circuit/compile_steps.h"

namespace mivo::compile_steps {

namespace {

// Turns the branch-like devices of the grid into rows of the shared branch blocks.
// compile_branches walks the device lists with one running row counter; for a device, branch_row
// writes status, ratings and terminals, then the step for its kind adds impedances, tap controls
// and three-phase matrices. Apart from its connected flags the step holds only references, so its
// results land directly in the caller's blocks, in the starting voltages of the buses and in the
// log. Set points already marked in the context outrank the voltages that branches suggest, so
// they must be registered earlier. The connectivity is built once, after the last row.
struct BranchStep {
    PassiveBranchData& pd;
    ActiveBranchData& ad;
    BusData& bd;
    Context& ctx;
    std::vector<bool> connected;  // rows whose terminals enter the connectivity

    // Terminals, ratings and status of row k; seeds the starting voltages of
    // its buses from the virtual taps.
    void branch_row(uint64_t k, const BranchParent& d) {
        // A branch with a missing end has nothing to connect: the row is switched off and its
        // connected flag stays false, while the caller still writes its impedances.
        if (!d.bus_from || !d.bus_to) {
            pd.active[k] = 0;
            return;
        }
        const uint64_t t = ctx.options.t_idx;
        if (ctx.options.fill_names) {
            pd.names[k] = d.name;
            pd.idtag[k] = d.idtag;
        }
        pd.mttf[k] = d.mttf;
        pd.mttr[k] = d.mttr;
        const double rate = d.rate.get(t);
        pd.active[k] = d.active.get(t) ? 1 : 0;
        pd.reducible[k] = d.reducible;
        pd.rates[k] = rate;
        // Both factors multiply the rate of the same time index: a rate of 100 with a contingency
        // factor of 1.3 gives 130.
        pd.contingency_rates[k] = d.contingency_factor.get(t) * rate;
        pd.protection_rates[k] = d.protection_rating_factor.get(t) * rate;
        pd.overload_cost[k] = d.cost.get(t);
        // Both positions are valid row numbers from here on, because null ends returned above and
        // an end outside the grid raises in terminal_positions.
        const auto [f, to] = terminal_positions(ctx.bus_index_map, d);
        pd.connect(k, f, to);
        connected[k] = true;
        pd.monitor_loading[k] = d.monitor_loading.get(t) ? 1 : 0;
        const auto [tap_f, tap_t] = d.get_virtual_taps();
        pd.virtual_tap_f[k] = tap_f;
        pd.virtual_tap_t[k] = tap_t;
        // With a stored guess the voltages of the bus step are kept. Otherwise, where several
        // branches meet at a bus without a registered set point, a later row overwrites the seed
        // of an earlier one.
        if (!ctx.options.use_stored_guess) {
            if (!ctx.bus_vset_set[f]) bd.Vbus[f] = std::complex<double>(tap_f, 0.0);
            if (!ctx.bus_vset_set[to]) bd.Vbus[to] = std::complex<double>(tap_t, 0.0);
        }
    }

    // Temperature correction and tolerance scaling of a resistance.
    double resistance(double R, double alpha, double temp_base, const Profile<double>& temp_oper,
                      double tolerance) const {
        // Linear correction from the base to the operating temperature, applied before the
        // tolerance so that the two factors multiply. R = 0.01 with alpha = 0.004, base 20 and
        // operation at 75 gives 0.01 * 1.22 = 0.0122; a tolerance of 10 percent in Upper mode then
        // makes it 0.01342.
        if (ctx.options.apply_temperature) R *= 1.0 + alpha * (temp_oper.get(ctx.options.t_idx) - temp_base);
        switch (ctx.options.branch_tolerance_mode) {
            case BranchImpedanceMode::Upper:
                R *= 1.0 + tolerance / 100.0;
                break;
            case BranchImpedanceMode::Lower:
                R *= 1.0 - tolerance / 100.0;
                break;
            default:
                break;
        }
        return R;
    }

    // A branch without impedance may be merged away.
    void reducibility(uint64_t k) {
        // The test is exact and can only set the flag, so a row its device already marks as
        // reducible stays so. Call it after R and X of the row are written.
        if (pd.R[k] == 0.0 && pd.X[k] == 0.0) pd.reducible[k] = true;
    }

    // Tap and control data of a transformer or winding.
    void controlled_row(uint64_t k, const ControllableBranchParent& d) {
        const uint64_t t = ctx.options.t_idx;
        const double Sbase = ctx.grid.Sbase;
        // With an option off, the mode keeps the value the block was created with. Later steps
        // read the mode from the block and not from the device, which is how the option takes
        // effect there.
        if (ctx.options.control_taps_phase) ad.tap_phase_control_mode[k] = d.tap_phase_control_mode.get(t);
        if (ctx.options.control_taps_modules) {
            ad.tap_module_control_mode[k] = d.tap_module_control_mode.get(t);
            int64_t regulated;
            if (d.regulation_bus) {
                // This may yield a negative position when the bus is not in the map;
                // register_tap_set_point checks for that before it uses the value as an index.
                regulated = position(ctx.bus_index_map, d.regulation_bus);
            } else {
                // Only Vm mode needs a bus whose voltage is held, so only there is the missing bus
                // worth a warning. The from bus stands in for it in the other modes too.
                if (ad.tap_module_control_mode[k] == TapModuleControl::Vm)
                    ctx.logger.add_warning(compile_messages::kUnspecifiedRegulationBus,
                                           device_type_to_text(d.device_type), d.name);
                regulated = position(ctx.bus_index_map, d.bus_from);
            }
            ad.tap_controlled_buses[k] = regulated;
        }
        // Set points of power are stored per unit: 50 with an Sbase of 100 becomes 0.5. The
        // voltage set point below is taken as given.
        ad.Pset[k] = d.Pset.get(t) / Sbase;
        ad.Qset[k] = d.Qset.get(t) / Sbase;
        ad.vset[k] = d.vset.get(t);
        ad.is_controlled[k] = 1;
        ad.tap_module[k] = d.tap_module.get(t);
        ad.tap_module_min[k] = d.tap_module_min;
        ad.tap_module_max[k] = d.tap_module_max;
        ad.tap_angle[k] = d.tap_phase.get(t);
        ad.tap_angle_min[k] = d.tap_phase_min;
        ad.tap_angle_max[k] = d.tap_phase_max;
    }

    // Set-point registration of a Vm-controlled tap, after the row is filled.
    void register_tap_set_point(uint64_t k, const ControllableBranchParent& d) {
        // Reads the modes that controlled_row left in the block. A module control raises the flag
        // whether or not its set point is usable; the phase mode is looked at only when the module
        // is fixed, since the flag would be the same.
        if (ad.tap_module_control_mode[k] != TapModuleControl::fixed) {
            ad.any_pf_control = true;
            if (ad.tap_module_control_mode[k] != TapModuleControl::Vm) return;
            const int64_t r = ad.tap_controlled_buses[k];
            if (r < 0 || static_cast<uint64_t>(r) >= bd.nbus) {
                // The regulated bus is not one of the grid's buses.
                ctx.logger.add_warning(compile_messages::kRegulationBusNotInGrid, device_type_to_text(d.device_type),
                                       d.name);
                return;
            }
            // The stored guess already supplies the voltage of the regulated bus, so neither a new
            // start nor a comparison is made.
            if (ctx.options.use_stored_guess) return;
            const double vs = d.vset.get(ctx.options.t_idx);
            const std::complex<double> held = bd.Vbus[r];
            // A set point registered earlier stands. The comparison is exact, so a held 1.02
            // against a vs of 1.03 is logged with both values and the voltage stays at 1.02.
            if (ctx.bus_vset_set[r]) {
                if (!(held.real() == vs && held.imag() == 0.0))
                    ctx.logger.add_error(compile_messages::kDifferentSetPoints, grid_bus_name(ctx.grid, r), vs,
                                         std::abs(held));
            } else if (vs > 0.0) {
                // Only a positive magnitude is a usable start; zero, negative and NaN values fall
                // through to the warning and leave the voltage alone.
                bd.Vbus[r] = std::complex<double>(vs, 0.0);
            } else {
                ctx.logger.add_warning(compile_messages::kBranchVoltageOutOfBounds,
                                       device_type_to_text(d.device_type), d.name, format_fixed(vs));
            }
        } else if (ad.tap_phase_control_mode[k] != TapPhaseControl::fixed) {
            ad.any_pf_control = true;
        }
    }

    // Three-phase blocks of a symmetric pi branch from its series and shunt
    // phase matrices, half the shunt at each end.
    void sequence_branch(uint64_t k, const arma::cx_mat& Ys, const arma::cx_mat& Ysh,
                         const std::array<int32_t, 4>& phases) {
        // The fixed-size copies require 4x4 input. For one matrix entry with series 2 and shunt
        // 0.4, the diagonal blocks get 2 + 0.2 = 2.2 and the off-diagonal blocks -2.
        const arma::cx_mat44 series(Ys);
        const arma::cx_mat44 half = arma::cx_mat44(Ysh) * 0.5;
        pd.Yff_3ph[k] = series + half;
        pd.Yft_3ph[k] = -series;
        pd.Ytf_3ph[k] = -series;
        pd.Ytt_3ph[k] = series + half;
        pd.phase_0[k] = phases[0];
        pd.phase_a[k] = phases[1];
        pd.phase_b[k] = phases[2];
        pd.phase_c[k] = phases[3];
        pd.conn_f[k] = WindingType::NeutralStar;
        pd.conn_t[k] = WindingType::NeutralStar;
    }

    // Transformers and the windings of three- and N-winding transformers.
    void transformer_like(uint64_t k, const Transformer2W& d) {
        controlled_row(k, d);
        // Only R passes through the temperature and tolerance correction; X and the zero and
        // negative sequence values are copied as given.
        pd.R[k] = resistance(d.R, d.alpha, d.temp_base, d.temp_oper, d.tolerance);
        pd.X[k] = d.X;
        pd.G[k] = d.G;
        pd.B[k] = d.B;
        pd.R0[k] = d.R0;
        pd.X0[k] = d.X0;
        pd.G0[k] = d.G0;
        pd.B0[k] = d.B0;
        pd.R2[k] = d.R2;
        pd.X2[k] = d.X2;
        pd.G2[k] = d.G2;
        pd.B2[k] = d.B2;
        pd.conn[k] = d.conn;
        reducibility(k);
        if (ctx.options.fill_three_phase) {
            const auto [tap_f, tap_t] = d.get_virtual_taps();
            // The device builds its own four blocks here, because its winding connections and taps
            // rule out the symmetric form of sequence_branch.
            const ThreePhaseBlocks blocks = d.get_3ph_admittance(ctx.logger, tap_f, tap_t, ctx.options.t_idx);
            pd.Yff_3ph[k] = blocks.Yff;
            pd.Yft_3ph[k] = blocks.Yft;
            pd.Ytf_3ph[k] = blocks.Ytf;
            pd.Ytt_3ph[k] = blocks.Ytt;
            const auto phases = d.get_3ph_phases(ctx.logger);
            pd.phase_0[k] = phases[0];
            pd.phase_a[k] = phases[1];
            pd.phase_b[k] = phases[2];
            pd.phase_c[k] = phases[3];
            pd.conn_f[k] = d.conn_f;
            pd.conn_t[k] = d.conn_t;
        }
        ad.m_tap_arrays.set(k, d.tap_changer.share_m_array());
        ad.tau_tap_arrays.set(k, d.tap_changer.share_tau_array());
        // Has to come after controlled_row, whose mode and regulated bus position it reads back
        // from the row.
        register_tap_set_point(k, d);
    }
};

}  // namespace

// The blocks must already have a row for each entry of the lists below, null entries included. The
// order of the loops fixes the row numbers: with 3 lines and 1 DC line, the first transformer is
// row 4.
void compile_branches(PassiveBranchData& pd, ActiveBranchData& ad, BusData& bd, Context& ctx) {
    // All flags start false, so rows of null entries or of branches without both ends stay out of
    // the connectivity.
    BranchStep step{pd, ad, bd, ctx, std::vector<bool>(pd.nelm, false)};
    const MultiCircuit& grid = ctx.grid;
    uint64_t k = 0;

    for (const auto& d : grid.lines) {
        // The counter advances before the null check, so an empty entry uses up its row and later
        // devices keep their numbers.
        const uint64_t row = k++;
        if (!d) continue;
        step.branch_row(row, *d);
        pd.R[row] = step.resistance(d->R, d->alpha, d->temp_base, d->temp_oper, d->tolerance);
        pd.X[row] = d->X;
        pd.B[row] = d->B;
        pd.R0[row] = d->R0;
        pd.X0[row] = d->X0;
        pd.B0[row] = d->B0;
        pd.R2[row] = d->R2;
        pd.X2[row] = d->X2;
        pd.B2[row] = d->B2;
        step.reducibility(row);
        if (ctx.options.fill_three_phase) {
            // A line given by its positive sequence alone is balanced: its zero
            // sequence is the positive one, so the phases do not couple.
            if (has_zero_sequence(d->R0, d->X0))
                step.sequence_branch(row, d->ys_abc().Y, d->ysh_abc().Y, Line::kPhases);
            else
                step.sequence_branch(row, series_phase_admittance(d->R, d->X, d->R0, d->X0),
                                     sequence_to_phase_admittance({0.0, d->B}, {0.0, d->B}), Line::kPhases);
        }
    }

    for (const auto& d : grid.dc_lines) {
        const uint64_t row = k++;
        if (!d) continue;
        step.branch_row(row, *d);
        // A DC line supplies only a resistance; its other impedance columns keep the values the
        // block was created with, and the test for a mergeable branch reads X from there.
        pd.R[row] = step.resistance(d->R, d->alpha, d->temp_base, d->temp_oper, d->tolerance);
        step.reducibility(row);
    }

    for (const auto& d : grid.transformers) {
        const uint64_t row = k++;
        if (!d) continue;
        step.branch_row(row, *d);
        step.transformer_like(row, *d);
    }

    for (const auto& d : grid.windings) {
        const uint64_t row = k++;
        if (!d) continue;
        step.branch_row(row, *d);
        // A winding is accepted as a Transformer2W, so it gets the same controls, impedances and
        // set-point registration as a two-winding transformer.
        step.transformer_like(row, *d);
    }

    for (const auto& d : grid.upfcs) {
        const uint64_t row = k++;
        if (!d) continue;
        step.branch_row(row, *d);
        // No three-phase model: zero blocks, written so that the circuit
        // reads as compiled with three-phase data even when a UPFC is its
        // only branch (the three-phase flow names it as left out).
        if (ctx.options.fill_three_phase) {
            const arma::cx_mat44 none(arma::fill::zeros);
            pd.Yff_3ph[row] = none;
            pd.Yft_3ph[row] = none;
            pd.Ytf_3ph[row] = none;
            pd.Ytt_3ph[row] = none;
        }
    }

    for (const auto& d : grid.series_reactances) {
        const uint64_t row = k++;
        if (!d) continue;
        step.branch_row(row, *d);
        pd.R[row] = step.resistance(d->R, d->alpha, d->temp_base, d->temp_oper, d->tolerance);
        pd.X[row] = d->X;
        pd.R0[row] = d->R0;
        pd.X0[row] = d->X0;
        pd.R2[row] = d->R2;
        pd.X2[row] = d->X2;
        step.reducibility(row);
        // A series reactance has no shunt part, hence the zero matrix; the phase list marks the
        // neutral as absent and a, b and c as present.
        if (ctx.options.fill_three_phase)
            step.sequence_branch(row, series_phase_admittance(d->R, d->X, d->R0, d->X0),
                                 arma::cx_mat(4, 4, arma::fill::zeros), {0, 1, 1, 1});
    }

    for (const auto& d : grid.switches) {
        const uint64_t row = k++;
        if (!d) continue;
        step.branch_row(row, *d);
        // A switch carries no impedance data, so it is marked as mergeable outright, whatever its
        // device says.
        pd.reducible[row] = true;
    }

    // Needs the terminals of all the rows, so it can run only after the last loop.
    pd.build_connectivity(step.connected);
}

}  // namespace mivo::compile_steps
