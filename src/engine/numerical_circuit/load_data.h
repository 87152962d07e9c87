#pragma once
// Load-like block of a numerical circuit: loads, static generators, external
// grids and current injections, one row per device. Powers in MW and MVAr
// (admittances and currents as the power drawn at 1 p.u. voltage).

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <armadillo>

#include "engine/devices/device_fwd.h"
#include "engine/numerical_circuit/zero_rows.h"

namespace mivo {

// 4x4 matrix of three phase-to-phase admittances: a between phases 1 and 2,
// b between 2 and 3, c between 3 and 1 (row and column 0, the neutral, 0).
arma::cx_mat44 delta_admittance_matrix(std::complex<double> a, std::complex<double> b, std::complex<double> c);

class LoadData {
public:
    LoadData(uint64_t nelm = 0, uint64_t nbus = 0);

    // The rows of parent at the positions rows, for an island (bus_map: per
    // parent bus its island position or -1); bus_idx renumbered, original_idx
    // the parent rows. std::out_of_range for a row or bus outside the parent.
    LoadData(const LoadData& parent, const arma::uvec& rows, const arma::uvec& buses, const arma::ivec& bus_map);

    LoadData(const LoadData&) = default;
    LoadData(LoadData&&) = default;
    LoadData& operator=(const LoadData&) = default;
    LoadData& operator=(LoadData&&) = default;
    ~LoadData() = default;

    uint64_t nelm;
    uint64_t nbus;
    std::vector<std::string> names;
    std::vector<std::string> idtag;
    arma::Col<int> active;
    arma::cx_vec S;  // constant power P + jQ
    arma::cx_vec I;  // constant current, as power at 1 p.u.
    arma::cx_vec Y;  // constant admittance, as power at 1 p.u.
    // Per-phase values; entry 0 neutral, 1..3 phases a..c.
    ZeroRows<arma::cx_vec4> S3_delta;
    ZeroRows<arma::cx_vec4> S3_star;
    ZeroRows<arma::cx_vec4> S3_floating;
    ZeroRows<arma::cx_vec4> I3_delta;
    ZeroRows<arma::cx_vec4> I3_star;
    ZeroRows<arma::cx_vec4> I3_floating;
    ZeroRows<arma::cx_mat44> Y3_delta;
    ZeroRows<arma::cx_mat44> Y3;
    arma::vec mttf;
    arma::vec mttr;
    arma::ivec bus_idx;  // -1 none
    arma::vec cost;
    // 1 for an external grid in VD mode: the source its slack bus stands for.
    arma::Col<int> slack_source;
    arma::uvec original_idx;

    // The three-phase columns of row r from the load's per-phase series at
    // t_idx, each value multiplied by scale (1e-3 for a device in kW). A
    // quantity whose three phases are all zero takes S, I or Y of the row
    // (already scaled) divided by 3 on each phase.
    void fill_three_phase_row(uint64_t r, const Load& load, uint64_t t_idx, double scale = 1.0);
    // The three-phase columns of row r of a device without per-phase data
    // (static generator, external grid, current injection): S, I and Y of
    // the row split equally over the phases of a grounded star.
    void fill_balanced_three_phase_row(uint64_t r);

    // Per bus (nbus entries), minus the sum of S, I or Y of the active
    // devices at the bus; devices without a bus are skipped. Defined in
    // bus_injections.cpp.
    arma::cx_vec get_power_injections() const;
    arma::cx_vec get_current_injections() const;
    arma::cx_vec get_admittance_injections() const;

    // S[r] = P + jQ (std::out_of_range past the end). Defined in
    // status_changes.cpp.
    void set_power(uint64_t r, double P, double Q);
};

}  // namespace mivo
