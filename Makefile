# What ./run and ./test call once tools/setup has installed make: `make run`, `make test`.
BUILD    ?= build
ASAN     ?= build-asan
FUZZ     ?= build-fuzz
FUZZ_SECONDS ?= 60
JOBS     ?= $(shell nproc)
DEMO_DIR := $(CURDIR)/.run

# A compiler cache, where one is installed, shared by every clone of the tree.
ifneq ($(shell command -v ccache),)
LAUNCHER := -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
endif

.PHONY: setup configure build test naming run asan bench fuzz fuzz-ci clean

setup:
	@tools/setup

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(LAUNCHER)

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Data member names as .clang-tidy sets them, over every translation unit of ours.
naming: configure
	tools/naming $(BUILD)

# A fresh demo hive from demo/registry.reg, the demo fabric in the in-process simulator.
run: build
	@mkdir -p $(DEMO_DIR)
	@rm -f $(DEMO_DIR)/registry.db $(DEMO_DIR)/registry.db-wal $(DEMO_DIR)/registry.db-shm
	PMRPORT_REGISTRY=$(DEMO_DIR)/registry.db $(BUILD)/pmrctl/pmrctl registry import demo/registry.reg
	PMRPORT_REGISTRY=$(DEMO_DIR)/registry.db PMRPORT_DEVICES=sim:$(CURDIR)/demo/fabric.json \
		$(BUILD)/app/pmrcfg $(ARGS)

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: setup
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPMR_SANITIZE=ON $(LAUNCHER)
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ctest --output-on-failure -j $(JOBS)

# The libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer),
# each run FUZZ_SECONDS on its seeds; fuzz-ci runs each briefly.
$(FUZZ)/build.ninja:
	cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DPMR_FUZZ=ON $(LAUNCHER)

fuzz: setup $(FUZZ)/build.ninja
	cmake --build $(FUZZ) -j $(JOBS) --target fuzz_targets
	tools/fuzz $(FUZZ) $(FUZZ_SECONDS)

fuzz-ci:
	$(MAKE) fuzz FUZZ_SECONDS=15

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ) $(DEMO_DIR)
