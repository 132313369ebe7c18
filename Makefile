# make run   install what building and playing need, build the game (no tests
#            or benchmarks), generate the assets, start the game
# make scores  build, then run the online score service alone at the default root
# make test  install what the tests add too, build everything with the tests
#            and benchmarks, then every test, then the suite again under
#            AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz
#            target over its seeds and regression inputs and a short run, then
#            the cross check on the golden replays, then the .debs: checked by
#            Debian's tools, installed, started and removed
# make cross-check [REPLAYS="a.bhreplay b.bhreplay"]   the replay checker
#            built alone (zlib and libseccomp only) with Debian's cross
#            compilers for aarch64, armhf, i686 and s390x into build-cross/ARCH/,
#            then every golden replay and each named one re-run on each under
#            qemu-user: one line per replay and architecture, exit 1 on any
#            difference; the checker's system calls held against its filter
# make fuzz  the fuzz targets (clang, libFuzzer), FUZZ_SECONDS each;
#            FUZZ_TARGETS="picture sound" picks some
# make install / make uninstall   the game under PREFIX (default /usr/local)
# make package                    the .debs (the game, the score service), in $(BUILD)
# make soak  a long soak: random keys through games for SOAK_FRAMES frames,
#            then the same under the sanitizers
# make soak-scores  SOAK_GAMES (500) random games of the real program sent to a
#            real score service with its defaults: every one must be verified
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 180
FUZZ_TEST_SECONDS ?= 15
FUZZ_TARGETS ?=
SOAK_FRAMES ?= 2000000
REPLAYS ?=

.PHONY: run test deps deps-test build build-all build-asan bench clean scores install uninstall package fuzz fuzz-build soak cross-check

deps:
	bash scripts/install-deps.sh

deps-test:
	bash scripts/install-deps.sh test

# The game, its assets, the tools and the score service: what a player needs.
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIM_TESTS=OFF -DBRIM_BENCH=OFF
	cmake --build $(BUILD) -j $(JOBS)

# That and the tests and benchmarks.
build-all: deps-test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRIM_TESTS=ON -DBRIM_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)

# The game's run gets a local score service when nothing answers at the default root.
run: build
	bash scripts/run-game.sh $(abspath $(BUILD)) $(abspath $(BUILD))/game/brimhollow

scores: build
	bash scripts/run-game.sh --scores-only $(BUILD)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	xargs -r -d '\n' rm -f < $(BUILD)/install_manifest.txt

package: build deps-test
	cd $(BUILD) && cpack -G DEB

test: build-all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBRIM_SANITIZE=ON -DBRIM_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS)
	$(MAKE) fuzz-build
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_TEST_SECONDS)
	JOBS=$(JOBS) bash scripts/cross-check.sh
	bash scripts/check-package.sh $(BUILD)

cross-check:
	bash scripts/install-deps.sh cross
	JOBS=$(JOBS) bash scripts/cross-check.sh $(REPLAYS)

fuzz-build: deps-test
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DBRIM_SANITIZE=ON -DBRIM_FUZZ=ON -DBRIM_TESTS=OFF -DBRIM_BENCH=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

soak: build-all
	cd $(BUILD) && BRIM_SOAK_FRAMES=$(SOAK_FRAMES) ./tests/test_game --gtest_filter='SoakTest.*'
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBRIM_SANITIZE=ON -DBRIM_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target test_game
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		BRIM_SOAK_FRAMES=$$(( $(SOAK_FRAMES) / 4 )) ./tests/test_game --gtest_filter='SoakTest.*'

SOAK_GAMES ?= 500
.PHONY: soak-scores
soak-scores: build-all
	cd $(BUILD) && BRIM_SOAK_GAMES=$(SOAK_GAMES) ./tests/test_net --gtest_filter='ScoresSoak.*'

bench: build-all
	for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) build-cross
