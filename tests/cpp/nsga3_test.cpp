/*
 * Checks a seeded NSGA-III optimizer from its smallest parts up to whole runs on problems with
 * known fronts. The early tests pin exact random draw counts, because one generator feeds the
 * steps in turn and a single extra draw shifts the results that follow. draws_of measures those
 * counts, and population_of writes each row's index into X so the survival tests can tell which
 * rows came through. The optimizer tests pass EchoProblem or a DTLZ problem with options, an
 * evaluation budget, a seed and a verbosity level, then inspect the returned result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "engine/simulations/investments/dtlz_problems.h"
#include "engine/simulations/investments/nsga3_operators.h"
#include "engine/simulations/investments/nsga3_optimizer.h"
#include "engine/simulations/investments/nsga3_records.h"
#include "engine/simulations/investments/nsga3_survival.h"
#include "engine/simulations/investments/reference_directions.h"

using namespace mivo;

namespace {

// Outputs consumed by f, counted against a copy of the source.
template <typename F>
uint64_t draws_of(Nsga3Random& rng, F&& f) {
    // The copy must be taken before f runs, and f must draw from this same rng by reference, or
    // the two states can't be compared.
    Nsga3Random before = rng;
    f();
    // Steps the copy until its state equals that of the used generator; the number of steps is the
    // number of outputs f consumed. If no match turns up within 100000 comparisons, the maximum
    // uint64_t comes back, which fails an equality check against any small expected count.
    for (uint64_t n = 0; n < 100000; ++n) {
        if (before == rng) return n;
        before();
    }
    return std::numeric_limits<uint64_t>::max();
}

// A population with the given objective rows, all feasible.
Nsga3Population population_of(const arma::mat& F, const arma::vec& CV = arma::vec()) {
    Nsga3Population p;
    p.allocate(F.n_rows, 1, F.n_cols, 0);
    p.F = F;
    // X holds the row index as a tag: after selection, a survivor with X = 3 came from row 3. An
    // empty CV argument leaves the zeros set by allocate, so all rows count as feasible.
    for (arma::uword i = 0; i < F.n_rows; ++i) {
        p.X(i, 0) = static_cast<double>(i);
        if (!CV.empty()) p.CV[i] = CV[i];
        // A violation up to 1e-12 still counts as feasible; the flag must agree with CV, so it is
        // derived after CV is filled in.
        p.feasible[i] = p.CV[i] <= 1e-12 ? 1 : 0;
    }
    return p;
}

// A problem whose objectives are its first decisions, with a switch that
// breaks the shape of F.
class EchoProblem : public MultiObjectiveProblem {
public:
    // Bounds default to the unit box; tests overwrite xl and xu afterwards to get a wrong length
    // or a fixed variable.
    EchoProblem(uint64_t nv, uint64_t no) {
        n_var = nv;
        n_obj = no;
        xl.zeros(nv);
        xu.ones(nv);
    }
    void evaluate(const arma::mat& X, arma::mat& F, arma::mat& G) const override {
        // evaluate is const, so the counter is mutable. It lets a test prove that rejected input
        // stops before the first evaluation.
        ++calls;
        // With short_rows set, F gets one row fewer than X, which the optimizer has to detect. The
        // loop below runs over F's own rows, so it stays in range either way.
        F.zeros(X.n_rows - (short_rows ? 1 : 0), n_obj);
        for (arma::uword r = 0; r < F.n_rows; ++r)
            for (arma::uword k = 0; k < n_obj; ++k) F(r, k) = X(r, k % n_var) + static_cast<double>(k);
        // No constraints: G is handed back empty, which the optimizer accepts in the runs that
        // complete.
        G.reset();
    }
    bool short_rows = false;
    mutable int calls = 0;
};

}  // namespace

TEST(Nsga3Random, StandardSequenceAndDraws) {
    Nsga3Random rng(5489);
    // The C++ standard fixes the 10000th output of a 64-bit Mersenne Twister seeded with 5489.
    // Discarding 9999 outputs makes the next call return exactly that value.
    rng.discard(9999);
    EXPECT_EQ(rng(), 9981545732273789042ULL);

    Nsga3Random a(7), b(7);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a(), b());

    // A range of one has a single possible answer, yet a draw is still used up, so the draw count
    // does not depend on the range here.
    EXPECT_EQ(draws_of(a, [&] { EXPECT_EQ(uniform_index(a, 1), 0u); }), 1u);
    EXPECT_EQ(draws_of(a, [&] { uniform_unit(a); }), 1u);
    // The unit interval is half open: the largest output maps to 1 - 2^-53, the largest double
    // below 1, and 2^63, half of the range, maps to exactly 0.5.
    EXPECT_EQ(unit_from_output(std::numeric_limits<uint64_t>::max()), 1.0 - 0x1p-53);
    EXPECT_EQ(unit_from_output(0), 0.0);
    EXPECT_EQ(unit_from_output(uint64_t{1} << 63), 0.5);
    for (int i = 0; i < 1000; ++i) {
        const uint64_t k = uniform_index(a, 7);
        ASSERT_LT(k, 7u);
    }
}

TEST(Nsga3Records, AllocateAndFailure) {
    Nsga3Population p;
    // The arguments are rows, decisions, objectives and constraints. With zero constraints G keeps
    // its 3 rows and has 0 columns, so row counts still agree across the matrices.
    p.allocate(3, 2, 4, 0);
    EXPECT_EQ(p.G.n_rows, 3u);
    EXPECT_EQ(p.G.n_cols, 0u);
    EXPECT_TRUE(arma::all(p.niche == -1));
    EXPECT_TRUE(arma::all(p.CV == 0.0));
    // The failure constructor takes a message and the elapsed time; the other fields must keep
    // empty or zero defaults, so a caller can tell a failed run by completed.
    const Nsga3Result r("bad", 1.5);
    EXPECT_EQ(r.message, "bad");
    EXPECT_EQ(r.elapsed_seconds, 1.5);
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.n_gen, 0u);
    EXPECT_EQ(r.X.n_elem, 0u);
}

TEST(ReferenceDirections, LatticeSizesAndOrder) {
    struct Case {
        uint64_t M, N, rows;
    };
    // A lattice with p divisions has C(M + p - 1, p) rows, and the smallest p reaching N is used.
    // For M = 3, N = 92, p = 12 gives 91, one too few, so p = 13 gives 105. At least one division
    // is used, hence 6 rows for M = 6, N = 2. One objective gives one row, and zero objectives
    // give none.
    for (const Case& c : {Case{3, 92, 105}, Case{3, 91, 91}, Case{5, 92, 126}, Case{2, 92, 92}, Case{3, 10, 10},
                          Case{4, 4, 4}, Case{1, 50, 1}, Case{0, 5, 0}, Case{6, 2, 6}}) {
        const arma::mat D = generate_reference_directions(c.M, c.N);
        ASSERT_EQ(D.n_rows, c.rows) << c.M << " " << c.N;
        if (c.M == 0) continue;
        ASSERT_EQ(D.n_cols, c.M);
        // The set compares rows exactly, so a repeated direction would shrink it below n_rows.
        std::set<std::vector<double>> distinct;
        for (arma::uword r = 0; r < D.n_rows; ++r) {
            EXPECT_NEAR(arma::accu(D.row(r)), 1.0, 1e-12);
            EXPECT_TRUE(arma::all(D.row(r) >= 0.0));
            distinct.insert(arma::conv_to<std::vector<double>>::from(D.row(r)));
        }
        EXPECT_EQ(distinct.size(), D.n_rows);
    }
    const arma::mat D = generate_reference_directions(3, 10);
    // Here p = 3, so coordinates are multiples of 1/3. Rows run in ascending order with the first
    // coordinate changing slowest, an order that breaks ties between directions in niching.
    const arma::mat head = {{0, 0, 1}, {0, 1.0 / 3, 2.0 / 3}, {0, 2.0 / 3, 1.0 / 3}, {0, 1, 0}, {1.0 / 3, 0, 2.0 / 3}};
    EXPECT_TRUE(arma::approx_equal(D.rows(0, 4), head, "absdiff", 1e-15));
    // One division leaves just the unit vectors, starting with (0, 0, 0, 1), which is the identity
    // mirrored left to right.
    const arma::mat U = generate_reference_directions(4, 4);
    EXPECT_TRUE(arma::approx_equal(U, arma::fliplr(arma::mat(4, 4, arma::fill::eye)), "absdiff", 0.0));
    const arma::mat T = generate_reference_directions(2, 92);
    EXPECT_EQ(T(1, 0), 1.0 / 91);
    EXPECT_EQ(T(91, 0), 1.0);
}

TEST(Nsga3Operators, DrawCounts) {
    Nsga3Random rng(11);
    // The fourth variable has equal bounds, so its width is zero; the operators must handle it
    // without dividing by that width.
    const arma::vec xl = {0, 0, 0, 2}, xu = {1, 1, 1, 2};
    // equal parents: one draw per gene, nothing crossed
    arma::rowvec c1 = {0.3, 0.4, 0.5, 2}, c2 = c1;
    EXPECT_EQ(draws_of(rng, [&] { sbx_crossover(c1, c2, xl, xu, 30.0, rng); }), 4u);
    EXPECT_TRUE(arma::all(c1 == c2));
    // mutation probability 1: two draws per gene of positive width, one for the fixed gene
    arma::rowvec m = {0.3, 0.4, 0.5, 5.0};
    // Three genes with positive width take two draws each and the fixed one takes one: 3 * 2 + 1 =
    // 7.
    EXPECT_EQ(draws_of(rng, [&] { polynomial_mutation(m, xl, xu, rng, 1.0, 20.0); }), 7u);
    // The fixed gene started at 5.0, outside its bounds, and is pulled back to the bound.
    EXPECT_EQ(m[3], 2.0);
    // crossing draws 3 for the crossed genes; children stay in the box
    for (int rep = 0; rep < 200; ++rep) {
        arma::rowvec a = {0.0, 0.9, 0.2, 2}, b = {1.0, 0.1, 0.21, 2};
        const uint64_t n = draws_of(rng, [&] { sbx_crossover(a, b, xl, xu, 2.0, rng); });
        // Four genes cost one draw each, and each gene actually crossed costs two more. Up to
        // three can cross, since the fourth has equal parents, so the count is 4, 6, 8 or 10.
        EXPECT_TRUE(n >= 4 && n <= 10 && n % 2 == 0) << n;
        // Mutation follows on a alone, so b is checked as crossover left it. Parents on the
        // bounds, 0.0 and 1.0, put the clamping to the box under strain.
        polynomial_mutation(a, xl, xu, rng, 1.0, 5.0);
        EXPECT_TRUE(arma::all(a >= xl.t()) && arma::all(a <= xu.t()));
        EXPECT_TRUE(arma::all(b >= xl.t()) && arma::all(b <= xu.t()));
    }
    // tournament: feasible against infeasible needs no tie-break; a member against itself does
    Nsga3Population p = population_of(arma::mat(arma::vec{0.0, 1.0}), arma::vec{0.0, 3.0});
    for (int rep = 0; rep < 20; ++rep) {
        // 9 is no valid index in a population of two, so an unset winner would fail the check
        // below.
        uint64_t winner = 9;
        const uint64_t n = draws_of(rng, [&] { winner = binary_tournament(p, rng); });
        // Two draws pick the contestants. If they differ, feasible row 0 beats row 1 outright; if
        // both are the same row, neither dominates and a third draw breaks the tie.
        if (n == 2) EXPECT_EQ(winner, 0u);  // the two indices differed
        else EXPECT_EQ(n, 3u);
    }
    Nsga3Population one = population_of(arma::mat(arma::vec{0.0}));
    EXPECT_EQ(draws_of(rng, [&] { binary_tournament(one, rng); }), 3u);
}

TEST(Nsga3Survival, DominanceAndSorting) {
    // rows: A (1,1), B (1,1) equal, C (2,0), D (2,2) dominated by A, E infeasible CV 0.1, F infeasible CV 0.5
    Nsga3Population p = population_of(arma::mat{{1, 1}, {1, 1}, {2, 0}, {2, 2}, {0, 0}, {0, 0}},
                                      arma::vec{0, 0, 0, 0, 0.1, 0.5});
    // Equal objectives dominate in neither direction, which lets duplicates share a front. Between
    // feasible rows the objectives decide; otherwise feasibility comes first, then the smaller CV.
    EXPECT_FALSE(constraint_dominates(p, 0, 1));
    EXPECT_FALSE(constraint_dominates(p, 1, 0));
    EXPECT_TRUE(constraint_dominates(p, 0, 3));
    EXPECT_TRUE(constraint_dominates(p, 3, 4));
    EXPECT_TRUE(constraint_dominates(p, 4, 5));
    const Nsga3Sorting s = non_dominated_sort(p);
    // E and F have the best objectives, (0, 0), yet rank behind dominated D because they are
    // infeasible. They get separate ranks since 0.1 is below 0.5.
    EXPECT_EQ(arma::conv_to<std::vector<int64_t>>::from(s.rank), (std::vector<int64_t>{0, 0, 0, 1, 2, 3}));
    ASSERT_EQ(s.fronts.size(), 4u);
    EXPECT_EQ(arma::conv_to<std::vector<uint64_t>>::from(s.fronts[0]), (std::vector<uint64_t>{0, 1, 2}));
    // a comparison with NaN counts as neither better nor worse
    Nsga3Population q = population_of(arma::mat{{std::nan(""), 1}, {2, 2}, {1, 1}});
    // Row 0 is (NaN, 1). Against (2, 2) the second objective alone decides, 1 < 2; against (1, 1)
    // it ties, so neither side dominates.
    EXPECT_TRUE(constraint_dominates(q, 0, 1));
    EXPECT_FALSE(constraint_dominates(q, 1, 0));
    EXPECT_FALSE(constraint_dominates(q, 0, 2));
    EXPECT_FALSE(constraint_dominates(q, 2, 0));
}

TEST(Nsga3Survival, LastFrontCases) {
    const arma::mat dirs = generate_reference_directions(2, 5);
    // fronts of sizes 3, 4 and 5 with N = 7: two whole fronts, no draw
    {
        arma::mat F(12, 2);
        // Each front lies on a line of constant sum, 2, then 5, then 14, so members of one front
        // trade off against each other while each later one is dominated by the front before it.
        for (int i = 0; i < 3; ++i) F.row(i) = arma::rowvec{double(i), double(2 - i)};
        for (int i = 0; i < 4; ++i) F.row(3 + i) = arma::rowvec{double(i) + 1.0, double(4 - i)};
        for (int i = 0; i < 5; ++i) F.row(7 + i) = arma::rowvec{double(i) + 5.0, double(9 - i)};
        Nsga3Population R = population_of(F);
        const Nsga3Sorting s = non_dominated_sort(R);
        ASSERT_EQ(s.fronts.size(), 3u);
        Nsga3Random rng(3);
        Nsga3Population S;
        // 3 + 4 fills N exactly, so niching is not needed and the generator must stay untouched.
        // The X tags show that survivors keep front order.
        EXPECT_EQ(draws_of(rng, [&] { S = select_survivors(R, s, 7, dirs, rng, 1e-12); }), 0u);
        EXPECT_TRUE(arma::approx_equal(S.X.col(0), arma::regspace(0, 6), "absdiff", 0.0));
    }
    // fronts 3, 5 and 4 with N = 7: the second front is cut to 4 by niching
    {
        arma::mat F(12, 2);
        for (int i = 0; i < 3; ++i) F.row(i) = arma::rowvec{double(i), double(2 - i)};
        for (int i = 0; i < 5; ++i) F.row(3 + i) = arma::rowvec{double(i) + 1.0, double(5 - i)};
        for (int i = 0; i < 4; ++i) F.row(8 + i) = arma::rowvec{double(i) + 7.0, double(11 - i)};
        Nsga3Population R = population_of(F);
        const Nsga3Sorting s = non_dominated_sort(R);
        Nsga3Random rng(3);
        // Whole fronts go in first and leave K = 7 - 3 = 4 places for the five members of the
        // second front. Which four win is left open, so the checks accept tags from 3 to 7.
        const Nsga3Population S = select_survivors(R, s, 7, dirs, rng, 1e-12);
        ASSERT_EQ(S.size(), 7u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(S.X(i, 0), double(i));
        for (int i = 3; i < 7; ++i) {
            EXPECT_GE(S.X(i, 0), 3.0);
            EXPECT_LE(S.X(i, 0), 7.0);
        }
    }
    // an infeasible last front: CV 0.5, 0.2, 0.2, 0.9 with K = 2 takes the 0.2 members in front order
    {
        Nsga3Population R = population_of(arma::mat{{0, 0}, {1, 1}, {1, 1}, {1, 1}, {1, 1}},
                                          arma::vec{0, 0.5, 0.2, 0.2, 0.9});
        // The sorting is built by hand because the sort would split members with different CV into
        // different fronts. With K = 3 - 1 = 2, rows 2 and 3 win on CV, without a draw.
        Nsga3Sorting s;
        s.rank = arma::Col<int64_t>{0, 1, 1, 1, 1};
        s.fronts = {arma::Col<uint64_t>{0}, arma::Col<uint64_t>{1, 2, 3, 4}};
        Nsga3Random rng(3);
        Nsga3Population S;
        EXPECT_EQ(draws_of(rng, [&] { S = select_survivors(R, s, 3, dirs, rng, 1e-12); }), 0u);
        EXPECT_EQ(arma::conv_to<std::vector<double>>::from(S.X.col(0)), (std::vector<double>{0, 2, 3}));
    }
    // every last-front member on one unused direction: the nearest is picked first
    {
        // Rows 0 and 1 sit on the outer directions, so the middle one has no member yet. Row 3,
        // (0.5, 0.51), is closest to it at about 0.007, against 0.014 for row 2 and 0.021 for row
        // 4. The fronts are set by hand because a real sort would put row 3 in the first one.
        Nsga3Population R = population_of(arma::mat{{0, 1}, {1, 0}, {0.5, 0.52}, {0.5, 0.51}, {0.5, 0.53}});
        Nsga3Sorting s;
        s.fronts = {arma::Col<uint64_t>{0, 1}, arma::Col<uint64_t>{2, 3, 4}};
        s.rank = arma::Col<int64_t>{0, 0, 1, 1, 1};
        const arma::mat three = {{0, 1}, {0.5, 0.5}, {1, 0}};
        Nsga3Random rng(3);
        const Nsga3Population S = select_survivors(R, s, 3, three, rng, 1e-12);
        EXPECT_EQ(S.X(2, 0), 3.0);
    }
}

TEST(Nsga3Survival, Normalisation) {
    Nsga3Population p = population_of(arma::mat{{-1, 5}, {1, 5}, {3, 5}}, arma::vec{0.4, 0, 0});
    // Row 0 is infeasible and must not shape the range: the ideal is 1 rather than -1.
    const arma::vec ideal = ideal_point(p, feasible_members(p)), worst = worst_point(p, feasible_members(p));
    EXPECT_EQ(ideal[0], 1.0);
    EXPECT_EQ(worst[0], 3.0);
    // a zero-length direction acts as (1, 0); the constant objective is not scaled; -1 clamps to 0
    const arma::mat dirs = {{0, 0}, {0, 1}};
    // First objective: (-1 - 1) / (3 - 1) = -1 clamps to 0, and row 2 gives (3 - 1) / 2 = 1. The
    // second has zero range, so 5 - 5 = 0 stays as it is.
    const Nsga3Association a = associate_members(p, {0, 1, 2}, ideal, worst, dirs, 1e-12);
    EXPECT_EQ(a.niche[0], 0);  // (0, 0): both distances 0, first wins
    EXPECT_EQ(a.niche[2], 0);  // (1, 0) lies on the first direction
    EXPECT_NEAR(a.niche_distance[2], 0.0, 1e-15);
    // An empty member list yields zeros instead of infinities left over from a minimum search.
    EXPECT_TRUE(arma::approx_equal(ideal_point(p, {}), arma::vec{0, 0}, "absdiff", 0.0));
}

TEST(Nsga3Optimizer, InputChecks) {
    struct Case {
        uint64_t nv, no;
        size_t xl_len;
        void (*tweak)(Nsga3Options&);
        const char* message;
    };
    // The lambdas capture nothing and so convert to the plain function pointer in Case. A null
    // message marks options that must be accepted: crossover probability may be exactly 0 or 1,
    // and a negative mutation probability counts as not set.
    const std::vector<Case> cases = {
        {0, 2, 0, [](Nsga3Options&) {}, "The problem must expose at least one decision variable."},
        {2, 0, 2, [](Nsga3Options&) {}, "The problem must expose at least one objective."},
        {3, 2, 2, [](Nsga3Options&) {}, "The decision bounds do not match the number of decision variables."},
        {2, 2, 2, [](Nsga3Options& o) { o.reference_directions = arma::mat(3, 3, arma::fill::ones); },
         "The reference-direction dimensionality does not match the number of objectives."},
        {2, 2, 2, [](Nsga3Options& o) { o.normalization_epsilon = 0; }, "The normalization epsilon must be positive."},
        {2, 2, 2, [](Nsga3Options& o) { o.crossover_probability = -0.1; }, "The crossover probability must be in [0, 1]."},
        {2, 2, 2, [](Nsga3Options& o) { o.crossover_probability = 1.01; }, "The crossover probability must be in [0, 1]."},
        {2, 2, 2, [](Nsga3Options& o) { o.crossover_eta = 0; }, "The crossover distribution index must be positive."},
        {2, 2, 2, [](Nsga3Options& o) { o.mutation_probability = 1.5; },
         "The mutation probability must be in [0, 1] when it is set explicitly."},
        {2, 2, 2, [](Nsga3Options& o) { o.mutation_eta = -1; }, "The mutation distribution index must be positive."},
        {2, 2, 2, [](Nsga3Options& o) { o.crossover_probability = 0; o.mutation_probability = -3; }, nullptr},
        {2, 2, 2, [](Nsga3Options& o) { o.crossover_probability = 1; }, nullptr},
    };
    for (const Case& c : cases) {
        EchoProblem problem(c.nv, c.no);
        // Resizing xl alone creates the mismatch case: 3 variables with 2 lower bounds.
        problem.xl.zeros(c.xl_len);
        Nsga3Options o(6, 6, 1e-12, 1.0, 30, 0, 20, 0, 1);
        c.tweak(o);
        const Nsga3Result r = nsga3_optimize(problem, o, 20, 1, 0);
        if (c.message) {
            EXPECT_EQ(r.message, c.message);
            EXPECT_FALSE(r.completed);
            // Checks run before any evaluation, so a rejected call costs no problem evaluations.
            EXPECT_EQ(problem.calls, 0);
            EXPECT_EQ(r.X.n_elem, 0u);
        } else {
            EXPECT_TRUE(r.completed) << r.message;
            EXPECT_EQ(r.message, "NSGA-III optimization completed.");
        }
    }
}

TEST(Nsga3Optimizer, BudgetSizesAndFailures) {
    EchoProblem problem(3, 2);
    // Zero sizes let the optimizer choose. The initial population is evaluated even if the budget
    // is 0, as the wide problem shows.
    Nsga3Options o(0, 0, 1e-12, 1.0, 30, 0, 20, 0, 1);
    Nsga3Result r = nsga3_optimize(problem, o, 4, 1, 0);  // budget at the population size
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(r.n_gen, 0u);
    EXPECT_EQ(r.n_eval, 4u);
    EXPECT_EQ(r.X.n_rows, 4u);
    EchoProblem wide(10, 2);
    EXPECT_EQ(nsga3_optimize(wide, o, 0, 1, 0).X.n_rows, 10u);
    o.population_size = 6;
    o.n_offsprings = 5;  // odd: five children per generation
    r = nsga3_optimize(problem, o, 17, 1, 0);
    // The budget is tested between generations, and a started generation is finished: 6, 11, 16,
    // then 21. As 16 is below 17, a third generation runs and goes past the budget.
    EXPECT_EQ(r.n_gen, 3u);
    EXPECT_EQ(r.n_eval, 21u);
    EXPECT_TRUE(arma::all(arma::vectorise(r.X) >= 0.0) && arma::all(arma::vectorise(r.X) < 1.0 + 1e-15));
    problem.short_rows = true;
    r = nsga3_optimize(problem, o, 17, 1, 0);
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.message, "The objective matrix returned by the problem has invalid dimensions.");
    // The bad matrix comes from the very first evaluation, so nothing is counted as evaluated.
    EXPECT_EQ(r.n_eval, 0u);
    // a fixed variable stays at its bound
    EchoProblem fixed(2, 2);
    fixed.xl = {0.0, 0.25};
    fixed.xu = {1.0, 0.25};
    o.mutation_probability = 1.0;
    // Mutation probability 1 tries to change every gene, which makes the exact comparison with
    // 0.25 a strict one.
    r = nsga3_optimize(fixed, o, 60, 1, 0);
    EXPECT_TRUE(arma::all(r.X.col(1) == 0.25));
}

TEST(Nsga3Optimizer, VerboseLines) {
    EchoProblem problem(2, 2);
    Nsga3Options o(4, 4, 1e-12, 1.0, 30, 0, 20, 0, 1);
    ::testing::internal::CaptureStdout();
    // Level 1 prints nothing; the per-generation lines start at level 2. The budget of 8 allows
    // the initial 4 and one generation of 4.
    nsga3_optimize(problem, o, 8, 1, 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ::testing::internal::CaptureStdout();
    nsga3_optimize(problem, o, 8, 1, 2);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // rfind with position 0 tests for a prefix. The text stops before the rank-0 size, which
    // depends on the run.
    EXPECT_EQ(out.rfind("NSGA-III generation 0, evaluations 4, population 4\nNSGA-III generation 1, evaluations 8, rank-0 size ", 0), 0u) << out;
}

namespace {

// Mean distance from each target point to its nearest row of F.
double igd(const arma::mat& targets, const arma::mat& F) {
    // This measures coverage of the targets: a gap in F raises the mean, while extra points in F
    // don't. targets must have rows, and an empty F gives infinity.
    double sum = 0.0;
    for (arma::uword t = 0; t < targets.n_rows; ++t) {
        double best = std::numeric_limits<double>::infinity();
        for (arma::uword r = 0; r < F.n_rows; ++r) best = std::min(best, arma::norm(F.row(r) - targets.row(t), 2));
        sum += best;
    }
    return sum / static_cast<double>(targets.n_rows);
}

double median_igd(const char* name, uint64_t n_var, uint64_t generations) {
    const Nsga3Options o(91, 91, 1e-12, 1.0, 30, 0, 20, 0, 1);
    const DtlzProblem problem(name, n_var, 3);
    arma::mat targets = generate_reference_directions(3, 91);
    // Lattice rows sum to 1. The DTLZ1 front is the plane with sum 0.5, so rows are halved; the
    // DTLZ2 front is the unit sphere, so rows are scaled to length 1.
    for (arma::uword r = 0; r < targets.n_rows; ++r)
        targets.row(r) *= std::string(name) == "dtlz1" ? 0.5 : 1.0 / arma::norm(targets.row(r), 2);
    std::vector<double> values;
    for (uint64_t seed = 1; seed <= 5; ++seed) {
        // The initial population uses 91 evaluations and each generation 91 more, hence
        // generations + 1. For 250 generations that is 22841.
        const Nsga3Result r = nsga3_optimize(problem, o, 91 * (generations + 1), seed, 0);
        EXPECT_EQ(r.n_gen, generations);
        values.push_back(igd(targets, r.F));
    }
    std::sort(values.begin(), values.end());
    std::printf("%s IGD per seed (sorted): %g %g %g %g %g\n", name, values[0], values[1], values[2], values[3], values[4]);
    // After sorting, index 2 is the median of five, so a single unlucky seed can't fail the test.
    return values[2];
}

}  // namespace

TEST(Nsga3Optimizer, DtlzFrontsAndRepeatability) {
    // final fronts near the true Pareto fronts, median over five seeds
    EXPECT_LE(median_igd("dtlz2", 12, 250), 0.01);
    EXPECT_LE(median_igd("dtlz1", 7, 400), 0.02);

    const Nsga3Options o(91, 91, 1e-12, 1.0, 30, 0, 20, 0, 1);
    const DtlzProblem dtlz2("dtlz2", 12, 3);
    const Nsga3Result r2 = nsga3_optimize(dtlz2, o, 91 * 251, 5, 0);
    // On the true DTLZ2 front the squared objectives sum to 1, so each row is checked separately
    // and not just on average.
    for (arma::uword i = 0; i < r2.F.n_rows; ++i) EXPECT_NEAR(arma::accu(arma::square(r2.F.row(i))), 1.0, 0.05);
    const Nsga3Result again = nsga3_optimize(dtlz2, o, 91 * 251, 5, 0);
    // A zero tolerance demands bit-identical results for the same seed, so the result must depend
    // on nothing but the inputs.
    EXPECT_TRUE(arma::approx_equal(r2.X, again.X, "absdiff", 0.0));
    EXPECT_TRUE(arma::approx_equal(r2.F, again.F, "absdiff", 0.0));
}
