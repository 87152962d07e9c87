/*
 * Collects evaluated decision and objective rows, ranks them and turns them into CSV tables. The
 * constructor reserves a fixed number of zero rows, add_evaluation fills them from the top with
 * eval_count as the next free index, and finalize cuts off the unused rows and derives the ranking
 * and best compromise that csv_entries and export_csv_zip write out. Rows must be added before
 * finalize, because it shrinks x and f but leaves max_eval at the old capacity. Objectives are
 * treated as values to minimise.
 */
#include "engine/simulations/investments/investments_evaluation_results.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "engine/assets/all_devices.h"
#include "engine/assets/multi_circuit.h"
#include "engine/devices/investment.h"
#include "engine/simulations/investments/investment_objectives.h"
#include "utils/csv_writer.h"
#include "utils/enumerations.h"
#include "utils/zip_writer.h"

namespace mivo {

namespace {

constexpr const char* kColumnCountError = "Result column count does not match the metadata headers";

// %.17g; every NaN as "nan" whatever its sign bit.
void append_number(std::string& out, double x) {
    if (std::isnan(x)) {
        out += "nan";
        return;
    }
    append_csv_number(out, x);
}

std::string number_text(double x) {
    std::string s;
    append_number(s, x);
    return s;
}

// Header (index label, names), then per row its index and values.
std::string matrix_table(const std::string& index_label, const std::vector<std::string>& names, const arma::mat& M,
                         bool single_row_zero = false) {
    // The columns of x are labelled with the group idtags of the grid given to csv_entries, not
    // with x_names, so this check catches a grid whose group count differs from the evaluated one.
    if (names.size() != M.n_cols) throw std::runtime_error(kColumnCountError);
    std::string out;
    std::vector<std::string> header{index_label};
    header.insert(header.end(), names.begin(), names.end());
    write_csv_row(out, header);
    for (arma::uword r = 0; r < M.n_rows; ++r) {
        append_number(out, single_row_zero ? 0.0 : static_cast<double>(r));
        for (arma::uword c = 0; c < M.n_cols; ++c) {
            out += ',';
            append_number(out, M(r, c));
        }
        out += '\n';
    }
    return out;
}

// Row a dominates row b when it is no greater in each objective and smaller in at least one: (1,
// 2) dominates (1, 3). Equal rows do not dominate each other, so different decisions with the same
// objectives can both stay in the front.
bool dominates(const arma::mat& f, arma::uword a, arma::uword b) {
    bool better = false;
    for (arma::uword j = 0; j < f.n_cols; ++j) {
        if (!(f(a, j) <= f(b, j))) return false;  // NaN counts as neither
        if (f(a, j) < f(b, j)) better = true;
    }
    return better;
}

bool row_failed(const arma::mat& f, arma::uword r) {
    for (arma::uword j = 0; j < f.n_cols; ++j)
        if (f(r, j) >= kInvestmentFailureValue) return true;
    return false;
}

}  // namespace

// x and f take their widths from the name arguments before those are moved away. This relies on
// the class declaring x and f ahead of x_names and f_names, since members are initialised in
// declaration order.
InvestmentsEvaluationResults::InvestmentsEvaluationResults(uint64_t capacity, std::vector<std::string> x_names_,
                                                           std::vector<std::string> f_names_, int32_t plot_x_idx,
                                                           int32_t plot_y_idx)
    : ResultsTemplate("Investments evaluation", arma::vec(), StudyResultsType::InvestmentEvaluations),
      x(capacity, x_names_.size(), arma::fill::zeros),
      f(capacity, f_names_.size(), arma::fill::zeros),
      x_names(std::move(x_names_)),
      f_names(std::move(f_names_)),
      max_eval(capacity),
      plot_x_idx(plot_x_idx),
      plot_y_idx(plot_y_idx) {}

void add_evaluation(InvestmentsEvaluationResults& results, const arma::mat& X, const arma::mat& F) {
    if (X.n_rows != F.n_rows) throw std::invalid_argument(kInvestmentRowCountsDiffer);
    for (arma::uword i = 0; i < X.n_rows; ++i) {
        const uint64_t k = results.eval_count;
        // Checked row by row, so a block that is too long is stored in part: with capacity 3 and
        // two rows recorded, a block of two stores its first row at index 2 and throws on the
        // second.
        if (k >= results.max_eval) throw std::out_of_range(kInvestmentCapacityExceeded);
        if (X.n_cols != results.x.n_cols || F.n_cols != results.f.n_cols)
            throw std::invalid_argument(kInvestmentRowDimensions);
        results.x.row(k) = X.row(i);
        results.f.row(k) = F.row(i);
        ++results.eval_count;
    }
}

void finalize(InvestmentsEvaluationResults& results) {
    const uint64_t n = results.eval_count;
    if (n < results.max_eval) {
        // Zero rows need their own branch, since n - 1 would wrap around for an unsigned n. The
        // widths are kept so that the empty tables still match their headers.
        if (n == 0) {
            results.x.set_size(0, results.x_names.size());
            results.f.set_size(0, results.f_names.size());
        } else {
            results.x = arma::mat(results.x.rows(0, n - 1));
            results.f = arma::mat(results.f.rows(0, n - 1));
        }
    }
    const arma::mat& x = results.x;
    const arma::mat& f = results.f;
    // There is no row to pick as best, so the derived fields are emptied and csv_entries leaves
    // out their tables.
    if (f.n_rows == 0) {
        results.sorting_indices.reset();
        results.best_combination.reset();
        results.best_objectives.reset();
        return;
    }
    // distinct decisions, in order of first appearance
    std::vector<arma::uword> kept;
    std::unordered_set<std::string> seen;
    for (arma::uword r = 0; r < x.n_rows; ++r) {
        std::string key;
        // Decisions are compared after rounding at 0.5, so (0.2, 0.9) and (0, 1) share the key
        // "0,1," and count as one. Only the first such row is ranked, even if a repeat has other
        // objectives.
        for (arma::uword c = 0; c < x.n_cols; ++c) key += x(r, c) >= 0.5 ? "1," : "0,";
        if (seen.insert(key).second) kept.push_back(r);
    }
    std::vector<arma::uword> front, rest;
    for (const arma::uword a : kept) {
        bool dominated = false;
        for (const arma::uword b : kept)
            if (b != a && dominates(f, b, a)) {
                dominated = true;
                break;
            }
        (dominated ? rest : front).push_back(a);
    }
    // From here front holds all the kept rows: the non-dominated ones, then the dominated ones,
    // each part in evaluation order.
    front.insert(front.end(), rest.begin(), rest.end());
    results.sorting_indices.set_size(front.size());
    for (size_t i = 0; i < front.size(); ++i) results.sorting_indices[i] = front[i];

    // Ideal and nadir over the rows that did not fail: one failed row would
    // otherwise stretch every range to about 1e12 and flatten the scores.
    std::vector<arma::uword> bounds;
    for (arma::uword r = 0; r < f.n_rows; ++r)
        if (!row_failed(f, r)) bounds.push_back(r);
    // Keeps bounds non-empty, which bounds.front() below relies on.
    if (bounds.empty())
        for (arma::uword r = 0; r < f.n_rows; ++r) bounds.push_back(r);
    const arma::uword m = f.n_cols;
    arma::vec lo(m), hi(m);
    for (arma::uword j = 0; j < m; ++j) {
        lo[j] = f(bounds.front(), j);
        hi[j] = f(bounds.front(), j);
        for (const arma::uword r : bounds) {
            lo[j] = std::min(lo[j], f(r, j));
            hi[j] = std::max(hi[j], f(r, j));
        }
    }
    arma::uword best = 0;
    double best_score = std::numeric_limits<double>::max();
    for (const arma::uword r : front) {
        // The score is the squared distance to the ideal point, with each objective scaled by its
        // range. For a range of 0 to 10, a value of 5 gives z = 0.5 and adds 0.25.
        double score = 0.0;
        for (arma::uword j = 0; j < m; ++j) {
            const double range = hi[j] - lo[j];
            // An objective that hardly varies cannot separate the rows, and scaling by its range
            // could divide by zero, so it adds nothing.
            if (range > 1e-12) {
                const double z = (f(r, j) - lo[j]) / range;
                score += z * z;
            }
        }
        // Strictly less, so on equal scores the row earlier in the ranking stays, which favours
        // non-dominated rows.
        if (score < best_score) {
            best_score = score;
            best = r;
        }
    }
    results.best_combination = x.row(best).t();
    results.best_objectives = f.row(best).t();
}

std::vector<std::pair<std::string, std::string>> InvestmentsEvaluationResults::csv_entries(
    const MultiCircuit& grid) const {
    // Null groups are skipped, so the columns of x have to correspond to the non-null groups in
    // grid order.
    std::vector<std::string> group_idtags;
    for (const auto& g : grid.investment_groups)
        if (g) group_idtags.push_back(g->idtag);
    ZipEntryList entries;
    entries.emplace_back("results/x.csv", matrix_table("evaluation", group_idtags, x));
    entries.emplace_back("results/f.csv", matrix_table("evaluation", f_names, f));
    if (!sorting_indices.empty()) {
        std::string out = "order,evaluation_index\n";
        for (arma::uword k = 0; k < sorting_indices.n_elem; ++k) {
            append_number(out, static_cast<double>(k));
            out += ',';
            out += std::to_string(sorting_indices[k]);
            out += '\n';
        }
        entries.emplace_back("results/sorting_indices.csv", std::move(out));
    }
    if (!best_combination.empty())
        entries.emplace_back("results/best_combination.csv",
                             matrix_table("result", group_idtags, arma::mat(best_combination.t()), true));
    if (!best_objectives.empty())
        entries.emplace_back("results/best_objectives.csv",
                             matrix_table("result", f_names, arma::mat(best_objectives.t()), true));
    std::vector<DeviceLabelRow> groups;
    for (const auto& g : grid.investment_groups)
        if (g) groups.push_back({g->idtag, g->name, device_type_to_text(g->device_type)});
    entries.emplace_back("metadata/investment_groups.csv", write_csv_table(groups));
    std::string inv = "idtag,name,device_type,device_idtag,group_idtag,group_name,capex,opex,status\n";
    for (const auto& i : grid.investments) {
        if (!i) continue;
        // An investment without a group still gets its row, with empty group cells.
        write_csv_row(inv, {i->idtag, i->name, device_type_to_text(i->device_type), i->device_idtag,
                            i->group ? i->group->idtag : "", i->group ? i->group->name : "", number_text(i->CAPEX),
                            number_text(i->OPEX), i->status ? "1" : "0"});
    }
    entries.emplace_back("metadata/investments.csv", std::move(inv));
    std::string logs = "time,severity,message,device_class,device_property,device,value,expected_value\n";
    for (const LogEntry& e : logger.entries_snapshot())
        write_csv_row(logs, {e.time, log_severity_to_text(e.severity), e.msg, e.device_class, e.device_property,
                             e.device, e.value, e.expected_value});
    entries.emplace_back("reports/logs.csv", std::move(logs));
    return entries;
}

void InvestmentsEvaluationResults::export_csv_zip(const std::string& zip_file_path, const MultiCircuit& grid) const {
    // The entries are built in full before write_zip_archive is called, so an exception from
    // csv_entries comes before any writing.
    write_zip_archive(zip_file_path, csv_entries(grid));
}

}  // namespace mivo
