#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <complex>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include <armadillo>

#include "utils/sparse_lu.h"

using namespace mivo;

namespace {

// A random, strongly diagonal sparse matrix with a structurally unsymmetric
// pattern.
arma::sp_mat random_system(arma::uword n, int seed) {
    arma::arma_rng::set_seed(seed);
    arma::sp_mat A = arma::sprandu<arma::sp_mat>(n, n, 0.02);
    A.diag() += 5.0 + arma::vec(n, arma::fill::randu);
    return A;
}

}  // namespace

TEST(SparseLU, SolvesAgainstDenseReferenceForManyRightHandSides) {
    const arma::sp_mat A = random_system(300, 1);
    SparseLuReal lu;
    ASSERT_EQ(lu.factorize(A), SparseLuStatus::Ok);
    EXPECT_FALSE(lu.reused_ordering());
    EXPECT_EQ(lu.n(), 300u);

    arma::arma_rng::set_seed(2);
    arma::mat B(300, 4, arma::fill::randu);
    const arma::mat expected = arma::solve(arma::mat(A), B);
    arma::mat X = B;
    ASSERT_EQ(lu.solve(X), SparseLuStatus::Ok);
    EXPECT_LT(arma::abs(X - expected).max(), 1e-10);

    // One column at a time gives the same.
    arma::vec b = B.col(2);
    ASSERT_EQ(lu.solve(b), SparseLuStatus::Ok);
    EXPECT_LT(arma::abs(b - expected.col(2)).max(), 1e-10);
}

TEST(SparseLU, RefactorisationReusesTheOrderingOnlyForTheSameSize) {
    arma::sp_mat A = random_system(200, 3);
    SparseLuReal lu;
    ASSERT_EQ(lu.factorize(A), SparseLuStatus::Ok);

    // New values on the same pattern, plus one extra entry: the ordering is
    // kept and the solution is still exact.
    A *= 2.0;
    A(7, 150) = 0.5;
    ASSERT_EQ(lu.refactorize(A), SparseLuStatus::Ok);
    EXPECT_TRUE(lu.reused_ordering());
    const arma::vec b = arma::linspace(1.0, 2.0, 200);
    arma::vec x = b;
    ASSERT_EQ(lu.solve(x), SparseLuStatus::Ok);
    EXPECT_LT(arma::abs(A * x - b).max(), 1e-10);

    // Another size: a fresh analysis.
    const arma::sp_mat C = random_system(50, 4);
    ASSERT_EQ(lu.refactorize(C), SparseLuStatus::Ok);
    EXPECT_FALSE(lu.reused_ordering());
    arma::vec y = arma::ones(50);
    ASSERT_EQ(lu.solve(y), SparseLuStatus::Ok);
    EXPECT_LT(arma::abs(C * y - arma::ones(50)).max(), 1e-10);
}

TEST(SparseLU, ReportsBadMatricesWithoutCrashing) {
    SparseLuReal lu;
    arma::vec b = {1.0, 2.0};
    EXPECT_EQ(lu.solve(b), SparseLuStatus::NotFactorized);

    // Singular: the second row is twice the first.
    arma::sp_mat S(2, 2);
    S(0, 0) = 1.0;
    S(0, 1) = 2.0;
    S(1, 0) = 2.0;
    S(1, 1) = 4.0;
    EXPECT_EQ(lu.factorize(S), SparseLuStatus::Singular);
    EXPECT_FALSE(lu.factorized());
    EXPECT_EQ(lu.solve(b), SparseLuStatus::NotFactorized);
    EXPECT_DOUBLE_EQ(b[0], 1.0);  // untouched

    // An empty column is singular too.
    arma::sp_mat Z(3, 3);
    Z(0, 0) = 1.0;
    Z(2, 2) = 1.0;
    EXPECT_EQ(lu.factorize(Z), SparseLuStatus::Singular);

    arma::sp_mat N = arma::speye<arma::sp_mat>(2, 2);
    N(1, 1) = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(lu.factorize(N), SparseLuStatus::NonFinite);
    N(1, 1) = std::numeric_limits<double>::infinity();
    EXPECT_EQ(lu.refactorize(N), SparseLuStatus::NonFinite);

    EXPECT_EQ(lu.factorize(arma::sp_mat(2, 3)), SparseLuStatus::NotSquare);

    ASSERT_EQ(lu.factorize(arma::speye<arma::sp_mat>(2, 2)), SparseLuStatus::Ok);
    arma::vec wrong = {1.0, 2.0, 3.0};
    EXPECT_EQ(lu.solve(wrong), SparseLuStatus::SizeMismatch);
    EXPECT_EQ(wrong.n_elem, 3u);

    // An empty system is solved trivially.
    ASSERT_EQ(lu.factorize(arma::sp_mat(0, 0)), SparseLuStatus::Ok);
    arma::vec none;
    EXPECT_EQ(lu.solve(none), SparseLuStatus::Ok);
}

TEST(SparseLU, SolvesComplexSystems) {
    arma::sp_cx_mat Y(3, 3);
    const std::complex<double> y(1.0, -10.0);
    Y(0, 0) = 2.0 * y + std::complex<double>(0.0, 0.1);
    Y(0, 1) = -y;
    Y(1, 0) = -y;
    Y(1, 1) = 2.0 * y;
    Y(1, 2) = -y;
    Y(2, 1) = -y;
    Y(2, 2) = y + std::complex<double>(0.5, 0.0);
    const arma::cx_vec b = {{1.0, 0.5}, {0.0, -1.0}, {2.0, 0.0}};
    arma::cx_vec x;
    ASSERT_EQ(sparse_solve(Y, b, x), SparseLuStatus::Ok);
    EXPECT_LT(arma::abs(arma::cx_mat(Y) * x - b).max(), 1e-12);

    SparseLuComplex lu;
    ASSERT_EQ(lu.factorize(Y), SparseLuStatus::Ok);
    ASSERT_EQ(lu.refactorize(Y * 3.0), SparseLuStatus::Ok);
    EXPECT_TRUE(lu.reused_ordering());
    arma::cx_vec z = b;
    ASSERT_EQ(lu.solve(z), SparseLuStatus::Ok);
    EXPECT_LT(arma::abs(z - x / 3.0).max(), 1e-12);
}

TEST(SparseLU, RefactorisationWithADegradedPivotIsRedoneAfresh) {
    // First values: diagonal pivots. Second values on the same pattern: the
    // kept pivot order would divide by 1e-14; the result must still be exact.
    arma::sp_mat A(2, 2);
    A(0, 0) = 4.0;
    A(0, 1) = 1.0;
    A(1, 0) = 1.0;
    A(1, 1) = 4.0;
    SparseLuReal lu(SparseLuOptions::power_flow());
    ASSERT_EQ(lu.factorize(A), SparseLuStatus::Ok);

    arma::sp_mat B = A;
    B(0, 0) = 1e-14;
    B(0, 1) = 1.0;
    B(1, 0) = 1.0;
    B(1, 1) = 1.0;
    ASSERT_EQ(lu.refactorize(B), SparseLuStatus::Ok);
    EXPECT_FALSE(lu.refactorized());
    // Exact solution of B x = (1, 2): x1 = (2 - 1) / (1 - 1e-14) ... solved densely.
    const arma::vec b = {1.0, 2.0};
    const arma::vec expected = arma::solve(arma::mat(B), b);
    arma::vec x = b;
    ASSERT_EQ(lu.solve(x), SparseLuStatus::Ok);
    EXPECT_LT(arma::abs(x - expected).max(), 1e-12);

    // Values close to the first ones keep the analysis and the pivot order.
    arma::sp_mat C = A * 1.5;
    ASSERT_EQ(lu.refactorize(C), SparseLuStatus::Ok);
    ASSERT_EQ(lu.refactorize(C * 1.1), SparseLuStatus::Ok);
    EXPECT_TRUE(lu.refactorized());
    x = b;
    ASSERT_EQ(lu.solve(x), SparseLuStatus::Ok);
    EXPECT_LT(arma::abs(arma::mat(C * 1.1) * x - b).max(), 1e-12);
}

TEST(SparseLU, PatternThatChangesBetweenStepsIsAnalysedAgain) {
    // Two coupled blocks, then the coupling removed (an island splits): the
    // second matrix has fewer entries and must be solved exactly as well.
    arma::sp_mat A = random_system(60, 7);
    A(10, 40) = 0.7;
    A(40, 10) = 0.7;
    SparseLuReal lu(SparseLuOptions::power_flow());
    ASSERT_EQ(lu.factorize(A), SparseLuStatus::Ok);
    arma::sp_mat split = A;
    split(10, 40) = 0.0;
    split(40, 10) = 0.0;
    ASSERT_EQ(lu.refactorize(split), SparseLuStatus::Ok);
    EXPECT_FALSE(lu.refactorized());
    const arma::vec b = arma::linspace(-1.0, 1.0, 60);
    arma::vec x = b;
    ASSERT_EQ(lu.solve(x), SparseLuStatus::Ok);
    EXPECT_LT(arma::abs(arma::solve(arma::mat(split), b) - x).max(), 1e-10);
    // And back to the first pattern.
    ASSERT_EQ(lu.refactorize(A), SparseLuStatus::Ok);
    x = b;
    ASSERT_EQ(lu.solve(x), SparseLuStatus::Ok);
    EXPECT_LT(arma::abs(arma::solve(arma::mat(A), b) - x).max(), 1e-10);
}

TEST(SparseLU, ComplexRefactorisationMatchesDenseSolve) {
    arma::arma_rng::set_seed(11);
    arma::sp_cx_mat A(arma::sprandu<arma::sp_mat>(80, 80, 0.05), arma::sprandu<arma::sp_mat>(80, 80, 0.05));
    A.diag() += arma::cx_vec(80, arma::fill::ones) * std::complex<double>(6.0, 2.0);
    SparseLuComplex lu(SparseLuOptions::power_flow());
    ASSERT_EQ(lu.factorize(A), SparseLuStatus::Ok);
    const arma::sp_cx_mat B = A * std::complex<double>(1.2, -0.1);
    ASSERT_EQ(lu.refactorize(B), SparseLuStatus::Ok);
    EXPECT_TRUE(lu.refactorized());
    arma::cx_vec b(80, arma::fill::ones);
    arma::cx_vec x = b;
    ASSERT_EQ(lu.solve(x), SparseLuStatus::Ok);
    EXPECT_LT(arma::abs(arma::solve(arma::cx_mat(B), b) - x).max(), 1e-10);
}

// Solves on one factorisation from many threads at once, with right-hand side
// counts around KLU's chunk of four: every result equals the solve made alone,
// bit for bit, for real and complex systems.
TEST(SparseLU, ConcurrentSolvesOnOneFactorisationMatchTheSequentialOnes) {
    const arma::sp_mat A = random_system(400, 5);
    const arma::sp_cx_mat Z(A, arma::sp_mat(A.t()) * 0.5);
    SparseLuReal lu;
    SparseLuComplex zlu;
    ASSERT_EQ(lu.factorize(A), SparseLuStatus::Ok);
    ASSERT_EQ(zlu.factorize(Z), SparseLuStatus::Ok);
    constexpr int kCalls = 48;
    std::vector<arma::mat> rhs(kCalls), alone(kCalls), together(kCalls);
    std::vector<arma::cx_mat> zrhs(kCalls), zalone(kCalls), ztogether(kCalls);
    arma::arma_rng::set_seed(9);
    for (int k = 0; k < kCalls; ++k) {
        rhs[k] = arma::mat(400, 1 + k % 6, arma::fill::randu);
        zrhs[k] = arma::cx_mat(rhs[k], arma::fliplr(rhs[k]));
        alone[k] = rhs[k];
        zalone[k] = zrhs[k];
        ASSERT_EQ(lu.solve(alone[k]), SparseLuStatus::Ok);
        ASSERT_EQ(zlu.solve(zalone[k]), SparseLuStatus::Ok);
    }
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int w = 0; w < 8; ++w)
        threads.emplace_back([&, w] {
            for (int rep = 0; rep < 20; ++rep)
                for (int k = w; k < kCalls; k += 8) {
                    together[k] = rhs[k];
                    ztogether[k] = zrhs[k];
                    if (lu.solve(together[k]) != SparseLuStatus::Ok) ++failures;
                    if (zlu.solve(ztogether[k]) != SparseLuStatus::Ok) ++failures;
                    if (!arma::approx_equal(together[k], alone[k], "absdiff", 0.0) ||
                        !arma::approx_equal(ztogether[k], zalone[k], "absdiff", 0.0))
                        ++failures;
                }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
}

// Factorisations that start from a reference depend only on the reference
// and the matrix, whatever was factorised in between (here a matrix whose
// kept pivots degrade, so that it is factorised afresh with other pivots);
// the reference itself gets exactly the factors of a fresh factorisation.
TEST(SparseLU, FactorisationsFromTheReferenceForgetTheOnesBetween) {
    arma::sp_mat A(3, 3);
    A(0, 0) = 4.0;
    A(0, 1) = 1.0;
    A(1, 0) = 1.0;
    A(1, 1) = 4.0;
    A(1, 2) = 0.5;
    A(2, 1) = 0.5;
    A(2, 2) = 3.0;
    arma::sp_mat B = A;  // the pivot order of A would divide by 1e-14
    B(0, 0) = 1e-14;
    B(1, 1) = 1.0;
    const arma::sp_mat C = A * 1.3;
    const arma::vec b = {1.0, -2.0, 0.5};
    auto solved = [&](const SparseLuReal& lu) {
        arma::vec x = b;
        EXPECT_EQ(lu.solve(x), SparseLuStatus::Ok);
        return x;
    };
    auto same = [](const arma::vec& x, const arma::vec& y) {
        return std::memcmp(x.memptr(), y.memptr(), x.n_elem * sizeof(double)) == 0;
    };

    SparseLuReal fresh(SparseLuOptions::power_flow());
    ASSERT_EQ(fresh.factorize(A), SparseLuStatus::Ok);
    const arma::vec xA = solved(fresh);

    SparseLuReal lu(SparseLuOptions::power_flow());
    EXPECT_FALSE(lu.has_reference());
    ASSERT_EQ(lu.set_reference(A), SparseLuStatus::Ok);
    EXPECT_TRUE(lu.has_reference());
    EXPECT_TRUE(lu.is_reference(A));
    EXPECT_FALSE(lu.is_reference(C));
    EXPECT_TRUE(same(solved(lu), xA));
    ASSERT_EQ(lu.refactorize_from_reference(C), SparseLuStatus::Ok);
    const arma::vec xC = solved(lu);

    SparseLuReal other(SparseLuOptions::power_flow());
    ASSERT_EQ(other.set_reference(A), SparseLuStatus::Ok);
    ASSERT_EQ(other.refactorize(B), SparseLuStatus::Ok);
    EXPECT_FALSE(other.refactorized());  // factorised afresh, another pivot order
    ASSERT_EQ(other.refactorize_from_reference(C), SparseLuStatus::Ok);
    EXPECT_TRUE(same(solved(other), xC));
    ASSERT_EQ(other.refactorize(B), SparseLuStatus::Ok);
    ASSERT_EQ(other.refactorize_from_reference(A), SparseLuStatus::Ok);
    EXPECT_TRUE(same(solved(other), xA));
    ASSERT_EQ(other.refactorize(C), SparseLuStatus::Ok);
    ASSERT_EQ(other.refactorize_from_reference(A), SparseLuStatus::Ok);
    EXPECT_TRUE(same(solved(other), xA));

    // A new analysis drops the reference; a singular one is not kept.
    ASSERT_EQ(other.factorize(A), SparseLuStatus::Ok);
    EXPECT_FALSE(other.has_reference());
    arma::sp_mat S(2, 2);
    S(0, 0) = 1.0;
    S(0, 1) = 2.0;
    S(1, 0) = 2.0;
    S(1, 1) = 4.0;
    EXPECT_EQ(other.set_reference(S), SparseLuStatus::Singular);
    EXPECT_FALSE(other.has_reference());
}
