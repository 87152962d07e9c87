#pragma once
// Discrete tap changer of a transformer: positions 0 .. total_positions - 1
// around a neutral position, a voltage step per position and a kind, with the
// per-position tables of voltage deviation, phase shift and ratio magnitude.
//
// The positions always stay inside the table (0 <= neutral, tap < total), so
// a compiled circuit may index the tables with the tap position. The tables
// are immutable once built and held through shared pointers: a rebuild
// replaces them, so a compiled circuit that shares a table keeps a stable
// one, and a copy of a tap changer is independent of its source.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <armadillo>

#include "utils/enumerations.h"

namespace mivo {

class TapChanger {
public:
    using Dict = std::map<std::string, double>;

    // A neutral position at or past the end is moved to the last position
    // with a warning on standard error; fewer than one position or a negative
    // neutral position throws std::invalid_argument.
    TapChanger(int32_t total_positions = 5, int32_t neutral_position = 2, int32_t normal_position = 2,
               TapChangerTypes tc_type = TapChangerTypes::NoRegulation, double dV = 0.01,
               double asymmetry_angle = 90.0);

    // The construction steps on an existing object (validated first).
    void initialize(int32_t total_positions = 5, int32_t neutral_position = 2, int32_t normal_position = 2,
                    TapChangerTypes tc_type = TapChangerTypes::NoRegulation, double dV = 0.01,
                    double asymmetry_angle = 90.0);

    int32_t get_total_positions() const { return total_positions_; }
    // Resizes and rebuilds the tables; a neutral or tap position left past
    // the new end moves to the last position, with a warning.
    void set_total_positions(int32_t value);

    int32_t get_neutral_position() const { return neutral_position_; }
    // Plain store (the tables are not rebuilt); a value past the end is moved
    // to the last position with the neutral-position warning.
    void set_neutral_position(int32_t value);

    int32_t get_tap_position() const { return tap_position_; }
    // A value at or past the end is not stored (warning on standard error).
    void set_tap_position(int32_t value);

    int32_t get_normal_position() const { return normal_position_; }
    double get_dV() const { return dV_; }
    double get_asymmetry_angle() const { return asymmetry_angle_; }
    TapChangerTypes get_tc_type() const { return tc_type_; }
    bool get_negative_low() const { return negative_low_; }

    void tap_up();
    void tap_down();
    void reset();

    // Phase shift (rad) and magnitude of position i by the current kind;
    // std::out_of_range outside 0 .. total_positions - 1.
    double get_tap_phase_2(int32_t tap_position) const;
    double get_tap_module_2(int32_t tap_position) const;

    const arma::vec& get_ndv_array() const { return *ndv_; }
    const arma::vec& get_tau_array() const { return *tau_; }
    const arma::vec& get_m_array() const { return *m_; }
    // Shared, read-only handles on the current tables.
    std::shared_ptr<const arma::vec> share_tau_array() const { return tau_; }
    std::shared_ptr<const arma::vec> share_m_array() const { return m_; }

    // Writes the seven entries "asymmetry_angle", "total_positions", "dV",
    // "neutral_position", "normal_position", "tap_position", "negative_low".
    void to_dict(Dict& out) const;
    // Reads the same keys. Present values are checked first (a NaN, a
    // position out of range or a non-finite step throws
    // std::invalid_argument and changes nothing); a missing key throws
    // std::out_of_range "map::at" after the keys before it were applied.
    void from_dict(const Dict& in);

    void print_details() const;

    // Rebuilds the three tables from the current settings.
    void recompute_arrays();

private:
    void resize_positions(int32_t total, bool warn_neutral, bool warn_tap);

    int32_t total_positions_ = 1;
    int32_t neutral_position_ = 0;
    int32_t normal_position_ = 0;
    int32_t tap_position_ = 0;
    double dV_ = 0.0;
    double asymmetry_angle_ = 0.0;
    TapChangerTypes tc_type_ = TapChangerTypes::NoRegulation;
    bool negative_low_ = false;
    std::shared_ptr<const arma::vec> ndv_;
    std::shared_ptr<const arma::vec> tau_;
    std::shared_ptr<const arma::vec> m_;
};

}  // namespace mivo
