# Thin wrapper over CMake: `make`, `make test`, `make demo`, `make test-sanitize`,
# `make install PREFIX=...`, `make bench`.
PREFIX ?= /usr/local
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all configure test test-sanitize demo install bench clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize:
	$(MAKE) test BUILD=build-sanitize CMAKE_FLAGS="-DVDX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug"

demo: all
	sh examples/demo.sh $(BUILD)

install: all
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --install $(BUILD)

bench: all
	cmake --build $(BUILD) -j $(JOBS) $(addprefix --target ,$(notdir $(basename $(wildcard bench/*_bench.cpp))))
	for script in bench/*_bench.sh; do sh "$$script" $(BUILD) || exit 1; done

clean:
	rm -rf build build-sanitize
