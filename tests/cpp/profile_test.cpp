/*
 * Exercises a container of one value per time step that is held either as a sparse part, with a
 * default and a map of entries, or as a dense vector. The SparseArray tests take the sparse part
 * alone: what gets stored, what is refused and what a refusal leaves behind. The Profile tests
 * show which calls pick the form: set keeps it, fill and init_sparse give the sparse one, and
 * init_dense and init_from_values compare the share of defaults with a threshold. A profile also
 * has a default of its own, apart from that of its sparse part, and the later tests chain changes
 * to keep the two distinct.
 */
#include <gtest/gtest.h>

#include "test_support.h"

#include <cmath>
#include <limits>
#include <memory>

#include "engine/devices/bus.h"
#include "utils/profile.h"

using mivo::Profile;
using mivo::SparseArray;
using mivo::testing_support::error_text;

namespace {
// NaN is unequal even to itself, so with it as the default no value ever counts as equal to the
// default.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TEST(SparseArray, SetStoresOnlyValuesThatDifferFromTheDefault) {
    SparseArray<double> a(10, 0.0);
    a.set(3, 0.0);
    a.set(4, -0.0);  // equal to +0.0
    EXPECT_TRUE(a.data().empty());
    a.set(3, 2.5);
    EXPECT_EQ(a.get(3), 2.5);
    // Setting the default erases the stored 2.5 instead of storing a zero, so the map holds no
    // redundant entry.
    a.set(3, 0.0);
    EXPECT_TRUE(a.data().empty());
    a.set(9, 1.0);
    EXPECT_EQ(a.get(9), 1.0);
    EXPECT_EQ(a.get(1000), 0.0);  // get never fails
}

TEST(SparseArray, NaNAlwaysDiffers) {
    SparseArray<double> a(4, kNaN);
    a.set(3, kNaN);
    // The NaN is stored although the default is NaN too. One entry in four places gives a sparsity
    // of 1 - 1/4 = 0.75.
    EXPECT_EQ(a.data().size(), 1u);
    EXPECT_DOUBLE_EQ(a.sparsity(), 0.75);
}

TEST(SparseArray, Failures) {
    SparseArray<double> a(10, 0.0);
    EXPECT_THROW(a.set(10, 1.0), std::length_error);
    EXPECT_EQ(error_text([&] { a.set(10, 1.0); }), "Index out of bounds");
    EXPECT_TRUE(a.data().empty());

    SparseArray<double> blank;  // the state of a dense profile's sparse part
    // The unary plus turns each lambda into a plain function pointer, which gives the braced list
    // a single element type.
    for (auto op : {+[](SparseArray<double>& s) { s.set(0, 1.0); }, +[](SparseArray<double>& s) { s.resize(3); },
                    +[](SparseArray<double>& s) { s.fill(1.0); }}) {
        EXPECT_EQ(error_text([&] { op(blank); }), "Uninitialized profile!");
    }
    // Reading stays possible where writing is refused: get gives the zero value, the list is
    // empty, and the sparsity of zero places is NaN.
    EXPECT_EQ(blank.get(5), 0.0);
    EXPECT_TRUE(blank.to_list().empty());
    EXPECT_TRUE(std::isnan(blank.sparsity()));
}

// A size no vector could hold is refused; the array is left as it was.
TEST(SparseArray, SizesBeyondWhatAVectorHoldsAreRefused) {
    // This is one more than the largest ptrdiff_t, or 2^63 on a 64-bit platform. The cast comes
    // before the addition because the sum would overflow the signed type.
    const size_t too_many = static_cast<size_t>(std::numeric_limits<std::ptrdiff_t>::max()) + 1;
    EXPECT_EQ(error_text([&] { SparseArray<double>(too_many, 1.0); }),
              "cannot create std::vector larger than max_size()");
    EXPECT_THROW(SparseArray<bool>(SIZE_MAX, true), std::length_error);
    EXPECT_THROW((Profile<double>(too_many, 1.0, true)), std::length_error);
    EXPECT_THROW((Profile<double>(too_many, 1.0, false)), std::length_error);
    SparseArray<double> a(3, 0.0);
    a.set(1, 2.0);
    EXPECT_THROW(a.resize(too_many), std::length_error);
    EXPECT_THROW(a.init(SIZE_MAX, 1.0, {}), std::length_error);
    EXPECT_EQ(a.size(), 3u);
    EXPECT_EQ(a.get(1), 2.0);
    SparseArray<bool> largest(too_many - 1, true);  // accepted: only to_list would need the memory
    EXPECT_EQ(largest.size(), too_many - 1);
}

TEST(SparseArray, ResizeFillAndInit) {
    SparseArray<double> a(10, 0.0);
    a.set(2, 1.0);
    a.set(7, 2.0);
    a.resize(20);
    EXPECT_EQ(a.data().size(), 2u);
    EXPECT_EQ(a.get(15), 0.0);
    // Shrinking drops the entries past the new end: index 7 goes and index 2 stays. Growing before
    // that kept both.
    a.resize(4);
    EXPECT_EQ(a.data().size(), 1u);
    EXPECT_EQ(a.size(), 4u);
    a.resize(0);
    EXPECT_TRUE(a.data().empty());

    SparseArray<double> b(5, 0.0);
    b.set(1, 3.0);
    b.fill(7.0);
    EXPECT_EQ(b.size(), 5u);
    EXPECT_TRUE(b.data().empty());
    EXPECT_EQ(b.get(4), 7.0);

    SparseArray<double> c;
    // Neither entry could come from set: the one at 2 equals the default, and the one at 7 lies
    // past the end of five places.
    c.init(5, 1.0, {{2, 1.0}, {7, 3.0}});  // kept as given
    EXPECT_EQ(c.get(2), 1.0);
    EXPECT_EQ(c.get(7), 3.0);
    // The list covers places 0 to 4 only, so entry 7 does not appear in it, while the sparsity
    // counts both entries: 1 - 2/5 = 0.6.
    EXPECT_EQ(c.to_list(), std::vector<double>(5, 1.0));
    EXPECT_DOUBLE_EQ(c.sparsity(), 0.6);
    EXPECT_EQ(error_text([&] { c.set(7, 4.0); }), "Index out of bounds");
}

TEST(SparseArray, PointerElementsCompareByIdentity) {
    auto b1 = std::make_shared<mivo::Bus>();
    auto b2 = std::make_shared<mivo::Bus>(*b1);  // equal contents, another object
    SparseArray<std::shared_ptr<mivo::Bus>> a(3, b1);
    a.set(0, b1);
    EXPECT_TRUE(a.data().empty());
    // The pointers are compared, not the buses behind them. If equal contents were enough, b2
    // would not be stored and the read would give back b1. Null is likewise an ordinary value that
    // differs from the default.
    a.set(1, b2);
    a.set(2, nullptr);
    EXPECT_EQ(a.data().size(), 2u);
    EXPECT_EQ(a.get(1), b2);
    EXPECT_EQ(a.get(2), nullptr);
}

TEST(Profile, SparseAndDenseConstruction) {
    Profile<double> s(24, 1.0);
    EXPECT_TRUE(s.is_sparse());
    EXPECT_EQ(s.size(), 24u);
    EXPECT_TRUE(s.dense_array().empty());
    EXPECT_EQ(s.get(23), 1.0);
    // Past the end the sparse form answers with its default, while the dense form below throws, so
    // a reader cannot rely on either without knowing the form.
    EXPECT_EQ(s.get(100), 1.0);

    Profile<double> d(24, 1.0, false);
    EXPECT_FALSE(d.is_sparse());
    EXPECT_EQ(d.dense_array().size(), 24u);
    EXPECT_THROW(d.get(24), std::out_of_range);
    // In dense form the sparse part is left uninitialized with size 0, so the profile's size has
    // to come from the dense vector.
    EXPECT_FALSE(d.sparse_array().initialized());
    EXPECT_EQ(d.sparse_array().size(), 0u);
    EXPECT_EQ(d.sparsity_threshold(), 0.85);
}

TEST(Profile, SetNeverChangesStorageAndFailsPastTheEnd) {
    Profile<double> s(3, 0.0);
    EXPECT_EQ(error_text([&] { s.set(3, 1.0); }), "Index out of bounds");
    // All three places now differ from the default, and the profile still stays sparse with three
    // entries: set never weighs the share of defaults.
    for (size_t t = 0; t < 3; ++t) s.set(t, 5.0);
    EXPECT_TRUE(s.is_sparse());
    EXPECT_EQ(s.sparse_array().data().size(), 3u);

    Profile<double> d(3, 0.0, false);
    // A dense set past the end throws length_error, as the sparse one does, and not the
    // out_of_range of a dense get.
    EXPECT_THROW(d.set(3, 1.0), std::length_error);
    EXPECT_EQ(d.to_list(), std::vector<double>(3, 0.0));  // untouched
    d.set(2, 4.0);
    EXPECT_EQ(d.get(2), 4.0);
    EXPECT_FALSE(d.is_sparse());
}

TEST(Profile, FillMakesASparseConstant) {
    Profile<double> d(24, 1.0, false);
    d.set(3, 9.0);
    // The 24 places are known only from the dense vector, so their number must be taken over
    // before that vector is emptied. Unlike a fill on the sparse part alone, this also changes the
    // profile's own default.
    d.fill(5.0);
    EXPECT_TRUE(d.is_sparse());
    EXPECT_EQ(d.size(), 24u);
    EXPECT_TRUE(d.dense_array().empty());
    EXPECT_TRUE(d.sparse_array().data().empty());
    EXPECT_EQ(d.default_value(), 5.0);
    EXPECT_EQ(d.to_list(), std::vector<double>(24, 5.0));
}

// The share must be strictly above the threshold. With a threshold of 1.0 even 100 equal values
// stay dense, and with -0.1 a share of 0 is enough for a sparse form holding 100 entries.
TEST(Profile, InitDenseChoosesStorageByShareOfDefaults) {
    struct Case {
        size_t equal;
        double threshold;
        bool sparse;
    };
    // 86 of 100 equal to the default is above 0.85; 85 of 100 is not.
    for (const Case c : {Case{86, 0.85, true}, Case{85, 0.85, false}, Case{100, 1.0, false}, Case{0, -0.1, true}}) {
        Profile<double> p(100, 0.0);
        p.set_sparsity_threshold(c.threshold);
        std::vector<double> values(100, 0.0);
        // The values i + 1 are never 0.0, so exactly the first c.equal places match the default.
        for (size_t i = c.equal; i < 100; ++i) values[i] = static_cast<double>(i) + 1.0;
        p.init_dense(values);
        EXPECT_EQ(p.is_sparse(), c.sparse) << c.equal << " " << c.threshold;
        EXPECT_EQ(p.to_list(), values);
        if (c.sparse) {
            EXPECT_EQ(p.sparse_array().data().size(), 100 - c.equal);
            EXPECT_TRUE(p.dense_array().empty());
        }
    }
}

TEST(Profile, InitDenseEdgeCases) {
    Profile<double> p(24, 0.0);
    // An empty input gives a dense profile of size 0; the former 24 places are not kept.
    p.init_dense({});
    EXPECT_FALSE(p.is_sparse());
    EXPECT_EQ(p.size(), 0u);

    Profile<double> nan_default(3, kNaN);
    nan_default.init_dense({kNaN, kNaN, kNaN});  // every NaN differs
    EXPECT_FALSE(nan_default.is_sparse());
}

TEST(Profile, InitSparseKeepsEntriesAsGiven) {
    Profile<double> p(24, 1.0, false);
    // The size of 24 carries over from the dense form, since init_sparse is given only a default
    // and the entries.
    p.init_sparse(0.0, {{3, 2.0}});
    EXPECT_TRUE(p.is_sparse());
    EXPECT_EQ(p.size(), 24u);
    auto list = p.to_list();
    EXPECT_EQ(list[3], 2.0);
    EXPECT_EQ(list[4], 0.0);
    EXPECT_EQ(p.default_value(), 1.0);  // the profile's own default is untouched

    p.init_sparse(0.0, {{30, 2.0}});
    // Entry 30 lies past the 24 places: get still finds it, but the list leaves it out.
    EXPECT_EQ(p.get(30), 2.0);
    EXPECT_EQ(p.to_list(), std::vector<double>(24, 0.0));
}

TEST(Profile, InitFromValuesTakesTheModeAsDefault) {
    Profile<double> p(0, 0.0);
    // The mode is 2.0, but its share of 2/3 is below 0.85, so the form is dense even though the
    // default is taken from the values.
    p.init_from_values({2, 2, 3});
    EXPECT_FALSE(p.is_sparse());
    EXPECT_EQ(p.default_value(), 2.0);

    std::vector<double> many(21, 2.0);
    many[7] = 3.0;
    p.set_sparsity_threshold(0.99);  // reset to 0.85 by the rebuild
    // Here 20 of 21 values are equal, a share of about 0.952. That is above 0.85 but not above
    // 0.99, so the sparse result shows that the threshold is reset before the share is measured.
    p.init_from_values(many);
    EXPECT_TRUE(p.is_sparse());
    EXPECT_EQ(p.default_value(), 2.0);
    ASSERT_EQ(p.sparse_array().data().size(), 1u);
    EXPECT_EQ(p.sparse_array().data().begin()->first, 7u);
    EXPECT_EQ(p.sparsity_threshold(), 0.85);

    p.init_from_values({});
    EXPECT_FALSE(p.is_sparse());
    EXPECT_EQ(p.size(), 0u);
    EXPECT_EQ(p.default_value(), 0.0);

    Profile<double> from_vector(std::vector<double>{0.0, -0.0, 0.0, 1.0});
    EXPECT_EQ(from_vector.default_value(), 0.0);  // +0.0 and -0.0 count as one value
    EXPECT_EQ(from_vector.size(), 4u);
}

TEST(Profile, CopiesAreIndependent) {
    Profile<double> a(5, 1.0);
    a.set(2, 3.0);
    Profile<double> b = a;
    b.set_sparsity_threshold(0.5);
    b.set(2, 4.0);
    EXPECT_EQ(a.sparsity_threshold(), 0.85);
    EXPECT_EQ(a.get(2), 3.0);
    EXPECT_EQ(b.get(2), 4.0);
}

TEST(Profile, SetSparseDataNeedsASparseProfile) {
    Profile<double> d(4, 0.0, false);
    EXPECT_EQ(error_text([&] { d.set_sparse_data({{1, 2.0}}); }), "Trying to set data onto uninitialized sparse array :(");
    Profile<double> s(4, 0.0);
    // The entries are taken without a bounds check: index 9 is readable although the profile has
    // four places.
    s.set_sparse_data({{1, 2.0}, {9, 1.0}});
    EXPECT_EQ(s.get(1), 2.0);
    EXPECT_EQ(s.get(9), 1.0);
}

TEST(Profile, BoolAndEnumElements) {
    // std::vector<bool> hands out proxies instead of references to bool, so this element type gets
    // its own check through the list.
    Profile<bool> flags(4, true);
    flags.set(1, false);
    EXPECT_EQ(flags.to_list(), (std::vector<bool>{true, false, true, true}));
    Profile<mivo::TapModuleControl> modes(3, mivo::TapModuleControl::fixed);
    modes.init_dense({mivo::TapModuleControl::Vm, mivo::TapModuleControl::fixed, mivo::TapModuleControl::fixed});
    EXPECT_FALSE(modes.is_sparse());  // 2 of 3 is not above 0.85
    EXPECT_EQ(modes.get(0), mivo::TapModuleControl::Vm);
}

// The profile's own default, its threshold and its form are kept through
// every change of storage, whichever order the changes come in.
TEST(Profile, OwnDefaultAndThresholdSurviveEveryChange) {
    Profile<double> p(4, 1.0);
    p.set_sparsity_threshold(0.5);
    p.fill(2.0);
    EXPECT_EQ(p.sparsity_threshold(), 0.5);
    EXPECT_EQ(p.default_value(), 2.0);

    p.init_sparse(7.0, {{1, 3.0}});  // the sparse part's default changes, the profile's does not
    EXPECT_EQ(p.default_value(), 2.0);
    EXPECT_EQ(p.sparse_array().default_value(), 7.0);
    // The share is measured against the profile's own 2.0. Against the sparse part's 7.0 no value
    // would match and the result would be dense.
    p.init_dense({2.0, 2.0, 2.0, 5.0});  // 3 of 4 equal to 2.0: above 0.5
    EXPECT_TRUE(p.is_sparse());
    EXPECT_EQ(p.sparse_array().default_value(), 2.0);
    EXPECT_EQ(p.to_list(), (std::vector<double>{2.0, 2.0, 2.0, 5.0}));

    const Profile<double> copy = p;
    EXPECT_EQ(copy.sparsity_threshold(), 0.5);
    p.set_sparsity_threshold(0.85);
    p.init_dense({2.0, 2.0, 2.0, 5.0});  // 3 of 4 is not above 0.85
    EXPECT_FALSE(p.is_sparse());
    EXPECT_TRUE(copy.is_sparse());
    p.fill(1.0);
    EXPECT_TRUE(p.is_sparse());
    EXPECT_TRUE(p.dense_array().empty());
    EXPECT_EQ(p.to_list(), std::vector<double>(4, 1.0));

    // A default stored as -0.0 stays -0.0 beside a sparse part whose default is +0.0.
    Profile<double> zero(3, -0.0);
    zero.init_sparse(0.0, {});
    // The two zeros compare equal, so only the sign bit can tell which one was kept.
    EXPECT_TRUE(std::signbit(zero.default_value()));
    EXPECT_FALSE(std::signbit(zero.sparse_array().default_value()));
}

// What is done through the writable view of the sparse part leaves the
// profile's own default as it was, before and after later changes.
TEST(Profile, WritableSparseViewLeavesTheProfileDefault) {
    Profile<double> p(4, 1.0);
    // The reference stays bound to the sparse part inside the profile, and it is used again after
    // init_dense has replaced the contents.
    SparseArray<double>& view = p.sparse_array();
    view.fill(9.0);
    EXPECT_EQ(p.get(0), 9.0);
    EXPECT_EQ(p.default_value(), 1.0);
    p.init_dense({1.0, 1.0, 1.0, 1.0});  // measured against 1.0: sparse, no entries
    EXPECT_TRUE(p.is_sparse());
    EXPECT_TRUE(view.data().empty());
    view.fill(4.0);
    EXPECT_EQ(p.default_value(), 1.0);
    // The view's fill set the sparse part's default to 4.0, yet that does not count here; measured
    // against it, all four values would match and the form would be sparse.
    p.init_dense({4.0, 4.0, 4.0, 4.0});  // all differ from 1.0: dense
    EXPECT_FALSE(p.is_sparse());
    EXPECT_EQ(p.to_list(), std::vector<double>(4, 4.0));
}

TEST(SparseArray, CopiesHoldTheirOwnEntries) {
    SparseArray<double> a(4, 0.0);
    a.set(1, 2.0);
    SparseArray<double> b = a;
    // This erases the copy's entry and the next line adds another, so a shared map would show in
    // both reads of the original.
    b.set(1, 0.0);
    b.set(3, 5.0);
    EXPECT_EQ(a.get(1), 2.0);
    EXPECT_EQ(a.get(3), 0.0);
    EXPECT_TRUE(b.initialized());
    EXPECT_EQ(b.data().size(), 1u);
    // Assignment replaces the entries instead of merging them: the old one at index 1 is gone and
    // only index 3 remains.
    a = b;
    EXPECT_EQ(a.get(3), 5.0);
    EXPECT_EQ(a.data().size(), 1u);
}
