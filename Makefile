# make run   : set up what is missing, build, run the demo
# make test  : set up what is missing, build, run every test
# make sanitize : C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer, a repeat stress of the
#                 threaded tests, and the threaded tests under ThreadSanitizer
# make bench : benchmarks (not part of the tests)
# make fuzz  : libFuzzer runs of the MATPOWER, PSS/E RAW and model-archive readers under ASan and UBSan
#              (clang; FUZZ_SECONDS each, default 600; not part of the tests)
.PHONY: setup run test test-cpp test-python sanitize bench clean

ROOT := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
PY := .venv/bin/python
JOBS ?= $(shell nproc)
CMAKE := $(shell test -x /usr/bin/cmake && echo /usr/bin/cmake || echo cmake)
CTEST := $(shell test -x /usr/bin/ctest && echo /usr/bin/ctest || echo ctest)
# Tests that run work on several threads (stressed and run under ThreadSanitizer by `make sanitize`).
THREADED_TESTS := PfTimeSeries.*:ParallelFor.*:*Thread*:*Parallel*:*Concurrent*

setup:
	@scripts/setup.sh build

.PHONY: setup-test
setup-test:
	@MIVO_TEST_DEPS=1 scripts/setup.sh build

run: setup
	@PYTHONPATH=build/python $(PY) examples/demo.py
	@build/examples/ieee14_demo

test: setup-test
	@cd build && $(CTEST) --output-on-failure -j $(JOBS)
	@$(PY) -m pytest -q tests/python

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
	@cd $(ROOT) && MIVO_TEST_DEPS=1 MIVO_BENCH_DEPS=1 scripts/setup.sh build -DMIVO_BUILD_BENCH=ON
	@cd $(ROOT) && export CCACHE_BASEDIR=$(ROOT) CCACHE_NOHASHDIR=1 && $(CMAKE) -S . -B build -DMIVO_BUILD_BENCH=ON \
		>/dev/null && $(CMAKE) --build build
	@cd $(ROOT) && $(PY) bench/run.py

.PHONY: fuzz
FUZZ_SECONDS ?= 600
fuzz: fuzz-matpower fuzz-archive

.PHONY: fuzz-matpower fuzz-archive
fuzz-matpower: setup
	@/usr/bin/cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DMIVO_FUZZ=ON -DMIVO_BUILD_TESTS=OFF -DMIVO_BUILD_BENCH=OFF -DPython_EXECUTABLE=$(CURDIR)/$(PY) >/dev/null
	@/usr/bin/cmake --build build-fuzz --target matpower_fuzz psse_fuzz
	@mkdir -p build-fuzz/corpus build-fuzz/corpus-psse
	@UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 build-fuzz/fuzz/matpower_fuzz -max_total_time=$(FUZZ_SECONDS) \
	  -timeout=10 -rss_limit_mb=4096 build-fuzz/corpus fuzz/corpus
	@UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 build-fuzz/fuzz/psse_fuzz -max_total_time=$(FUZZ_SECONDS) \
	  -timeout=10 -rss_limit_mb=4096 build-fuzz/corpus-psse

fuzz-archive: setup
	@tests/fuzz/run.sh $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-tsan build-fuzz build-fuzz-archive
