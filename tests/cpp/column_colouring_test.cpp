/*
 * Checks the grouping of sparse matrix columns in which no two columns of a group share a row.
 * Patterns are built in compressed column form and passed through groups_of. Small ones are
 * compared with groupings worked out by hand; random ones are tested by expect_valid for the
 * properties that a grouping must have, since their exact groups are not known beforehand.
 * Malformed patterns must throw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include "utils/column_colouring.h"

using namespace mivo;

namespace {

struct Pattern {
    explicit Pattern(arma::uword rows_) : n_rows(rows_) {}

    arma::uword n_rows;
    // Starts with 0 and gains the new length of rows after each column, so column j owns the
    // entries from col_ptrs[j] up to, not including, col_ptrs[j + 1].
    std::vector<arma::uword> col_ptrs{0};
    std::vector<arma::uword> rows;

    void column(std::initializer_list<arma::uword> r) {
        rows.insert(rows.end(), r);
        col_ptrs.push_back(rows.size());
    }
};

ColumnGroups groups_of(const Pattern& p) { return group_independent_columns(p.n_rows, p.col_ptrs, p.rows); }

// Every column in exactly one group, ascending within it, and no row shared
// by two columns of a group.
void expect_valid(const Pattern& p, const ColumnGroups& g) {
    const arma::uword n_cols = p.col_ptrs.size() - 1;
    ASSERT_EQ(g.columns.size(), n_cols);
    ASSERT_EQ(g.start.back(), n_cols);
    std::vector<int> seen(n_cols, 0);
    for (arma::uword k = 0; k < g.size(); ++k) {
        EXPECT_LT(g.start[k], g.start[k + 1]) << "empty group " << k;
        std::vector<int> used(p.n_rows, 0);
        for (arma::uword e = g.start[k]; e < g.start[k + 1]; ++e) {
            const arma::uword j = g.columns[e];
            if (e > g.start[k]) {
                EXPECT_LT(g.columns[e - 1], j);
            }
            ++seen[j];
            // The count before the increment must be 0; a second column with the same row finds 1
            // and fails. The counts start afresh for each group.
            for (arma::uword q = p.col_ptrs[j]; q < p.col_ptrs[j + 1]; ++q) EXPECT_EQ(used[p.rows[q]]++, 0);
        }
    }
    for (arma::uword j = 0; j < n_cols; ++j) EXPECT_EQ(seen[j], 1) << j;
}

}  // namespace

TEST(ColumnColouring, HandCases) {
    Pattern diagonal{4};
    for (arma::uword j = 0; j < 4; ++j) diagonal.column({j});
    EXPECT_EQ(groups_of(diagonal).size(), 1u);

    // Tridiagonal 6x6: columns j and j + 3 share no row.
    Pattern tri{6};
    for (arma::uword j = 0; j < 6; ++j) {
        if (j == 0) tri.column({0, 1});
        else if (j == 5) tri.column({4, 5});
        else tri.column({j - 1, j, j + 1});
    }
    const ColumnGroups g = groups_of(tri);
    EXPECT_EQ(g.start, (std::vector<arma::uword>{0, 2, 4, 6}));
    EXPECT_EQ(g.columns, (std::vector<arma::uword>{0, 3, 1, 4, 2, 5}));

    // A full row puts every column in a group of its own; empty columns join
    // the first group.
    Pattern arrow{3};
    arrow.column({0, 1});
    arrow.column({0});
    arrow.column({});
    arrow.column({0, 2});
    const ColumnGroups a = groups_of(arrow);
    EXPECT_EQ(a.start, (std::vector<arma::uword>{0, 2, 3, 4}));
    EXPECT_EQ(a.columns, (std::vector<arma::uword>{0, 2, 1, 3}));

    Pattern none{0};
    EXPECT_EQ(groups_of(none).size(), 0u);
}

TEST(ColumnColouring, RandomPatternsGiveIndependentGroups) {
    std::mt19937 rng(5);
    for (int trial = 0; trial < 20; ++trial) {
        Pattern p{40};
        std::uniform_int_distribution<arma::uword> row(0, 39), len(0, 5);
        for (int j = 0; j < 60; ++j) {
            std::vector<arma::uword> r(len(rng));
            for (auto& x : r) x = row(rng);
            // Sorted and without repeats, because a row drawn twice in one column would trip the
            // count in expect_valid as if two columns shared it.
            std::sort(r.begin(), r.end());
            r.erase(std::unique(r.begin(), r.end()), r.end());
            p.rows.insert(p.rows.end(), r.begin(), r.end());
            p.col_ptrs.push_back(p.rows.size());
        }
        expect_valid(p, groups_of(p));
    }
}

TEST(ColumnColouring, MalformedPatternsAreRefused) {
    const std::vector<arma::uword> rows{0, 1};
    // In turn: no column pointers at all, pointers that end at 1 although there are two row
    // entries, pointers that fall from 2 to 1, and a row index of 1 in a pattern with one row,
    // which gives out_of_range instead.
    EXPECT_THROW(group_independent_columns(2, std::vector<arma::uword>{}, rows), std::invalid_argument);
    EXPECT_THROW(group_independent_columns(2, std::vector<arma::uword>{0, 1}, rows), std::invalid_argument);
    EXPECT_THROW(group_independent_columns(2, std::vector<arma::uword>{0, 2, 1, 2}, rows), std::invalid_argument);
    EXPECT_THROW(group_independent_columns(1, std::vector<arma::uword>{0, 2}, rows), std::out_of_range);
}
