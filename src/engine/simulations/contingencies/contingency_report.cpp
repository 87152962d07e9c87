/*
 * Builds the contingency report: it decides which monitored branches are overloaded, whether
 * remedial action can relieve them, and renders the rows as text. analyze checks its indices,
 * writes base-case rows for the first group, then grades each post-contingency flow against three
 * thresholds. Where the grade calls for it, srap_check derives bus sensitivities, tests whether
 * the strongest buses give enough relief, and has compute_srap_powers split the duty; the shares
 * reach the caller's matrix through SrapPowerMatrix::add. Rows collect in entries_, which the
 * merge overloads and to_string work on.
 */
#include "engine/simulations/contingencies/contingency_report.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <numeric>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "engine/devices/branch_parent.h"
#include "engine/simulations/contingencies/contingency_errors.h"
#include "utils/index_errors.h"
#include "utils/text_table.h"

namespace mivo {

namespace txt = contingency_texts;
using cx = std::complex<double>;

// Takes its arguments in the order of the field list. Many neighbours share a type, so a swapped
// pair still compiles; the emplace_back calls in add and analyze depend on this order.
ContingencyTableEntry::ContingencyTableEntry(uint64_t time_index, double t_prob, uint64_t mon_idx,
                                             uint64_t con_group_idx, std::string area_from, std::string area_to,
                                             std::string base_name, std::string contingency_name, double base_rating,
                                             double contingency_rating, double srap_rating, cx base_flow,
                                             cx post_contingency_flow, cx post_srap_flow, double base_loading,
                                             double post_contingency_loading, double post_srap_loading,
                                             std::string msg_ov, std::string msg_srap, double srap_power,
                                             bool solved_by_srap)
    : time_index(time_index),
      t_prob(t_prob),
      mon_idx(mon_idx),
      con_group_idx(con_group_idx),
      area_from(std::move(area_from)),
      area_to(std::move(area_to)),
      base_name(std::move(base_name)),
      contingency_name(std::move(contingency_name)),
      base_rating(base_rating),
      contingency_rating(contingency_rating),
      srap_rating(srap_rating),
      base_flow(base_flow),
      post_contingency_flow(post_contingency_flow),
      post_srap_flow(post_srap_flow),
      base_loading(base_loading),
      post_contingency_loading(post_contingency_loading),
      post_srap_loading(post_srap_loading),
      msg_ov(std::move(msg_ov)),
      msg_srap(std::move(msg_srap)),
      srap_power(srap_power),
      solved_by_srap(solved_by_srap) {}

std::string double_to_text(double value, int32_t digits) {
    std::ostringstream s;
    // Without this, a global locale set elsewhere in the program could bring in a decimal comma or
    // digit grouping.
    s.imbue(std::locale::classic());
    s.setf(std::ios::fixed, std::ios::floatfield);
    s.precision(std::max<int32_t>(digits, 0));
    s << value;
    return s.str();
}

std::string complex_to_text(const cx& value) {
    std::string out = double_to_text(value.real(), 6);
    // The sign is written apart and the magnitude follows, so 3 - 4i gives "3.000000 - 4.000000j".
    out += value.imag() >= 0.0 ? " + " : " - ";
    out += double_to_text(std::abs(value.imag()), 6);
    out += "j";
    return out;
}

// With available {10, 20, 30}, sensitivity {0.5, 0.4, 0.2} and required -9, the first bus gives 10
// for a relief of 5, the second (9 - 5) / 0.4 = 10, and the third stays at 0. The order of the
// input decides who gives first, so callers sort beforehand.
arma::vec compute_srap_powers(const arma::vec& available, const arma::vec& sensitivity, double required) {
    const arma::uword n = std::min(available.n_elem, sensitivity.n_elem);
    arma::vec shares(n, arma::fill::zeros);
    const double A = std::abs(required);
    double a = 0.0;
    for (arma::uword i = 0; i < n; ++i) {
        const double p = available[i];
        const double k = std::abs(sensitivity[i]);
        if (a + p * k <= A) {
            shares[i] = p;
            a += p * k;
        } else {
            // For finite input k is not zero here: a zero k adds nothing to a, which stays within
            // A, so the test above would have passed.
            shares[i] = (A - a) / k;
            break;
        }
    }
    return shares;
}

void check_contingency_factor(BranchParent& branch, double factor) { branch.set_contingency_factor_val(factor); }

void ContingencyResultsReport::add_entry(const ContingencyTableEntry& val) { entries_.push_back(val); }

void ContingencyResultsReport::add(uint64_t time_index, double t_prob, uint64_t mon_idx, uint64_t con_group_idx,
                                   const std::string& area_from, const std::string& area_to,
                                   const std::string& base_name, const std::string& contingency_name,
                                   double base_rating, double contingency_rating, double srap_rating,
                                   const cx& base_flow, const cx& post_contingency_flow, const cx& post_srap_flow,
                                   double base_loading, double post_contingency_loading, double post_srap_loading,
                                   const std::string& msg_ov, const std::string& msg_srap, double srap_power,
                                   bool solved_by_srap) {
    entries_.emplace_back(time_index, t_prob, mon_idx, con_group_idx, area_from, area_to, base_name,
                          contingency_name, base_rating, contingency_rating, srap_rating, base_flow,
                          post_contingency_flow, post_srap_flow, base_loading, post_contingency_loading,
                          post_srap_loading, msg_ov, msg_srap, srap_power, solved_by_srap);
}

void ContingencyResultsReport::merge(const ContingencyResultsReport& other) {
    // A vector cannot insert a range of its own elements, as growing it may invalidate the source
    // iterators; hence the copy.
    if (&other == this) {
        const std::vector<ContingencyTableEntry> copy = entries_;
        entries_.insert(entries_.end(), copy.begin(), copy.end());
        return;
    }
    entries_.insert(entries_.end(), other.entries_.begin(), other.entries_.end());
}

void ContingencyResultsReport::merge(ContingencyResultsReport&& other) {
    // Moving a report into itself would end in the clear below and lose the rows, so this case
    // goes to the copying overload.
    if (&other == this) {
        merge(static_cast<const ContingencyResultsReport&>(other));
        return;
    }
    entries_.insert(entries_.end(), std::make_move_iterator(other.entries_.begin()),
                    std::make_move_iterator(other.entries_.end()));
    // The moved-from rows would otherwise still count in other's size, with their texts in an
    // unspecified state.
    other.entries_.clear();
}

namespace {

// Holds 20 titles, which nCols and get_headers report. to_string has its own header of 19 names,
// so the two lists must not be paired by position.
const std::vector<std::string>& titles() {
    static const std::vector<std::string> kTitles = {"Time idx",
                                                     "Time",
                                                     "Probability cluster",
                                                     "Area 1",
                                                     "Area 2",
                                                     "Monitored",
                                                     "Contingency",
                                                     "Base rating (MW)",
                                                     "Contingency rating (MW)",
                                                     "SRAP rating (MW)",
                                                     "Base flow (MW)",
                                                     "Post-Contingency flow (MW)",
                                                     "Post-SRAP flow (MW)",
                                                     "Base loading (pu)",
                                                     "Post-Contingency loading (pu)",
                                                     "Post-SRAP loading (pu)",
                                                     "Overload",
                                                     "SRAP availability",
                                                     "SRAP Power (MW)",
                                                     "Solved with SRAP"};
    return kTitles;
}

// Built while the module loads.
[[maybe_unused]] const bool kTitlesReady = (titles(), true);

}  // namespace

uint64_t ContingencyResultsReport::nCols() const { return titles().size(); }

std::vector<std::string> ContingencyResultsReport::get_headers() { return titles(); }

std::vector<int32_t> ContingencyResultsReport::get_index() const {
    std::vector<int32_t> idx(entries_.size());
    std::iota(idx.begin(), idx.end(), 0);
    return idx;
}

// The digits apply to the plain real columns; the three flow columns go through complex_to_text
// and keep 6 digits.
std::string ContingencyResultsReport::to_string(int32_t d) const {
    static const std::vector<std::string> kHeader = {
        "time_index",   "t_prob",          "area_from",      "area_to",
        "base_name",    "contingency_name", "base_rating",   "contingency_rating",
        "srap_rating",  "base_flow",       "post_contingency_flow", "post_srap_flow",
        "base_loading", "post_contingency_loading", "post_srap_loading", "msg_ov",
        "msg_srap",     "srap_power",      "solved_by_srap"};
    std::vector<std::vector<std::string>> rows;
    rows.reserve(entries_.size());
    for (const ContingencyTableEntry& e : entries_) {
        // Cells match kHeader by position, so a new column has to be added at the same place in
        // both. The positions of the branch and of the group are not printed.
        rows.push_back({std::to_string(e.time_index), double_to_text(e.t_prob, d), e.area_from, e.area_to,
                        e.base_name, e.contingency_name, double_to_text(e.base_rating, d),
                        double_to_text(e.contingency_rating, d), double_to_text(e.srap_rating, d),
                        complex_to_text(e.base_flow), complex_to_text(e.post_contingency_flow),
                        complex_to_text(e.post_srap_flow), double_to_text(e.base_loading, d),
                        double_to_text(e.post_contingency_loading, d), double_to_text(e.post_srap_loading, d),
                        e.msg_ov, e.msg_srap, double_to_text(e.srap_power, d), e.solved_by_srap ? "true" : "false"});
    }
    return render_bordered_table(kHeader, rows);
}

namespace {

inline void check_below(uint64_t i, uint64_t n) {
    if (i >= n) throw_index_error();
}

// Post-contingency sensitivity of branch m's flow to an injection at each
// bus: PTDF row m plus the outaged branches' rows weighted by their factors.
arma::rowvec srap_sensitivity(uint64_t m, const LinearMultiContingency& mc, const arma::mat& PTDF) {
    // Tested by hand because Armadillo's own bounds checks can be switched off at compile time.
    if (m >= PTDF.n_rows) throw std::out_of_range(contingency_errors::kRowOutOfBounds);
    arma::rowvec s = PTDF.row(m);
    const arma::sp_mat& M = mc.mlodf_factors;
    // Column j of the factors belongs to branch_indices[j], so only positions present in both are
    // used.
    const arma::uword n = std::min<arma::uword>(mc.branch_indices.n_elem, M.n_cols);
    for (arma::uword j = 0; j < n; ++j) {
        for (auto it = M.begin_col(j); it != M.end_col(j); ++it) {
            // The sparse matrix is stored by column, so row m is picked out while walking the
            // stored entries of each column.
            if (it.row() != m) continue;
            const arma::uword b = mc.branch_indices[j];
            if (b >= PTDF.n_rows) throw std::out_of_range(contingency_errors::kRowOutOfBounds);
            // With 0.3 in row m at some bus, 0.5 in the outaged branch's row and a factor of 0.4,
            // the sensitivity at that bus becomes 0.3 + 0.4 * 0.5 = 0.5.
            s += (*it) * PTDF.row(b);
        }
    }
    return s;
}

// The defaults describe a failed check, which is what the empty returns in srap_check give.
struct SrapOutcome {
    bool success = false;
    double power = 0.0;
};

// The SRAP check of monitored branch m; on success the bus shares go into
// the matrix through add(bus, share).
template <typename AddShare>
SrapOutcome srap_check(uint64_t m, double Pc, double rate, double crate, int32_t top_n, double srap_max_power,
                       bool rever_to_nominal, const LinearMultiContingency& mc, const arma::mat& PTDF,
                       const arma::vec& available_power, AddShare&& add) {
    const arma::rowvec sens = srap_sensitivity(m, mc, PTDF);
    struct Candidate {
        arma::uword bus;
        double k;
        double p;
    };
    std::vector<Candidate> eligible;
    for (arma::uword b = 0; b < sens.n_elem; ++b) {
        const double k = sens[b];
        // Written as a negated comparison so that a NaN sensitivity is dropped too.
        if (!(std::abs(k) > 0.001)) continue;
        // Placed after the threshold, so a bus of negligible sensitivity needs no entry in
        // available_power.
        check_below(b, available_power.n_elem);
        const double p = available_power[b];
        if (!(p > 0.0)) continue;
        // Keeps the buses whose sensitivity has the sign of the flow, since lowering injection
        // there shrinks the flow's magnitude. Pc is not zero here: analyze lets through only flows
        // larger in magnitude than the base flow.
        if (Pc > 0.0 ? k > 0.0 : k < 0.0) eligible.push_back({b, k, p});
    }
    const double target = rever_to_nominal ? rate : crate;
    // Signed like the flow when the flow is beyond the target: with a target of 100, a flow of 120
    // needs 20 and a flow of -120 needs -20.
    const double required = Pc > 0.0 ? Pc - target : Pc + target;
    // The strongest buses go first, and ties keep bus order so that results repeat. This must
    // precede the cut to top_n, which would otherwise drop strong candidates.
    if (Pc > 0.0)
        std::stable_sort(eligible.begin(), eligible.end(), [](const Candidate& a, const Candidate& b) { return a.k > b.k; });
    else
        std::stable_sort(eligible.begin(), eligible.end(), [](const Candidate& a, const Candidate& b) { return a.k < b.k; });
    // A negative top_n sets no limit; 0 leaves no candidate, and the check fails.
    if (top_n >= 0 && static_cast<size_t>(top_n) < eligible.size()) eligible.resize(static_cast<size_t>(top_n));
    if (eligible.empty()) return {};

    double moved = 0.0, relief = 0.0;
    for (const Candidate& c : eligible) {
        // Finds the largest relief within srap_max_power. With powers {60, 80}, sensitivities
        // {0.5, 0.4} and a limit of 100, the first bus relieves 30 and the second may move only 40
        // more for 16, so the relief is 46.
        if (moved + c.p <= srap_max_power) {
            relief += c.p * c.k;
            moved += c.p;
        } else {
            relief += c.k * (srap_max_power - moved);
            break;
        }
    }
    // Both sides carry the sign of the sensitivities, so the comparison turns round for a negative
    // flow.
    const bool success = Pc > 0.0 ? relief >= required : relief <= required;
    if (!success) return {};

    arma::vec p(eligible.size()), k(eligible.size());
    for (size_t i = 0; i < eligible.size(); ++i) {
        p[i] = eligible[i].p;
        k[i] = eligible[i].k;
    }
    // Uses the same order as the relief sum. In the example above with 40 required, the shares are
    // 60 and (40 - 30) / 0.4 = 25, which is 85 in total and within the limit of 100.
    const arma::vec shares = compute_srap_powers(p, k, required);
    for (size_t i = 0; i < eligible.size(); ++i) add(eligible[i].bus, shares[i]);
    // Reports the relief on the branch, 40 in that example, and not the 85 moved at the buses;
    // analyze subtracts this figure from the flow. The double cast rounds it to single precision.
    return {true, static_cast<double>(static_cast<float>(std::abs(required)))};
}

}  // namespace

void SrapPowerMatrix::add(uint64_t row, uint64_t col, double share) {
    // Each constructor sets one of the two pointers, so a null dense_ means that sparse_ is in
    // use.
    const uint64_t rows = dense_ ? dense_->n_rows : sparse_->n_rows;
    const uint64_t cols = dense_ ? dense_->n_cols : sparse_->n_cols;
    check_below(row, rows);
    check_below(col, cols);
    // Shares accumulate, because several monitored branches can reach the same bus cell when
    // analyze is given a srap_row.
    if (dense_)
        (*dense_)(row, col) += share;
    else
        (*sparse_)(row, col) += share;
}

void ContingencyResultsReport::analyze(
    uint64_t t, double t_prob, const arma::uvec& mon_idx, const NumericalCircuit& nc, const arma::vec& base_flow,
    const arma::vec& base_loading, const arma::vec& contingency_flows, const arma::vec& contingency_loadings,
    uint64_t contingency_idx, const std::shared_ptr<ContingencyGroup>& contingency_group,
    double contingency_dead_band, const arma::Col<int64_t>& F, const arma::Col<int64_t>& T,
    const arma::uvec& bus_area_indices, const std::deque<std::string>& area_names, bool detailed_massive_report,
    int32_t top_n, bool using_srap, const arma::vec& srap_ratings, double srap_dead_band, double srap_max_power,
    bool srap_rever_to_nominal_rating, const LinearMultiContingency* multi_contingency, const arma::mat* PTDF,
    const arma::vec& available_power, SrapPowerMatrix srap_used_power, std::optional<uint64_t> srap_row) {
    if (!contingency_group) throw std::invalid_argument(contingency_errors::kEmptyGroup);
    const auto& br = nc.passive_branch_data;

    // Every index read per monitored branch, checked before any row is added.
    const uint64_t nflow = std::min({base_flow.n_elem, base_loading.n_elem, contingency_flows.n_elem,
                                     contingency_loadings.n_elem, srap_ratings.n_elem, br.rates.n_elem,
                                     br.contingency_rates.n_elem, static_cast<arma::uword>(br.names.size())});
    const bool with_areas = !area_names.empty();
    // Runs over all monitored branches before the first append, so a bad index found here leaves
    // the report unchanged.
    for (const arma::uword m : mon_idx) {
        // nflow is the shortest length among the eight arrays read by branch, so one test covers
        // them all.
        check_below(m, nflow);
        // Without area names, F, T and bus_area_indices are not read and may be empty.
        if (!with_areas) continue;
        check_below(m, F.n_elem);
        check_below(m, T.n_elem);
        for (const int64_t bus : {F[m], T[m]}) {
            if (bus < 0) throw_index_error();
            check_below(static_cast<uint64_t>(bus), bus_area_indices.n_elem);
            check_below(bus_area_indices[static_cast<arma::uword>(bus)], area_names.size());
        }
    }
    // Indexes without tests of its own and relies on the loop above having covered the same
    // branches.
    auto areas = [&](arma::uword m) -> std::pair<std::string, std::string> {
        if (!with_areas) return {};
        return {area_names[bus_area_indices[static_cast<arma::uword>(F[m])]],
                area_names[bus_area_indices[static_cast<arma::uword>(T[m])]]};
    };

    // Tied to the first group so that base overloads are not repeated for every group. These rows
    // are written even when detailed_massive_report is off.
    if (contingency_idx == 0) {
        for (const arma::uword m : mon_idx) {
            const double P0 = base_flow[m];
            const double rate = br.rates[m];
            // A flow exactly at the rate is no overload, and a NaN flow is skipped.
            if (!(std::abs(P0) > rate)) continue;
            auto [af, at] = areas(m);
            // The loading is recomputed from the flow, not read from base_loading; the small term
            // keeps the quotient finite when the rate is 0.
            entries_.emplace_back(t, t_prob, m, 0, std::move(af), std::move(at), br.names[m], txt::kBase, rate,
                                  br.contingency_rates[m], srap_ratings[m], cx(std::abs(P0), 0.0), cx(0.0),
                                  cx(0.0), std::abs(P0) / (rate + 1e-9), 0.0, 0.0,
                                  txt::kOverloadNotAcceptable, txt::kSrapNotApplicable, 0.0, false);
        }
    }

    const bool srap_possible = using_srap && multi_contingency != nullptr && PTDF != nullptr;
    for (const arma::uword m : mon_idx) {
        const double P0 = base_flow[m];
        const double Pc = contingency_flows[m];
        const double Lc = std::abs(contingency_loadings[m]);
        // The dead band is a fraction of growth: 100 rising to 112 is 0.12 and passes a band of
        // 0.1. A base flow of 0 gives a huge ratio in place of a division by zero.
        if (!(std::abs(Pc) / (std::abs(P0) + 1e-9) - 1.0 > contingency_dead_band)) continue;
        // A dead band of 0 or more already implies growth; with a negative one, these tests still
        // keep out flows that did not grow.
        if (!(Pc != P0) || !(Lc > 1.0) || !(std::abs(Pc) > std::abs(P0))) continue;

        const double rate = br.rates[m];
        const double crate = br.contingency_rates[m];
        const double srate = srap_ratings[m];
        const double r = rate + 1e-9;
        // The thresholds are per unit of the rate, like Lc. A rate of 100, contingency rating 120,
        // SRAP rating 140 and dead band of 10 percent give c = 1.2, s = 1.4 and d = 1.5. A loading
        // of 1.1 is then acceptable as it is, 1.3 is acceptable if the check succeeds, 1.45 is
        // checked but stays not acceptable, and 1.6 is not checked.
        const double c = crate / r;
        const double s = srate / r;
        const double d = s + srap_dead_band / 100.0;

        const char* msg_ov = txt::kOverloadNotAcceptable;
        const char* msg_srap = txt::kSrapNotApplicable;
        double srap_power = 0.0;
        bool solved = false;
        bool check = false;
        bool acceptable = false;
        if (Lc <= c) {
            msg_ov = txt::kOverloadAcceptable;
            msg_srap = txt::kSrapNotNeeded;
        } else if (c < Lc && Lc <= s) {
            // This text stays on the row even when the check fails; solved carries the outcome.
            msg_srap = txt::kSrapApplicable;
            check = true;
            acceptable = true;
        } else if (s < Lc && Lc <= d) {
            // acceptable stays false here, so a successful check sets solved and srap_power
            // without changing the overload verdict.
            check = true;
        } else if (Lc > d) {
            // not acceptable, SRAP not applicable
        } else {
            // Reached only when a threshold is NaN, as ordinary numbers always meet one of the
            // cases above and Lc has already passed the test against 1.
            msg_ov = txt::kError;
            msg_srap = txt::kError;
            srap_power = 99999.999;
        }

        double post_srap = std::abs(Pc);
        if (check && srap_possible) {
            // Shares are added on success alone, at row srap_row if given and at the branch's own
            // position otherwise.
            const SrapOutcome out = srap_check(
                m, Pc, rate, crate, top_n, srap_max_power, srap_rever_to_nominal_rating, *multi_contingency, *PTDF,
                available_power,
                [&](arma::uword bus, double share) { srap_used_power.add(srap_row ? *srap_row : m, bus, share); });
            if (out.success) {
                srap_power = out.power;
                solved = true;
            } else {
                acceptable = false;
            }
            // Floored at 0, since the post-SRAP value is a magnitude; a flow of -130 with a power
            // of 10 gives 120.
            post_srap = std::max(0.0, std::abs(Pc) - srap_power);
            msg_ov = acceptable ? txt::kOverloadAcceptable : txt::kOverloadNotAcceptable;
        } else if (check) {
            // The loading calls for the action but the check cannot run, so the overload counts as
            // not relieved and the post-SRAP flow stays at the post-contingency value.
            msg_ov = txt::kOverloadNotAcceptable;
        }

        // Comes after the check on purpose of order: with the detailed report off, the matrix
        // still receives its shares and only the row is left out.
        if (!detailed_massive_report) continue;
        auto [af, at] = areas(m);
        entries_.emplace_back(t, t_prob, m, contingency_idx, std::move(af), std::move(at), br.names[m],
                              contingency_group->name, rate, crate, srate, cx(std::abs(P0), 0.0),
                              cx(std::abs(Pc), 0.0), cx(post_srap, 0.0), std::abs(base_loading[m]), Lc,
                              post_srap / (rate + 1e-9), msg_ov, msg_srap, srap_power, solved);
    }
}

}  // namespace mivo
