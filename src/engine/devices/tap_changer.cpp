/*
 * Turns tap positions into phase shifts and ratio magnitudes and keeps the position indices inside
 * the tables. Settings enter through initialize, set_total_positions or from_dict and end in
 * recompute_arrays, which works out the voltage deviation of each position, feeds it to phase_of
 * and module_of and then swaps in new tables. Moving the tap only changes an index. The
 * single-position getters apply the same two formulas to the stored deviations.
 */
#include "engine/devices/tap_changer.h"

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "engine/devices/branch_errors.h"
#include "utils/console.h"

namespace mivo {

namespace {

constexpr double kPi = 3.141592653589793;

// Angle in radians between 1 p.u. and 1 p.u. plus the added voltage ndv. With ndv = 0.1, an
// asymmetrical changer at 90 degrees gives atan(0.1 / 1.0) = 0.0997 and a symmetrical one 2 *
// atan(0.05) = 0.0999. The other kinds shift nothing.
double phase_of(TapChangerTypes type, double ndv, double angle_deg) {
    switch (type) {
        case TapChangerTypes::Asymmetrical: {
            const double theta = kPi * angle_deg / 180.0;
            return std::atan(ndv * std::sin(theta) / (ndv * std::cos(theta) + 1.0));
        }
        case TapChangerTypes::Symmetrical:
            return 2.0 * std::atan(0.5 * ndv);
        default:
            return 0.0;
    }
}

// Ratio magnitude for the same ndv. Voltage regulation at ndv = 0.02 gives 1 / 0.98 = 1.0204, and
// is finite only while ndv differs from 1. Asymmetrical at 90 degrees and ndv = 0.1 gives 1 /
// sqrt(0.01 + 1) = 0.9950. A symmetrical changer falls to the default of 1.0, a pure phase shift.
double module_of(TapChangerTypes type, double ndv, double angle_deg) {
    switch (type) {
        case TapChangerTypes::VoltageRegulation:
            return 1.0 / (1.0 - ndv);
        case TapChangerTypes::Asymmetrical: {
            const double theta = kPi * angle_deg / 180.0;
            const double a = ndv * std::sin(theta);
            const double b = ndv * std::cos(theta) + 1.0;
            return 1.0 / std::sqrt(a * a + b * b);
        }
        default:
            return 1.0;
    }
}

// Only reports; each caller then moves the neutral to the last position itself.
void warn_neutral(int32_t given, int32_t total) {
    write_stderr(std::string(branch_errors::kNeutralExceeding) + std::to_string(given) + " >= " +
                 std::to_string(total) + "\n");
}

void warn_tap_exceeded(int32_t given, int32_t total) {
    write_stderr(std::string(branch_errors::kTapExceeded) + std::to_string(given) + " > " + std::to_string(total) +
                 "\n");
}

// Throws before the caller has stored anything. A neutral past the end is not refused here,
// because initialize moves it.
void check_settings(int32_t total_positions, int32_t neutral_position) {
    if (total_positions < 1)
        throw std::invalid_argument(branch_errors::kTotalPositionsTooSmall + std::to_string(total_positions));
    if (neutral_position < 0)
        throw std::invalid_argument(branch_errors::kNegativeNeutral + std::to_string(neutral_position));
}

// A dictionary number that must hold a 32-bit position, truncated as a cast
// would; NaN and values outside the int range are refused.
int32_t dict_int(const std::string& key, double value) {
    // Truncation comes before the range test, so 3.9 becomes 3 and -0.5 becomes 0. NaN needs its
    // own test, since both comparisons are false for it.
    const double t = std::trunc(value);
    if (std::isnan(value) || t < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        t > static_cast<double>(std::numeric_limits<int32_t>::max()))
        throw std::invalid_argument(branch_errors::kBadTapValue + key);
    return static_cast<int32_t>(t);
}

}  // namespace

TapChanger::TapChanger(int32_t total_positions, int32_t neutral_position, int32_t normal_position,
                       TapChangerTypes tc_type, double dV, double asymmetry_angle) {
    initialize(total_positions, neutral_position, normal_position, tc_type, dV, asymmetry_angle);
}

void TapChanger::initialize(int32_t total_positions, int32_t neutral_position, int32_t normal_position,
                            TapChangerTypes tc_type, double dV, double asymmetry_angle) {
    check_settings(total_positions, neutral_position);
    total_positions_ = total_positions;
    neutral_position_ = neutral_position;
    normal_position_ = normal_position;
    tc_type_ = tc_type;
    dV_ = dV;
    asymmetry_angle_ = asymmetry_angle;
    negative_low_ = false;
    // With 5 positions and a neutral of 7, the neutral becomes 4. This must precede the next two
    // steps, which both depend on it.
    if (neutral_position_ >= total_positions_) {
        warn_neutral(neutral_position, total_positions_);
        neutral_position_ = total_positions_ - 1;
    }
    tap_position_ = neutral_position_;
    recompute_arrays();
}

void TapChanger::recompute_arrays() {
    const auto n = static_cast<arma::uword>(total_positions_ > 0 ? total_positions_ : 0);
    auto ndv = std::make_shared<arma::vec>(n);
    auto tau = std::make_shared<arma::vec>(n);
    auto m = std::make_shared<arma::vec>(n);
    for (arma::uword i = 0; i < n; ++i) {
        // The signed cast matters: i is unsigned, and positions below the neutral need a negative
        // distance. With neutral 2 and dV 0.01, positions 0 to 4 give -0.02, -0.01, 0, 0.01 and
        // 0.02.
        const double d = static_cast<double>(static_cast<int64_t>(i) - neutral_position_) * dV_;
        (*ndv)(i) = d;
        (*tau)(i) = phase_of(tc_type_, d, asymmetry_angle_);
        (*m)(i) = module_of(tc_type_, d, asymmetry_angle_);
    }
    // All three vectors are complete before the first pointer is replaced, so a failed allocation
    // leaves the old tables in place.
    ndv_ = std::move(ndv);
    tau_ = std::move(tau);
    m_ = std::move(m);
}

// Expects total >= 1, which both callers check; 0 would push the positions to -1. Shrinking from 5
// to 3 with neutral 2 and tap 4 keeps the neutral and moves the tap to 2. The rebuild comes last
// because deviations are counted from the final neutral.
void TapChanger::resize_positions(int32_t total, bool warn_neutral_move, bool warn_tap_move) {
    total_positions_ = total;
    if (neutral_position_ >= total_positions_) {
        if (warn_neutral_move) warn_neutral(neutral_position_, total_positions_);
        neutral_position_ = total_positions_ - 1;
    }
    if (tap_position_ >= total_positions_) {
        if (warn_tap_move)
            write_stderr(std::string(branch_errors::kTapMovedInside) + std::to_string(tap_position_) +
                         " >= " + std::to_string(total_positions_) + "\n");
        tap_position_ = total_positions_ - 1;
    }
    recompute_arrays();
}

void TapChanger::set_total_positions(int32_t value) {
    if (value < 1) throw std::invalid_argument(branch_errors::kTotalPositionsTooSmall + std::to_string(value));
    resize_positions(value, true, true);
}

void TapChanger::set_neutral_position(int32_t value) {
    if (value < 0) throw std::invalid_argument(branch_errors::kNegativeNeutral + std::to_string(value));
    if (value >= total_positions_) {
        warn_neutral(value, total_positions_);
        value = total_positions_ - 1;
    }
    neutral_position_ = value;
}

void TapChanger::set_tap_position(int32_t value) {
    if (value < 0) throw std::invalid_argument(branch_errors::kNegativeTap + std::to_string(value));
    // Unlike the neutral, a tap past the end is ignored rather than moved to the last position, so
    // the present tap stays.
    if (value >= total_positions_) {
        warn_tap_exceeded(value, total_positions_);
        return;
    }
    tap_position_ = value;
}

void TapChanger::tap_up() {
    // Stops silently at the last position: with 5 positions, tap 4 stays 4.
    if (tap_position_ + 1 < total_positions_) ++tap_position_;
}

void TapChanger::tap_down() {
    if (tap_position_ > 0) --tap_position_;
}

// Returns to the neutral position, not to normal_position_.
void TapChanger::reset() { tap_position_ = neutral_position_; }

double TapChanger::get_tap_phase_2(int32_t tap_position) const {
    // Checking against total_positions_ also bounds ndv_, since every change of the total rebuilds
    // the tables to that length.
    if (tap_position < 0 || tap_position >= total_positions_)
        throw std::out_of_range(branch_errors::kTapIndex + std::to_string(tap_position));
    return phase_of(tc_type_, (*ndv_)(static_cast<arma::uword>(tap_position)), asymmetry_angle_);
}

double TapChanger::get_tap_module_2(int32_t tap_position) const {
    if (tap_position < 0 || tap_position >= total_positions_)
        throw std::out_of_range(branch_errors::kTapIndex + std::to_string(tap_position));
    return module_of(tc_type_, (*ndv_)(static_cast<arma::uword>(tap_position)), asymmetry_angle_);
}

// Integers are stored as doubles, which hold every 32-bit value exactly. The kind is not among the
// entries, so a reader computes with its own tc_type_.
void TapChanger::to_dict(Dict& out) const {
    out["asymmetry_angle"] = asymmetry_angle_;
    out["total_positions"] = static_cast<double>(total_positions_);
    out["dV"] = dV_;
    out["neutral_position"] = static_cast<double>(neutral_position_);
    out["normal_position"] = static_cast<double>(normal_position_);
    out["tap_position"] = static_cast<double>(tap_position_);
    out["negative_low"] = negative_low_ ? 1.0 : 0.0;
}

void TapChanger::from_dict(const Dict& in) {
    // Check every value that is present before anything changes.
    for (const char* key : {"asymmetry_angle", "dV"}) {
        const auto it = in.find(key);
        if (it != in.end() && !std::isfinite(it->second))
            throw std::invalid_argument(branch_errors::kBadTapValue + std::string(key));
    }
    for (const char* key : {"total_positions", "neutral_position", "normal_position", "tap_position"}) {
        const auto it = in.find(key);
        // Called only for its exception; the result is dropped and converted again when applied.
        if (it != in.end()) dict_int(key, it->second);
    }
    // Any non-zero number counts as true, so NaN is the one value refused; it would otherwise
    // compare unequal to 0.0 and read as true.
    if (const auto it = in.find("negative_low"); it != in.end() && std::isnan(it->second))
        throw std::invalid_argument(branch_errors::kBadTapValue + std::string("negative_low"));
    // The bound applies to the truncated number: a total of 0.9 becomes 0 and is refused.
    if (const auto it = in.find("total_positions"); it != in.end() && dict_int(it->first, it->second) < 1)
        throw std::invalid_argument(branch_errors::kTotalPositionsTooSmall +
                                    std::to_string(dict_int(it->first, it->second)));
    if (const auto it = in.find("neutral_position"); it != in.end() && dict_int(it->first, it->second) < 0)
        throw std::invalid_argument(branch_errors::kNegativeNeutral + std::to_string(dict_int(it->first, it->second)));
    if (const auto it = in.find("tap_position"); it != in.end() && dict_int(it->first, it->second) < 0)
        throw std::invalid_argument(branch_errors::kNegativeTap + std::to_string(dict_int(it->first, it->second)));

    // Apply in order; a missing key stops here with "map::at".
    asymmetry_angle_ = in.at("asymmetry_angle");
    // Positions that the following keys set anew are moved silently.
    resize_positions(dict_int("total_positions", in.at("total_positions")), !in.count("neutral_position"),
                     !in.count("tap_position"));
    // Stored after the resize, whose rebuild therefore still used the previous step.
    dV_ = in.at("dV");
    const int32_t neutral = dict_int("neutral_position", in.at("neutral_position"));
    if (neutral >= total_positions_) {
        warn_neutral(neutral, total_positions_);
        neutral_position_ = total_positions_ - 1;
    } else {
        neutral_position_ = neutral;
    }
    normal_position_ = dict_int("normal_position", in.at("normal_position"));
    const int32_t tap = dict_int("tap_position", in.at("tap_position"));
    // A refused tap leaves the one the resize has already brought inside. With tap 4, a new total
    // of 3 and a given tap of 5, the resize moves it to 2 and it stays there.
    if (tap < total_positions_)
        tap_position_ = tap;
    else
        warn_tap_exceeded(tap, total_positions_);
    negative_low_ = in.at("negative_low") != 0.0;
    // Needed although the resize has rebuilt once: only now are dV_ and the neutral both the new
    // ones.
    recompute_arrays();
}

void TapChanger::print_details() const {
    std::ostringstream os;
    // Fixes the number format, so a global locale cannot change the decimal point or group digits.
    os.imbue(std::locale::classic());
    os << "TapChanger Details:\n"
       << "Total Positions: " << total_positions_ << "\n"
       << "Neutral Position: " << neutral_position_ << "\n"
       << "Tap Position: " << tap_position_ << "\n"
       << "dV: " << dV_ << "\n";
    write_stdout(os.str());
}

}  // namespace mivo
