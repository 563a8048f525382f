# The two set-up commands: `make run` and `make test`. Both install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps build run test fuzz-smoke bench clean

all: build

deps:
	@./scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_WERROR=ON

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# Builds Quillmark and runs it on the bundled demo diskette, printing to a file.
run: build
	@./scripts/run-demo.sh $(BUILD)

# Builds Quillmark and runs every test, then each fuzz target for a few seconds.
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz-smoke

FUZZ_TARGETS = fuzz_config_reader fuzz_fat_image fuzz_escp fuzz_key_decoder fuzz_archival_image

# The libFuzzer targets, built with clang, ASan and UBSan, each run for a few seconds.
fuzz-smoke: deps
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQM_BUILD_FUZZ=ON -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF -DQM_WERROR=ON > build-fuzz.log
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS) >> build-fuzz.log
	cd build-fuzz && ctest --output-on-failure -j 3 -R _smoke

bench: build
	@./scripts/run-benchmarks.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-fuzz
