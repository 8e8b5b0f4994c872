# Front door: `make` builds build/trace, `make test` runs every test,
# `make demo` renders examples/demo.dat.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all trace test demo sanitize clean

all: trace

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

trace: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: trace
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: trace
	cd examples && ../$(BUILD)/trace -idemo.dat +fT -odemo.tga +w320 +h240
	@echo "wrote examples/demo.tga"

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRACE_SANITIZE=ON
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) build-asan
