# make run   : set up what is missing, build, run the demo
# make test  : set up what is missing, build, run every test
# make sanitize : C++ tests under AddressSanitizer and UndefinedBehaviorSanitizer
# make bench : benchmarks (not part of the tests)
.PHONY: setup run test test-cpp test-python sanitize bench clean

PY := .venv/bin/python
JOBS ?= $(shell nproc)
CTEST := $(shell test -x /usr/bin/ctest && echo /usr/bin/ctest || echo ctest)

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

bench:
	@MIVO_TEST_DEPS=1 MIVO_BENCH_DEPS=1 scripts/setup.sh build
	@PYTHONPATH=build/python $(PY) bench/run.py
	@PYTHONPATH=build/python $(PY) bench/pf_peers.py

clean:
	rm -rf build build-asan
