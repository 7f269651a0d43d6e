# The user-facing verbs. Each one installs what is missing before it builds.
BUILD_DIR      ?= build
FUZZ_BUILD_DIR ?= build-fuzz
JOBS           ?= $(shell nproc)
STANDALONE     := $(BUILD_DIR)/KavexTorva_artefacts/Release/Standalone/Kavex Torva
FUZZ_SECONDS   ?= 60
# The Standalone goes below PREFIX; the plug-ins into the installing user's ~/.vst3 and ~/.lv2.
PREFIX         ?= $(HOME)/.local
# Where install keeps the list of what it wrote, for uninstall. Empty: the user's own record,
# $XDG_DATA_HOME/kavex-torva/install-record (~/.local/share by default), which outlives the
# build folder and is what the installed kavex-torva-uninstall reads.
INSTALL_RECORD ?=
# All that install builds: what it installs.
INSTALLED_TARGETS := KavexTorva_Standalone KavexTorva_VST3 KavexTorva_LV2 kavex-torva-render KavexTorvaAssets

# JUCE builds its helper juceaide while each build folder is configured, file by file unless
# told otherwise; and the compiler cache serves a file compiled alike in another build folder.
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all deps build run test unit-test fuzz test-asan test-tsan bench install-targets install uninstall package clean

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
	cd $(FUZZ_BUILD_DIR) && ctest --output-on-failure -j $(JOBS) -L '^fuzz$$'

test: unit-test fuzz

# The unit tests again, built with AddressSanitizer and UBSan in the fuzz build folder, whose
# instrumented JUCE the fuzz targets share (all of them but the install test, which needs the
# plug-in bundles this build leaves out), or with ThreadSanitizer (the tests where threads
# meet: the concurrency test and the Standalone's start). The first report ends the run.
SANITIZER_ENV_asan := ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
SANITIZER_ENV_tsan := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
SANITIZER_TESTS_asan := -LE '^fuzz$$' -E '^Install\.'
SANITIZER_TESTS_tsan := -R '^(Concurrency\..*|Standalone\.OpensItsWindow)$$'
SANITIZER_DIR_asan := $(FUZZ_BUILD_DIR)
SANITIZER_DIR_tsan := build-tsan

$(SANITIZER_DIR_tsan)/CMakeCache.txt: | deps
	cmake -S . -B $(SANITIZER_DIR_tsan) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVEX_SANITIZE=thread

test-asan: $(SANITIZER_DIR_asan)/CMakeCache.txt
test-tsan: $(SANITIZER_DIR_tsan)/CMakeCache.txt
test-asan test-tsan: test-%: deps
	cmake --build $(SANITIZER_DIR_$*) -j $(JOBS) --target KavexTorvaTests KavexTorva_Standalone kavex-torva-render
	cd $(SANITIZER_DIR_$*) && $(SANITIZER_ENV_$*) ../scripts/with-display.sh ctest --output-on-failure -j $(JOBS) $(SANITIZER_TESTS_$*)

# The processor's own figures, then the built bundles' through JUCE's hosting (in a home of
# their own, so that no installed bundle stands in for the built one).
bench: build
	$(BUILD_DIR)/benchmarks/KavexTorvaBench
	mkdir -p $(BUILD_DIR)/benchmarks/host/home
	HOME=$(CURDIR)/$(BUILD_DIR)/benchmarks/host/home $(BUILD_DIR)/benchmarks/host/KavexTorvaHostBench_artefacts/Release/KavexTorvaHostBench

install-targets: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(INSTALLED_TARGETS)

# What install writes is recorded for the user; uninstall removes exactly that, from any
# checkout or none (kavex-torva-uninstall, installed beside the programs, is the same script).
install: install-targets
	scripts/install.sh "$(BUILD_DIR)" "$(PREFIX)" "$(INSTALL_RECORD)"

uninstall:
	scripts/uninstall.sh "$(INSTALL_RECORD)"

# The Debian package of the Release build, kavex-torva_<version>_<arch>.deb in the build
# folder; it builds only what the package holds.
package: deps $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target KavexTorva_Standalone KavexTorva_VST3 KavexTorva_LV2 kavex-torva-render
	scripts/build-deb.sh "$(BUILD_DIR)" "$(BUILD_DIR)"

clean:
	rm -rf $(BUILD_DIR) $(FUZZ_BUILD_DIR) build-asan build-tsan
