# The user-facing verbs. Each one installs what is missing before it builds.
BUILD_DIR      ?= build
FUZZ_BUILD_DIR ?= build-fuzz
JOBS           ?= $(shell nproc)
STANDALONE     := $(BUILD_DIR)/KavexTorva_artefacts/Release/Standalone/Kavex Torva
FUZZ_SECONDS   ?= 60
# The Standalone goes below PREFIX; the plug-ins into the installing user's ~/.vst3 and ~/.lv2.
PREFIX         ?= $(HOME)/.local

.PHONY: all deps build run test unit-test fuzz test-asan test-tsan bench install clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release

build: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	"$(STANDALONE)"

unit-test: build
	cd $(BUILD_DIR) && ../scripts/with-display.sh ctest --output-on-failure -j $(JOBS)

$(FUZZ_BUILD_DIR)/CMakeCache.txt: | deps
	cmake -S . -B $(FUZZ_BUILD_DIR) -DKAVEX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DKAVEX_FUZZ_SECONDS=$(FUZZ_SECONDS)

# Configured again on every run, so that FUZZ_SECONDS given now is the one the runs use.
fuzz: deps $(FUZZ_BUILD_DIR)/CMakeCache.txt
	cmake -S . -B $(FUZZ_BUILD_DIR) -DKAVEX_FUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzzers
	cd $(FUZZ_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

test: unit-test fuzz

# The unit tests again, built with AddressSanitizer and UBSan, or ThreadSanitizer.
test-asan test-tsan: test-%: deps
	cmake -S . -B build-$* -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVEX_SANITIZE=$(if $(filter asan,$*),address,thread)
	cmake --build build-$* -j $(JOBS) --target KavexTorvaTests KavexTorva_Standalone
	cd build-$* && ../scripts/with-display.sh ctest --output-on-failure -j $(JOBS)

bench: build
	$(BUILD_DIR)/benchmarks/KavexTorvaBench

install: build
	cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_BUILD_DIR) build-asan build-tsan
