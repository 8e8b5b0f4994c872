# Front door: `make` builds build/trace, `make test` runs every test,
# `make demo` renders examples/demo.dat, `make install` installs into PREFIX
# and `make uninstall` removes what it installed there.
# Each first makes sure the Debian packages it needs are there
# (scripts/install-deps.sh). Only `make test` and `make sanitize` build the
# tests, so that the program builds without GoogleTest.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local
DEPS = scripts/install-deps.sh

.PHONY: all trace test demo install uninstall sanitize fuzz clean

all: trace

$(BUILD)/CMakeCache.txt:
	$(DEPS) build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

trace: $(BUILD)/CMakeCache.txt
	$(DEPS) build
	cmake --build $(BUILD) -j $(JOBS) --target trace

test:
	$(DEPS) build test
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTRACE_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Targa file for the tools that read it, the PNG for every viewer.
demo: trace
	cd examples && $(abspath $(BUILD))/trace -idemo.dat +fT -odemo.tga +w320 +h240 +a
	cd examples && $(abspath $(BUILD))/trace -idemo.dat +fp -odemo.png +w320 +h240 +a
	@echo "wrote examples/demo.tga and examples/demo.png"

# The install keeps a list of what it put into PREFIX, for the uninstall
# (scripts/install-tree.sh).
install: trace
	scripts/install-tree.sh install '$(BUILD)' '$(PREFIX)'

uninstall:
	scripts/install-tree.sh uninstall '$(PREFIX)'

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(DEPS) build test
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRACE_SANITIZE=ON -DTRACE_TESTS=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

# Builds every fuzz target of fuzz/ with clang's libFuzzer and runs each for
# FUZZ_SECONDS on its corpus (fuzz/corpus/<target>, seeded from tests/data).
# Paths are absolute: a target may change its working directory. A target
# with a fuzz/<target>.dict gets its words as a dictionary.
FUZZ_SECONDS ?= 60
FUZZ_BUILD ?= build-fuzz
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRACE_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@set -e; for source in fuzz/*.cpp; do \
	  name=$$(basename $$source .cpp); \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name; \
	  [ -d fuzz/corpus/$$name ] && cp -n fuzz/corpus/$$name/* $(FUZZ_BUILD)/corpus/$$name/ 2>/dev/null || true; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  dict=; [ -f fuzz/$$name.dict ] && dict=-dict=$(CURDIR)/fuzz/$$name.dict; \
	  $(abspath $(FUZZ_BUILD))/$$name -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -timeout=25 \
	    $$dict -artifact_prefix=$(abspath $(FUZZ_BUILD))/$$name- $(abspath $(FUZZ_BUILD))/corpus/$$name; \
	done

clean:
	rm -rf $(BUILD) build-asan build-fuzz
