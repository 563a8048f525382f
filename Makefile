# The two set-up commands: `make run` and `make test`. Both install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all deps test-deps programs build run test check-code format sanitize fuzz-smoke bench clean

all: build

# What the two programs need to build and run; the test tools on top of it.
deps:
	@./scripts/install-deps.sh run
test-deps:
	@./scripts/install-deps.sh test

CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_WERROR=ON

# A first configuration without the tests and benchmarks, which need the test tools; a tree that
# has them keeps them.
$(BUILD)/CMakeCache.txt:
	$(CONFIGURE) -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF

# quillmark and quillmark-render alone.
programs: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS) --target quillmark quillmark-render

# Everything: the programs, the tests, the benchmarks, the header checks, the documentation.
build: test-deps
	$(CONFIGURE) -DQM_BUILD_TESTS=ON -DQM_BUILD_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

# Builds Quillmark and runs it on the bundled demo diskette, printing to a file.
run: programs
	@./scripts/run-demo.sh $(BUILD)

# Builds Quillmark, checks the code's format and clang-tidy's checks, runs every test, then the
# tests again under the sanitizers, then each fuzz target for a few seconds.
test: build
	$(MAKE) --no-print-directory check-code
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory sanitize
	$(MAKE) --no-print-directory fuzz-smoke

# clang-format and clang-tidy over src/ (.clang-format, .clang-tidy): no finding allowed.
check-code: build
	@./scripts/check-code.sh format $(BUILD)
	@JOBS=$(JOBS) ./scripts/check-code.sh tidy $(BUILD)

# Puts every source file of src/ in the style of .clang-format.
format:
	clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h')

SANITIZE_BUILD = build-sanitize
SANITIZER_REPORTS = $(CURDIR)/$(SANITIZE_BUILD)/sanitizer-reports
# Every program a test starts writes its findings there (a program in tmux has no stderr to read).
SANITIZER_ENV = ASAN_OPTIONS=log_path=$(SANITIZER_REPORTS)/asan \
  UBSAN_OPTIONS=log_path=$(SANITIZER_REPORTS)/ubsan:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0

# The unit and end-to-end tests built with AddressSanitizer and UndefinedBehaviorSanitizer; a
# report of any program fails the run. (The package and man page checks need no second run.)
sanitize: test-deps
	@mkdir -p $(SANITIZE_BUILD)
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_SANITIZE=ON \
	  -DQM_BUILD_BENCH=OFF > $(SANITIZE_BUILD)/configure.log
	cmake --build $(SANITIZE_BUILD) -j $(JOBS) > $(SANITIZE_BUILD)/build.log || \
	  { tail -40 $(SANITIZE_BUILD)/build.log; exit 1; }
	rm -rf $(SANITIZER_REPORTS) && mkdir -p $(SANITIZER_REPORTS)
	cd $(SANITIZE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS) \
	  -E '^(install_and_package|man_page)$$'
	@if [ -n "$$(ls -A $(SANITIZER_REPORTS))" ]; then cat $(SANITIZER_REPORTS)/*; \
	  echo "The sanitizers reported the findings above."; exit 1; fi

FUZZ_TARGETS = fuzz_config_reader fuzz_fat_image fuzz_fat_tree fuzz_escp fuzz_key_decoder \
  fuzz_archival_image fuzz_archival_sectors

# The libFuzzer targets, built with clang, ASan and UBSan, each run for a few seconds; then the
# executions per second of each.
fuzz-smoke: test-deps
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQM_BUILD_FUZZ=ON -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCH=OFF -DQM_WERROR=ON > build-fuzz.log
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS) >> build-fuzz.log
	cd build-fuzz && ctest --output-on-failure -j 3 -R _smoke
	@cat build-fuzz/fuzz/*.rate

bench: build
	@./scripts/run-benchmarks.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-fuzz $(SANITIZE_BUILD)
