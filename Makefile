# The two set-up commands: `make run` and `make test`. Each installs the
# Debian packages that are missing, then builds with CMake.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-asan stress fuzz bench package clean

all: build

deps:
	tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/window/pendulum-lab

# The hundred-attempt run (label stress) belongs to `make stress`.
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600 -LE stress

# Everything under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DPENDULUM_SANITIZE=ON"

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

# A .deb of the laboratory.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) build-asan build-release build-fuzz
