# Two entry points: `make run` and `make test`. Both install what is missing,
# configure and build first.
BUILD_DIR ?= build
BUILD_TYPE ?= Release
JOBS ?= $(shell nproc)
DOUBLE_PORT ?= 8787
CTEST_ARGS ?=
# Extra cmake options, e.g. CMAKE_ARGS=-DWALLET_WERROR=ON (.ci/run); given,
# they are applied to an existing build folder too.
CMAKE_ARGS ?=
# Paths relative to the checkout, so ccache hits across clones and worktrees.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= true

.PHONY: all deps configure build run test bench sanitize clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

configure: deps $(BUILD_DIR)/build.ninja
ifneq ($(strip $(CMAKE_ARGS)),)
	cmake -S . -B $(BUILD_DIR) $(CMAKE_ARGS)
endif

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# `make run` builds only what it starts: the application and the service
# double, not the tests and benchmarks (`make build` and `make test` do).
RUN_TARGETS = velmorrant-wallet service-double

run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	@WALLET_DEVELOPMENT_SERVICE_BASE=http://127.0.0.1:$(DOUBLE_PORT) scripts/run.sh $(BUILD_DIR) $(DOUBLE_PORT)

# A failed run ends on the failed cases' own lines (scripts/test-failures.sh).
test: build
	@rc=0; scripts/test-session.sh ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) \
		--output-log $(BUILD_DIR)/Testing/last-run.log $(CTEST_ARGS) || rc=$$?; \
	if [ $$rc -ne 0 ]; then scripts/test-failures.sh $(BUILD_DIR)/Testing/last-run.log; fi; exit $$rc

# Figures of speed, which no test judges: builds the benchmarks and runs each
# (benchmarks/), the start-up ratios against a minimal Qt Quick window among
# them, under the tests' display and session, and prints what they measure.
bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	scripts/test-session.sh scripts/bench.sh $(BUILD_DIR)

# Everything built with AddressSanitizer and UndefinedBehaviorSanitizer in a
# folder of its own, then the unit and integration tiers and the window tests
# that run purchases (scripts/sanitize-run.sh). Not part of `make test`.
SANITIZE_DIR ?= build-sanitize
SANITIZE_JOBS ?= 4

sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWALLET_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(SANITIZE_DIR) -j $(JOBS)
	scripts/sanitize-run.sh $(SANITIZE_DIR) $(SANITIZE_JOBS) $(CTEST_ARGS)

clean:
	rm -rf $(BUILD_DIR)
