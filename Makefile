# The two set-up commands: `make run` and `make test`. Each installs the
# Debian packages that are missing for what it does (tools/install-deps.sh
# and its lists), then builds with CMake: `make run` only what running needs,
# without the tests.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CTEST_FLAGS ?=
# WERROR=ON turns every compiler warning of our code into an error (CI).
WERROR ?= OFF
MAKEFLAGS += --no-print-directory

# What a target builds, and the package lists beyond the build list it
# needs; `make run` asks for less (below).
PARTS = -DBUILD_TESTING=ON -DPENDULUM_BENCHMARKS=ON
NEEDS = tests package
CONFIGURE_ARGS = -DCMAKE_BUILD_TYPE=RelWithDebInfo $(PARTS) \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) $(CMAKE_FLAGS)

.PHONY: all deps configure build run test test-asan test-pristine stress fuzz bench package clean

all: build

# Quiet and quick when nothing is missing.
deps:
	@tools/install-deps.sh $(NEEDS)

# Only for a new build directory or other flags: cmake --build configures
# again by itself when a CMakeLists.txt changes.
configure: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ] || [ "$$(cat $(BUILD)/configure-args 2>/dev/null)" != "$(CONFIGURE_ARGS)" ]; then \
	  cmake -S . -B $(BUILD) $(CONFIGURE_ARGS) && echo "$(CONFIGURE_ARGS)" > $(BUILD)/configure-args; \
	fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Outside a desktop session the laboratory gets a session bus that ends
# with it.
run: PARTS = -DBUILD_TESTING=OFF -DPENDULUM_BENCHMARKS=OFF
run: NEEDS =
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target pendulum-lab
	tools/with-session-bus.sh $(BUILD)/window/pendulum-lab

# The hundred-attempt run (label stress) belongs to `make stress`, the whole
# suite in a pristine root (label pristine) to `make test-pristine`.
# Whatever a test leaves (a file in TMPDIR, a process) fails the run.
test: build
	@tools/in-private-tmp.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 600 -LE 'stress|pristine' $(CTEST_FLAGS)

# As root: `make test` as a fresh machine runs it, in a pristine Debian root
# (about ten minutes once the root and its downloads are kept), and nothing
# left behind there. SUITE names the release (bookworm, trixie); by default
# this machine's.
SUITE ?=
test-pristine: build
	@PENDULUM_DEBIAN_SUITE=$(SUITE) tools/in-private-tmp.sh ctest --test-dir $(BUILD) --output-on-failure --timeout 3600 -L pristine

# Everything under AddressSanitizer and UndefinedBehaviorSanitizer.
# LeakSanitizer's tracer now and then crashes while it stops the program's
# threads ("Tracer caught signal 11"), which says nothing of our code: a test
# that fails so gets one more try here.
test-asan:
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DPENDULUM_SANITIZE=ON -DPENDULUM_BENCHMARKS=OFF" CTEST_FLAGS="--repeat until-pass:2"

# Long random use of the laboratory core.
stress: NEEDS = tests
stress: build
	tests/lab/run_stress.sh $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure -L stress

# libFuzzer targets, FUZZ_SECONDS each (default 60).
fuzz: NEEDS = fuzz
fuzz: deps
	tests/fuzz/run_fuzz.sh

# Release build; prints the figures and a summary line.
bench: NEEDS = tests
bench: deps
	bench/run_bench.sh

# The Debian source package and the .deb, built from debian/ as a
# distribution builds them, in build-package/; prints the .deb's path.
package: NEEDS = package
package: deps
	packaging/build_deb.sh .

clean:
	rm -rf $(BUILD) build-asan build-release build-ci-release build-fuzz build-package
