# Top-level entry points. Every target installs what is missing first (scripts/install-deps is
# idempotent and quick when nothing is missing).
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja

.PHONY: all deps fend-build build build-asan build-fuzz test test-cpp test-fend test-browser run bench fuzz clean

all: build

deps:
	./scripts/install-deps

# The front end, built into fend/out (embedded into the executable by the host's build).
fend-build: deps
	cd fend && npm run build --silent

# Optimised build of everything (application, request runner, page server, benchmarks).
build: deps fend-build
	cmake -S . -B build $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build -j $(JOBS)

# The build the tests run: AddressSanitizer + UndefinedBehaviorSanitizer.
build-asan: deps fend-build
	cmake -S . -B build/asan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DSORVEL_ASAN=ON -DSORVEL_UBSAN=ON \
	  -DSORVEL_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g"
	cmake --build build/asan -j $(JOBS)

build-fuzz: deps
	cmake -S . -B build/fuzz $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVEL_FUZZ=ON \
	  -DSORVEL_APP=OFF -DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19
	cmake --build build/fuzz -j $(JOBS)

# Every test: C++ unit and golden cases under the sanitizers, a short run of every fuzz target,
# the front end's unit tests, the browser tests and the desktop smoke test.
test: build build-asan build-fuzz
	cd build/asan && ctest --output-on-failure -j $(JOBS)
	FUZZ_SECONDS=$${FUZZ_SECONDS:-30} ./fuzz/run-all build/fuzz
	cd fend && npm test --silent
	./tests/browser/run build
	./tests/desktop/run build
	./tests/desktop/main-page build
	./tests/desktop/page-looks build
	./tests/desktop/full-preview-jumps build

run: build
	./build/sorvel

bench: build
	./bench/run-all build

fuzz: build-fuzz
	FUZZ_SECONDS=$${FUZZ_SECONDS:-300} ./fuzz/run-all build/fuzz

clean:
	rm -rf build
