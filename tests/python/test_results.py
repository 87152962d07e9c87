"""The study bases: OptionsTemplate, ClusteringResults and ResultsTemplate."""
import gc
import time

import numpy as np
import pytest

from pymivo import ClusteringResults, DeviceType, EditableDevice, OptionsTemplate, ResultsTemplate, StudyResultsType


def _clustering():
    return ClusteringResults([3, 7], np.array([0, 5], dtype=np.int64), np.array([1, 2], dtype=np.int64),
                             np.array([0.25, 0.75]))


def test_options_template_is_a_named_device():
    options = OptionsTemplate("my options")
    assert isinstance(options, EditableDevice)
    assert options.name == "my options" and str(options) == "my options"
    assert options.get_device_type() == DeviceType.SimulationOptionsDevice
    assert len(options.idtag) == 32 and options.idtag != OptionsTemplate("other").idtag
    assert OptionsTemplate.__init__.__doc__.splitlines()[-1] == ":param name: The name of the options template."
    with pytest.raises(TypeError):
        OptionsTemplate()


def test_clustering_results_fields():
    c = _clustering()
    assert c.time_array == [3, 7] and isinstance(c.time_array, list)
    assert c.time_indices.dtype == np.int64 and c.original_sample_idx.dtype == np.int64
    assert c.sampled_probabilities.dtype == np.float64
    np.testing.assert_array_equal(c.time_indices, [0, 5])
    np.testing.assert_array_equal(c.original_sample_idx, [1, 2])
    np.testing.assert_array_equal(c.sampled_probabilities, [0.25, 0.75])
    first = c.time_indices
    first[0] = 42
    assert c.time_indices is not first and c.time_indices[0] == 0
    with pytest.raises(AttributeError):
        c.time_indices = np.array([1])


@pytest.mark.parametrize("time_array", [[-1, 2], [1.5, 2], "12"])
def test_clustering_time_array_takes_non_negative_integers(time_array):
    with pytest.raises(TypeError, match="incompatible"):
        ClusteringResults(time_array, np.array([0]), np.array([0]), np.array([1.0]))


def test_clustering_refuses_two_dimensional_columns():
    with pytest.raises(RuntimeError, match="^Incompatible buffer dimensions$"):
        ClusteringResults([0], np.zeros((2, 2), dtype=np.int64), np.array([0]), np.array([1.0]))


def test_results_template_without_clustering():
    times = np.array([0.0, 3600.0])
    r = ResultsTemplate("study", times, StudyResultsType.PowerFlowTimeSeries)
    assert r.name == "study" and r.study_results_type == StudyResultsType.PowerFlowTimeSeries
    assert r.clustering_results is None and r.elapsed == 0.0
    assert r.time_array is not times
    np.testing.assert_array_equal(r.time_array, times)
    for name in ("name", "time_array", "study_results_type", "clustering_results", "elapsed"):
        with pytest.raises(AttributeError):
            setattr(r, name, None)
    assert ResultsTemplate("empty", np.zeros(0), StudyResultsType.PowerFlow).time_array.shape == (0,)


def test_results_template_keeps_a_copy_of_the_clustering():
    c = _clustering()
    r = ResultsTemplate("study", [0.0], StudyResultsType.OptimalPowerFlow, clustering_results=c)
    view = r.clustering_results
    assert view is not c and view.time_array == [3, 7]
    np.testing.assert_array_equal(view.sampled_probabilities, c.sampled_probabilities)
    # the view keeps its results alive
    del r
    gc.collect()
    assert view.time_array == [3, 7]


def test_tic_toc():
    # Each time is checked against the clock the study reads (the system clock) read before and after the
    # calls, so a busy machine that holds the test up between them changes nothing.
    r = ResultsTemplate("study", [0.0], StudyResultsType.PowerFlow)
    before = time.time_ns()
    r.toc()  # no tic: seconds since the clock's epoch
    after = time.time_ns()
    assert before / 1e9 <= r.elapsed <= after / 1e9
    before = time.time_ns()
    r.tic()
    r.toc()
    after = time.time_ns()
    assert 0.0 <= r.elapsed <= (after - before) / 1e9
