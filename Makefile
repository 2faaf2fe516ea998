# Thin wrapper over CMake: `make`, `make test`, `make demo`, `make test-sanitize`,
# `make install PREFIX=...`, `make bench`, `make fuzz`.
# `make demo` and `make test` first run scripts/setup.sh, which installs what
# they need on a fresh machine.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
CMAKE_FLAGS ?=
# The demo builds only the two programs, in a build of its own, without tests.
DEMO_BUILD ?= build-demo
DEMO_CMAKE_FLAGS ?=
# make install builds the programs alone too.
INSTALL_BUILD ?= build-install
# The fuzz targets: clang with libFuzzer, a build of their own, each run for
# FUZZ_SECONDS.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all configure setup test test-sanitize demo install bench fuzz clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

setup:
	@sh scripts/setup.sh

test: setup
	@$(MAKE) --no-print-directory all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DVDX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

demo:
	@sh scripts/setup.sh --demo
	@test -f $(DEMO_BUILD)/CMakeCache.txt || cmake -S . -B $(DEMO_BUILD) --no-warn-unused-cli -DBUILD_TESTING=OFF $(DEMO_CMAKE_FLAGS) >/dev/null
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target vdxrts vdxpack
	sh examples/demo.sh $(DEMO_BUILD)

# Installing needs no GoogleTest: the programs are built without tests, in
# a build of their own.
install:
	@sh scripts/setup.sh --demo
	cmake -S . -B $(INSTALL_BUILD) --no-warn-unused-cli -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(INSTALL_BUILD) -j $(JOBS)
	cmake --install $(INSTALL_BUILD)

bench: all
	cmake --build $(BUILD) -j $(JOBS) $(addprefix --target ,$(notdir $(basename $(wildcard bench/*_bench.cpp))))
	for script in bench/*_bench.sh; do sh "$$script" $(BUILD) || exit 1; done

fuzz:
	@command -v clang++ >/dev/null || { echo "make fuzz needs clang++ with libFuzzer: sh scripts/setup.sh --ci installs them" >&2; exit 1; }
	@test -f $(FUZZ_BUILD)/CMakeCache.txt || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DVDX_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	sh tests/fuzz/run_fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf build build-sanitize $(DEMO_BUILD) $(INSTALL_BUILD) $(FUZZ_BUILD)
