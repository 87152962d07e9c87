# make run   : set up what is missing, build, run the demo
# make test  : set up what is missing, build, run every test
# make sanitize : C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer, a repeat stress of the
#                 threaded tests, and the threaded tests under ThreadSanitizer
# make bench : benchmarks (not part of the tests)
# make fuzz  : libFuzzer runs of the MATPOWER, PSS/E RAW and model-archive readers under ASan and UBSan
#              (clang, installed by the set-up when missing; FUZZ_SECONDS each, default 600; not part of the tests)
.PHONY: setup run test test-cpp test-python sanitize bench clean

ROOT := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
PY := .venv/bin/python
# JOBS: the parallelism of every target: the compile jobs of each build the set-up runs (HiGHS, build/, the
# sanitizer and fuzz builds) and the ctest and pytest workers. Default: every core the process may use;
# `make run JOBS=2` builds with two compile jobs (docs/building.md says what memory one takes).
JOBS ?= $(shell nproc)
export JOBS
CTEST := $(shell test -x /usr/bin/ctest && echo /usr/bin/ctest || echo ctest)
# Tests that run work on several threads (stressed and run under ThreadSanitizer by `make sanitize`).
THREADED_TESTS := PfTimeSeries.*:ParallelFor.*:*Thread*:*Parallel*:*Concurrent*

setup:
	@scripts/setup.sh build

.PHONY: setup-test
setup-test:
	@MIVO_TEST_DEPS=1 scripts/setup.sh build

# The set-up links build/python into .venv and installs the MATPOWER case files of the README's examples.
run:
	@MIVO_EXAMPLE_DEPS=1 scripts/setup.sh build
	@$(PY) examples/demo.py
	@build/examples/ieee14_demo

# The C++ tests run in JOBS ctest jobs, the Python tests in JOBS worker processes (pytest-xdist).
test: setup-test
	@cd build && $(CTEST) --output-on-failure -j $(JOBS)
	@$(PY) -m pytest -q -n $(JOBS) tests/python

sanitize:
	@CMAKE_BUILD_TYPE=Debug scripts/setup.sh build-asan -DMIVO_SANITIZE=ON -DMIVO_BUILD_BENCH=OFF
	@cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(CTEST) --output-on-failure -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 build-asan/tests/cpp/mivo_tests --gtest_filter='$(THREADED_TESTS)' \
		--gtest_repeat=200 --gtest_brief=1
	@CMAKE_BUILD_TYPE=RelWithDebInfo scripts/setup.sh build-tsan -DMIVO_SANITIZE_THREAD=ON -DMIVO_BUILD_BENCH=OFF
	@# The suppressions file holds one false report from inside the un-instrumented HiGHS library (see there).
	@OMP_NUM_THREADS=1 TSAN_OPTIONS=halt_on_error=1:suppressions=$(CURDIR)/tests/tsan_suppressions.txt \
		build-tsan/tests/cpp/mivo_tests \
		--gtest_filter='$(THREADED_TESTS)' --gtest_repeat=20 --gtest_brief=1

# From any folder: the recipe works in the repository root. The benchmarks run one at a time, the peer
# table last (bench/run.py).
bench:
	@cd $(ROOT) && MIVO_TEST_DEPS=1 MIVO_BENCH_DEPS=1 MIVO_BUILD_TARGETS="all mivo_bench" scripts/setup.sh build
	@cd $(ROOT) && $(PY) bench/run.py

# The fuzz targets: the engine built by clang with ASan and UBSan, each reader fed for FUZZ_SECONDS.
.PHONY: fuzz fuzz-build fuzz-matpower fuzz-psse fuzz-archive
FUZZ_SECONDS ?= 600
FUZZ_RUN = UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=$(CURDIR)/tests/fuzz/ubsan.supp
# A crashing input is written to build-fuzz/crash-<hash>.
FUZZ_FLAGS = -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=4096 -artifact_prefix=build-fuzz/
fuzz: fuzz-matpower fuzz-psse fuzz-archive

fuzz-build:
	@MIVO_FUZZ_DEPS=1 CMAKE_BUILD_TYPE=RelWithDebInfo \
	  MIVO_BUILD_TARGETS="matpower_fuzz psse_fuzz model_archive_fuzz" scripts/setup.sh build-fuzz \
	  -DCMAKE_CXX_COMPILER=clang++ -DMIVO_FUZZ=ON -DMIVO_BUILD_TESTS=OFF -DMIVO_BUILD_BENCH=OFF

fuzz-matpower: fuzz-build
	@mkdir -p build-fuzz/corpus-matpower
	@$(FUZZ_RUN) build-fuzz/fuzz/matpower_fuzz $(FUZZ_FLAGS) \
	  build-fuzz/corpus-matpower fuzz/corpus

fuzz-psse: fuzz-build
	@mkdir -p build-fuzz/corpus-psse
	@$(FUZZ_RUN) build-fuzz/fuzz/psse_fuzz $(FUZZ_FLAGS) \
	  build-fuzz/corpus-psse fuzz/corpus

fuzz-archive: fuzz-build
	@$(PY) tests/fuzz/make_seeds.py build-fuzz/corpus-archive
	@$(FUZZ_RUN) build-fuzz/fuzz/model_archive_fuzz $(FUZZ_FLAGS) \
	  -max_len=65536 -print_final_stats=1 build-fuzz/corpus-archive

clean:
	rm -rf build build-asan build-tsan build-fuzz build-fuzz-archive
