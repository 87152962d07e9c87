// Market clearing in Python: the class ClearingModel (one clearing model on
// its own solver, cleared candidate by candidate) and the module function
// run_heuristic (the whole search on models of its own). Array arguments are
// cast to their declared dtype, taken in C order and flattened row by row; a
// scalar is one element. Results come back as dicts of new numpy arrays.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bindings/binding_helpers.h"
#include "bindings/registration.h"
#include "bindings/study_call.h"
#include "engine/simulations/clearing/clearing_input.h"
#include "engine/simulations/clearing/clearing_model.h"
#include "engine/simulations/clearing/paradox_heuristic.h"

namespace mivo::bindings {

namespace {

using namespace mivo::clearing;

// With forcecast NumPy converts rather than refuses, and an unsafe cast is silent: 1.9 passed for
// an int32 index arrives as 1, and 0.4 in a uint8 mask arrives as 0. The c_style flag makes the
// elements contiguous, which to_vector relies on.
template <typename T>
using Array = py::array_t<T, py::array::c_style | py::array::forcecast>;

// Copies the elements out, so the vector has no tie to the NumPy buffer and can be used after the
// interpreter lock is released. The shape is lost: a 2 by 3 array becomes 6 elements, a[0,0],
// a[0,1], a[0,2], a[1,0] and so on.
template <typename T>
std::vector<T> to_vector(const Array<T>& a) {
    const auto n = static_cast<size_t>(a.size());  // a 0-d array counts as one element
    const T* data = a.data();
    // An empty array gives n = 0, so the range is empty and data is not read through.
    return std::vector<T>(data, data + n);
}

// The array owns its memory, so it outlives the result struct that v belongs to. An empty vector
// gives an array of length 0, not None.
template <typename T>
py::array to_numpy(const std::vector<T>& v) {
    py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
    std::copy(v.begin(), v.end(), a.mutable_data());
    return a;
}

// The Python object's engine model, with the lock that serialises
// concurrent solve_candidate calls on it.
struct BoundClearingModel {
    ClearingModel model;
    // A mutex can be neither copied nor moved, and so neither can this struct. That is why the
    // constructor binding builds it in place behind a unique_ptr.
    std::mutex busy;

    // The input is taken by value and moved on, so passing a temporary from book() adds no copy of
    // the order vectors at this level.
    BoundClearingModel(ClearingInput input, bool verbose, double mip_rel_gap, double time_limit_s)
        : model(std::move(input), verbose, mip_rel_gap, time_limit_s) {}
};

// Copies the 15 arrays and passes them on by position, in the same order as its own parameters.
// Many neighbours share a type (price, power and mav are all double), so a swapped pair would
// still compile; keep this list, the two Python signatures and make_clearing_input in step.
ClearingInput book(const Array<int32_t>& period_idx, const Array<int32_t>& zone, const Array<uint8_t>& is_sell,
                   const Array<double>& price, const Array<double>& power, const Array<double>& mav,
                   const Array<int32_t>& block_idx, const Array<int32_t>& sco_idx, const Array<double>& block_mar,
                   const Array<int32_t>& block_excl_group, const Array<double>& sco_mic,
                   const Array<int32_t>& periods, const Array<double>& import_cap, const Array<double>& export_cap,
                   const Array<double>& france_fixed, double dt, int32_t n_excl_groups) {
    return make_clearing_input(to_vector(period_idx), to_vector(zone), to_vector(is_sell), to_vector(price),
                               to_vector(power), to_vector(mav), to_vector(block_idx), to_vector(sco_idx),
                               to_vector(block_mar), to_vector(block_excl_group), to_vector(sco_mic),
                               to_vector(periods), to_vector(import_cap), to_vector(export_cap),
                               to_vector(france_fixed), dt, n_excl_groups);
}

// Creates Python objects, so the caller must hold the interpreter lock. Every key is set whatever
// optimal says, so a reader of the dict should look at optimal and status before using prices or
// flows.
py::dict clearing_result_to_dict(const CandidateResult& r) {
    py::dict d;
    d["optimal"] = py::bool_(r.optimal);
    d["status"] = py::str(r.status);
    d["welfare"] = py::float_(r.welfare);
    d["prices_es"] = to_numpy(r.prices_es);
    d["prices_pt"] = to_numpy(r.prices_pt);
    d["flow"] = to_numpy(r.flow);
    d["ratio"] = to_numpy(r.ratio);
    d["paradox_net"] = to_numpy(r.paradox_net);
    d["paradox_ratio"] = to_numpy(r.paradox_ratio);
    d["paradox_energy"] = to_numpy(r.paradox_energy);
    d["paradox_cleared"] = to_numpy(r.paradox_cleared);
    d["income_ok"] = py::bool_(r.income_ok);
    d["n_losers"] = py::int_(r.n_losers);
    d["t_milp_s"] = py::float_(r.t_milp_s);
    d["t_lp_s"] = py::float_(r.t_lp_s);
    return d;
}

// Also needs the interpreter lock. best_result has the same keys as a dict from solve_candidate,
// while the entries of iterations carry the masks tried and a shorter set of figures, without
// prices or flows. The list keeps the order of h.iterations.
py::dict heuristic_result_to_dict(const HeuristicResult& h) {
    py::dict d;
    d["best"] = py::int_(h.best);
    d["best_result"] = clearing_result_to_dict(h.best_result);
    py::list iterations;
    for (const HeuristicIteration& it : h.iterations) {
        // A new dict for each pass: one declared outside the loop would put the same object into
        // the list again and again.
        py::dict e;
        e["sco_allowed"] = to_numpy(it.sco_allowed);
        e["block_allowed"] = to_numpy(it.block_allowed);
        e["optimal"] = py::bool_(it.optimal);
        e["welfare"] = py::float_(it.welfare);
        e["income_ok"] = py::bool_(it.income_ok);
        e["n_losers"] = py::int_(it.n_losers);
        e["paradox_net"] = to_numpy(it.paradox_net);
        e["paradox_cleared"] = to_numpy(it.paradox_cleared);
        e["t_milp_s"] = py::float_(it.t_milp_s);
        e["t_lp_s"] = py::float_(it.t_lp_s);
        iterations.append(std::move(e));
    }
    d["iterations"] = std::move(iterations);
    d["t_total_s"] = py::float_(h.t_total_s);
    return d;
}

}  // namespace

void bind_clearing_model(py::module_& m) {
    py::class_<BoundClearingModel, std::unique_ptr<BoundClearingModel>> cls(
        m, "ClearingModel",
        "The clearing of an electricity order book (simple, block and complex orders per period and zone, with the "
        "zones' import and export capacities) as a mixed-integer model on HiGHS, built once from the book's "
        "arrays: solve_candidate clears it with a given set of complex and block orders allowed; run_heuristic "
        "searches the allowed paradoxical orders on models of its own.");
    // A factory returning a unique_ptr is used because the object cannot be moved into place. The
    // book is read from the arrays here, with the interpreter lock held, and later changes to
    // those arrays do not reach the model.
    cls.def(py::init([](const Array<int32_t>& period_idx, const Array<int32_t>& zone, const Array<uint8_t>& is_sell,
                        const Array<double>& price, const Array<double>& power, const Array<double>& mav,
                        const Array<int32_t>& block_idx, const Array<int32_t>& sco_idx,
                        const Array<double>& block_mar, const Array<int32_t>& block_excl_group,
                        const Array<double>& sco_mic, const Array<int32_t>& periods,
                        const Array<double>& import_cap, const Array<double>& export_cap,
                        const Array<double>& france_fixed, double dt, int32_t n_excl_groups, double mip_rel_gap,
                        double time_limit_s, bool verbose) {
                return std::make_unique<BoundClearingModel>(
                    book(period_idx, zone, is_sell, price, power, mav, block_idx, sco_idx, block_mar,
                         block_excl_group, sco_mic, periods, import_cap, export_cap, france_fixed, dt, n_excl_groups),
                    verbose, mip_rel_gap, time_limit_s);
            }),
            py::arg("period_idx"), py::arg("zone"), py::arg("is_sell"), py::arg("price"), py::arg("power"),
            py::arg("mav"), py::arg("block_idx"), py::arg("sco_idx"), py::arg("block_mar"),
            py::arg("block_excl_group"), py::arg("sco_mic"), py::arg("periods"), py::arg("import_cap"),
            py::arg("export_cap"), py::arg("france_fixed"), py::arg("dt"), py::arg("n_excl_groups"),
            py::arg("mip_rel_gap") = -1.0, py::arg("time_limit_s") = -1.0, py::arg("verbose") = false);
    // The order of the two locks matters: the interpreter lock is given up first, then busy is
    // taken. Were busy taken outside the released part, thread A could end its solve and wait for
    // the interpreter lock while still holding busy, and thread B could hold the interpreter lock
    // while waiting for busy; neither would go on.
    cls.def(
        "solve_candidate",
        [](BoundClearingModel& self, const Array<uint8_t>& sco_allowed, const Array<uint8_t>& block_allowed,
           bool use_hint) {
            const std::vector<uint8_t> sco = to_vector(sco_allowed);
            const std::vector<uint8_t> blocks = to_vector(block_allowed);
            // The model is the object's own and the masks are copies: the solve runs without the lock.
            const CandidateResult r = run_study_released([&] {
                // Taken without the interpreter lock, so a waiting thread does not hold it.
                std::lock_guard<std::mutex> guard(self.busy);
                // A reference into the model, so it must be read under busy. A null pointer stands
                // for no hint: use_hint=True with an empty last solution still passes nullptr.
                const std::vector<double>& last = self.model.last_solution();
                return self.model.solve_candidate(sco, blocks, (use_hint && !last.empty()) ? &last : nullptr);
            });
            // The lambda returned the result by value before its guard ended, so another thread
            // may already be solving on this model while the dict is built.
            return clearing_result_to_dict(r);
        },
        py::arg("sco_allowed"), py::arg("block_allowed"), py::arg("use_hint") = false,
        "Clear one candidate subset of allowed paradoxical orders");
    cls.def_property_readonly("n_cols", [](const BoundClearingModel& self) { return self.model.n_cols(); });

    m.def(
        "run_heuristic",
        [](const Array<int32_t>& period_idx, const Array<int32_t>& zone, const Array<uint8_t>& is_sell,
           const Array<double>& price, const Array<double>& power, const Array<double>& mav,
           const Array<int32_t>& block_idx, const Array<int32_t>& sco_idx, const Array<double>& block_mar,
           const Array<int32_t>& block_excl_group, const Array<double>& sco_mic, const Array<int32_t>& periods,
           const Array<double>& import_cap, const Array<double>& export_cap, const Array<double>& france_fixed,
           double dt, int32_t n_excl_groups, int32_t max_iter, int32_t batch, int32_t patience, int32_t depth,
           int32_t max_combo, int32_t n_threads, bool use_hints, double mip_rel_gap, double search_mip_rel_gap,
           double time_limit_s, bool verbose) {
            const ClearingInput input = book(period_idx, zone, is_sell, price, power, mav, block_idx, sco_idx,
                                             block_mar, block_excl_group, sco_mic, periods, import_cap,
                                             export_cap, france_fixed, dt, n_excl_groups);
            // Each option below is overwritten from the Python arguments, so for these fields the
            // defaults that count are those in the py::arg list.
            HeuristicOptions o;
            o.max_iter = max_iter;
            o.batch = batch;
            o.patience = patience;
            o.depth = depth;
            o.max_combo = max_combo;
            o.n_threads = n_threads;
            o.use_hints = use_hints;
            o.mip_rel_gap = mip_rel_gap;
            o.search_mip_rel_gap = search_mip_rel_gap;
            o.time_limit_s = time_limit_s;
            o.verbose = verbose;
            // input and o are captured by reference and stay alive in this frame until the search
            // returns. Both are local to the call, so concurrent calls share neither; only the
            // conversion afterwards needs the interpreter lock.
            const HeuristicResult h = run_study_released([&] { return runHeuristic(input, o); });
            return heuristic_result_to_dict(h);
        },
        py::arg("period_idx"), py::arg("zone"), py::arg("is_sell"), py::arg("price"), py::arg("power"),
        py::arg("mav"), py::arg("block_idx"), py::arg("sco_idx"), py::arg("block_mar"), py::arg("block_excl_group"),
        py::arg("sco_mic"), py::arg("periods"), py::arg("import_cap"), py::arg("export_cap"),
        py::arg("france_fixed"), py::arg("dt"), py::arg("n_excl_groups"), py::arg("max_iter") = 100,
        py::arg("batch") = 4, py::arg("patience") = 3, py::arg("depth") = 6, py::arg("max_combo") = 3,
        py::arg("n_threads") = 1, py::arg("use_hints") = true, py::arg("mip_rel_gap") = -1.0,
        py::arg("search_mip_rel_gap") = -1.0, py::arg("time_limit_s") = -1.0, py::arg("verbose") = false,
        "Run the paradoxical-order heuristic and return the best clearing");
}

}  // namespace mivo::bindings
