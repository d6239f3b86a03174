# The two set-up commands: `make run` and `make test`. Each installs the
# Debian packages that are missing, then builds with CMake.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CTEST_FLAGS ?=
# WERROR=ON turns every compiler warning of our code into an error (CI).
WERROR ?= OFF
MAKEFLAGS += --no-print-directory

CONFIGURE_ARGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENDULUM_BENCHMARKS=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) $(CMAKE_FLAGS)

.PHONY: all deps configure build run test test-asan stress fuzz bench package clean

all: build

# Quiet and quick when nothing is missing.
deps:
	@tools/install-deps.sh

# Only for a new build directory or other flags: cmake --build configures
# again by itself when a CMakeLists.txt changes.
configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || [ "$$(cat $(BUILD)/configure-args 2>/dev/null)" != "$(CONFIGURE_ARGS)" ]; then \
	  cmake -S . -B $(BUILD) $(CONFIGURE_ARGS) && echo "$(CONFIGURE_ARGS)" > $(BUILD)/configure-args; \
	fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target pendulum-lab
	$(BUILD)/window/pendulum-lab

# The hundred-attempt run (label stress) belongs to `make stress`.
test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600 -LE stress $(CTEST_FLAGS)

# Everything under AddressSanitizer and UndefinedBehaviorSanitizer.
# LeakSanitizer's tracer now and then crashes while it stops the program's
# threads ("Tracer caught signal 11"), which says nothing of our code: a test
# that fails so gets one more try here.
test-asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DPENDULUM_SANITIZE=ON -DPENDULUM_BENCHMARKS=OFF" CTEST_FLAGS="--repeat until-pass:2"

# Long random use of the laboratory core.
stress: build
	tests/lab/run_stress.sh $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure -L stress

# libFuzzer targets, FUZZ_SECONDS each (default 60).
fuzz: deps
	tests/fuzz/run_fuzz.sh

# Release build; prints the figures and a summary line.
bench: deps
	bench/run_bench.sh

# The .deb, built as a distribution builds it in build-package/ (hardening
# flags, reproducible); prints its path.
package: deps
	packaging/build_deb.sh .

clean:
	rm -rf $(BUILD) build-asan build-release build-ci-release build-fuzz build-package
