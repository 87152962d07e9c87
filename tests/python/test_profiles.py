"""The sparse-array and profile classes of numbers and flags."""
import gc
import math

import pytest

import pymivo
from pymivo import Profilebool, Profiledouble, Profileint, Profileuint, SpaseArraybool, SpaseArraydouble

I64_MIN, I64_MAX, U64_MAX = -(2**63), 2**63 - 1, 2**64 - 1


# ---------------------------------------------------------------- sparse arrays

def test_sparse_array_basics():
    a = SpaseArraydouble(5, 0.0)
    assert len(a) == a.size() == 5 and a.sparsity == 1.0 and a.data == {} and a.default_value == 0.0
    assert a.to_list() == [0.0] * 5
    a.set(2, 1.5)
    assert a.data == {2: 1.5} and a.sparsity == pytest.approx(0.8)
    assert a.get(2) == 1.5 and a.get(3) == 0.0
    a.set(2, 0.0)  # back to the default: the entry goes
    assert a.data == {}
    assert a.get(5) == 0.0 and a.get(1000) == 0.0  # no range check on reads
    with pytest.raises(ValueError, match="^Index out of bounds$"):
        a.set(5, 1.0)
    assert a.data == {}


def test_sparse_array_fill_resize_init():
    a = SpaseArraydouble(5, 0.0)
    a.set(4, 3.0)
    a.resize(3)
    assert a.data == {} and len(a) == 3
    a.set(1, 2.0)
    a.resize(10)
    assert len(a) == 10 and a.data == {1: 2.0} and a.get(9) == 0.0
    a.fill(7.0)
    assert len(a) == 10 and a.default_value == 7.0 and a.data == {} and a.to_list() == [7.0] * 10
    a.init(3, 0.0, {0: 0.0, 7: 2.0})  # stored as given
    assert len(a.data) == 2 and a.sparsity == pytest.approx(1 - 2 / 3)
    assert a.get(7) == 2.0 and a.to_list() == [0.0, 0.0, 0.0]


def test_sparse_array_sparsity_of_size_zero():
    assert math.isnan(SpaseArraydouble(0, 0.0).sparsity)
    a = SpaseArraydouble(0, 0.0)
    a.init(0, 0.0, {1: 1.0, 2: 2.0})
    assert a.sparsity == -math.inf


def test_nan_never_equals_the_default():
    a = SpaseArraydouble(3, math.nan)
    a.set(1, math.nan)
    assert list(a.data) == [1]
    p = Profiledouble(4, math.nan, False)
    p.init_dense([math.nan] * 4)
    assert not p.is_sparse  # no value equals the NaN default


def test_results_are_new_objects():
    a = SpaseArraydouble(3, 0.0)
    a.set(0, 1.0)
    a.data[1] = 5.0
    a.to_list()[2] = 5.0
    assert a.data == {0: 1.0} and a.to_list() == [1.0, 0.0, 0.0]


def test_sparse_array_element_types():
    b = SpaseArraybool(3, False)
    b.set(1, True)
    assert b.get(1) is True and b.default_value is False and b.to_list() == [False, True, False]
    assert b.data == {1: True} and b.data[1] is True
    i = pymivo.SpaseArrayint(2, -5)
    i.set(0, I64_MIN)
    assert i.to_list() == [I64_MIN, -5]
    u = pymivo.SpaseArrayuint(2, U64_MAX)
    assert u.get(0) == U64_MAX


@pytest.mark.parametrize(
    "call",
    [
        lambda: SpaseArraydouble(-1, 0.0),
        lambda: SpaseArraydouble(2.5, 0.0),
        lambda: SpaseArraydouble(3, 0.0).get(-1),
        lambda: SpaseArraydouble(3, 0.0).set(1.0, 1.0),
        lambda: pymivo.SpaseArrayuint(3, 0).set(0, -1),
        lambda: pymivo.SpaseArrayint(3, 0).set(0, 1.5),
        lambda: pymivo.SpaseArrayint(3, 0).set(0, 2**63),
        lambda: SpaseArraydouble(3, 0.0).init(3, 0.0, [1, 2]),
        lambda: SpaseArraydouble(3, 0.0).init(3, 0.0, {-1: 2.0}),
    ],
)
def test_sparse_array_refused_arguments(call):
    with pytest.raises(TypeError, match="incompatible"):
        call()


def test_to_list_too_large():
    with pytest.raises(ValueError, match="^cannot create std::vector larger than max_size\\(\\)$"):
        SpaseArraydouble(2**60, 0.0).to_list()


# ---------------------------------------------------------------- profiles

def test_dense_profile():
    p = Profiledouble(3, 0.0, False)
    assert p.dense_array == [0.0] * 3 and not p.is_sparse and len(p) == p.size() == 3
    assert p.sparsity_threshold == 0.85
    p.set(1, 2.0)
    assert p.get(1) == 2.0 and p.to_list() == [0.0, 2.0, 0.0]
    with pytest.raises(IndexError):
        p.get(3)
    with pytest.raises(ValueError):
        p.set(3, 1.0)
    assert p.to_list() == [0.0, 2.0, 0.0]


def test_sparse_profile():
    p = Profiledouble(3, 1.5, True)
    assert p.dense_array == [] and p.to_list() == [1.5] * 3 and p.is_sparse
    assert p.get(10) == 1.5
    with pytest.raises(ValueError, match="^Index out of bounds$"):
        p.set(3, 2.0)
    p.set(1, 2.0)
    assert p.sparse_array.data == {1: 2.0}
    p.set(1, 1.5)
    assert p.sparse_array.data == {}


@pytest.mark.parametrize(
    "n,differing,sparse",
    [(8, 1, True), (20, 3, False), (7, 1, True), (4, 1, False), (1, 0, True)],
)
def test_init_dense_switches_storage_by_share(n, differing, sparse):
    values = [0.0] * (n - differing) + [1.0] * differing
    p = Profiledouble(n, 0.0, False)
    p.init_dense(values)
    assert p.is_sparse is sparse and p.to_list() == values and len(p) == n
    if sparse:
        assert p.dense_array == [] and sorted(p.sparse_array.data) == list(range(n - differing, n))
    else:
        assert p.dense_array == values


def test_init_dense_empty_and_thresholds():
    p = Profiledouble(3, 0.0, True)
    p.init_dense([])
    assert len(p) == 0 and not p.is_sparse
    p.sparsity_threshold = 1.0
    p.init_dense([0.0] * 5)
    assert not p.is_sparse
    p.sparsity_threshold = -0.5
    p.init_dense([1.0, 2.0])
    assert p.is_sparse and p.to_list() == [1.0, 2.0]
    p.init_dense((x for x in (3.0, 4.0)))  # any iterable
    assert p.to_list() == [3.0, 4.0]
    with pytest.raises(TypeError):
        p.init_dense("12")


def test_fill_and_init_sparse_keep_the_length():
    p = Profiledouble(4, 0.0, False)
    p.fill(2.0)
    assert p.is_sparse and p.to_list() == [2.0] * 4 and p.dense_array == []
    q = Profiledouble(4, 0.0, False)
    q.init_sparse(0.0, {1: 5.0})
    assert q.is_sparse and q.to_list() == [0.0, 5.0, 0.0, 0.0]
    q.init_sparse(0.0, {10: 5.0})
    assert len(q) == 4 and q.to_list() == [0.0] * 4 and q.get(10) == 5.0


def test_sparse_array_is_a_live_view():
    p = Profiledouble(5, 0.0, True)
    view = p.sparse_array
    view.set(2, 9.0)
    assert p.get(2) == 9.0
    del p
    gc.collect()
    view.set(3, 1.0)  # the view keeps the profile alive
    assert view.to_list() == [0.0, 0.0, 9.0, 1.0, 0.0]


def test_dense_profile_has_an_uninitialised_sparse_part():
    p = Profiledouble(3, 1.0, False)
    view = p.sparse_array
    assert len(view) == 0 and view.default_value == 0.0
    for call in (lambda: view.set(0, 1.0), lambda: view.fill(1.0), lambda: view.resize(2)):
        with pytest.raises(RuntimeError, match="^Uninitialized profile!$"):
            call()
    view.init(3, 1.0, {0: 4.0})
    view.set(1, 2.0)
    assert view.data == {0: 4.0, 1: 2.0}


@pytest.mark.parametrize(
    "call",
    [lambda: Profiledouble(-1, 0.0, False), lambda: Profiledouble(2.5, 0.0, False),
     lambda: Profiledouble(3, 0.0, False).get(-1), lambda: Profileuint(2, 7, True).set(0, -1),
     lambda: Profiledouble(3, 0.0, True).init_sparse(0.0, {-1: 1.0})],
)
def test_profile_refused_arguments(call):
    with pytest.raises(TypeError, match="incompatible"):
        call()


def test_profile_element_types():
    b = Profilebool(2, 0, 1)  # integers taken by their truth value
    assert b.is_sparse and b.to_list() == [False, False]
    assert Profilebool(2, False, False).to_list() == [False, False]
    assert Profileuint(2, 7, True).get(1) == 7
    i = Profileint(2, 0, False)
    i.set(0, I64_MIN)
    i.set(1, I64_MAX)
    assert i.to_list() == [I64_MIN, I64_MAX]


def test_dense_profile_too_large():
    with pytest.raises(ValueError, match="^cannot create std::vector larger than max_size\\(\\)$"):
        Profiledouble(2**60, 0.0, False)
    assert len(Profiledouble(2**60, 0.0, True)) == 2**60  # sparse: nothing allocated


def test_hash_map_class_is_opaque():
    cls = pymivo.HashMapsize_t_double
    with pytest.raises(TypeError):
        cls()
    assert [n for n in vars(cls) if not n.startswith("_")] == []
