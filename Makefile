# Thin wrapper over CMake: `make`, `make test`, `make demo`, `make test-sanitize`,
# `make install PREFIX=...`, `make bench`.
# `make demo` and `make test` first run scripts/setup.sh, which installs what
# they need on a fresh machine.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
CMAKE_FLAGS ?=
# The demo builds only the two programs, in a build of its own, without tests.
DEMO_BUILD ?= build-demo
DEMO_CMAKE_FLAGS ?=

.PHONY: all configure setup test test-sanitize demo install bench clean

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

install: all
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --install $(BUILD)

bench: all
	cmake --build $(BUILD) -j $(JOBS) $(addprefix --target ,$(notdir $(basename $(wildcard bench/*_bench.cpp))))
	for script in bench/*_bench.sh; do sh "$$script" $(BUILD) || exit 1; done

clean:
	rm -rf build build-sanitize $(DEMO_BUILD)
