# Two commands do all set-up on a fresh Debian machine:
#   make run    install missing packages, configure, build, start build/korvelan
#   make test   the same set-up, then the whole test suite through ctest
#   make serve  the same set-up, then korvelan-serve on 127.0.0.1:8080
# PRESET=asan builds with AddressSanitizer and UndefinedBehaviorSanitizer.
#   make install   installs under PREFIX (default /usr/local; DESTDIR is honoured)
#   make deb       builds a Debian package in the build directory

PRESET ?= default
PREFIX ?= /usr/local
ifeq ($(PRESET),default)
BUILD_DIR := build
else
BUILD_DIR := build-$(PRESET)
endif

# The one list of Debian packages the project needs.
PACKAGES := cmake ninja-build g++ pkg-config libncurses-dev \
            googletest libgtest-dev libbenchmark-dev tmux \
            libchafa-dev libglib2.0-dev libpng-dev libcairo2-dev zlib1g-dev \
            console-data console-setup-linux libvterm-dev libsixel-bin \
            poppler-utils locales \
            python3 libboost1.81-dev chromium chromium-driver python3-selenium nodejs

.PHONY: all build deps configure run serve test bench clean format format-check install deb fuzz-fonts fuzz-print fuzz-wire

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  elif command -v sudo >/dev/null 2>&1; then \
	    sudo apt-get update && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    echo "Please install the missing packages first:"; \
	    echo "  apt-get update && apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

$(BUILD_DIR)/build.ninja: CMakeLists.txt CMakePresets.json | deps
	cmake --preset $(PRESET)

configure: deps
	cmake --preset $(PRESET)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build --preset $(PRESET)

run: build
	./$(BUILD_DIR)/korvelan

# The classroom server with its defaults: http://127.0.0.1:8080/, sessions in
# ./korvelan-sessions.  SERVE_FLAGS adds options (--listen 0.0.0.0:8080 ...).
SERVE_FLAGS ?=
serve: build
	./$(BUILD_DIR)/korvelan-serve $(SERVE_FLAGS)

test: build
	ctest --preset $(PRESET)

# Every benchmark program in turn; BENCH=name runs build/bench/name_bench alone.
BENCH ?=
bench: build
	@set -e; for b in $(if $(BENCH),$(BUILD_DIR)/bench/$(BENCH)_bench,$(BUILD_DIR)/bench/*_bench); do \
	  echo "== $$b"; ./$$b; done

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

deb: build
	cd $(BUILD_DIR) && cpack -G DEB

# The font loaders under libFuzzer (clang, libclang-rt-14-dev); not part of
# the build or the tests.  FUZZ_SECONDS sets how long it runs; crashes land
# in build-fuzz/artifacts.
FUZZ_SECONDS ?= 300
fuzz-fonts:
	cmake -S tools/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz
	mkdir -p build-fuzz/corpus-fonts build-fuzz/artifacts
	./build-fuzz/fuzz_fonts_seeds build-fuzz/corpus-fonts
	./build-fuzz/fuzz_fonts -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -timeout=10 \
	  -artifact_prefix=build-fuzz/artifacts/ build-fuzz/corpus-fonts

# The virtual printer's stream readers under libFuzzer, built by the same
# project. FUZZ_FLAGS adds libFuzzer options (e.g. -len_control=0 for long
# inputs at once); new inputs collect in build-fuzz/corpus-print.
FUZZ_FLAGS ?=
fuzz-print:
	cmake -S tools/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz --target print_fuzz
	mkdir -p build-fuzz/corpus-print build-fuzz/artifacts
	./build-fuzz/print_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -rss_limit_mb=2048 \
	  -dict=tools/fuzz/print.dict -artifact_prefix=build-fuzz/artifacts/ $(FUZZ_FLAGS) \
	  build-fuzz/corpus-print tests/data/print

# The session pipe as korvelan-serve reads it from a child it does not trust:
# records decoded and taken into the display model; new inputs collect in
# build-fuzz/corpus-wire.
fuzz-wire:
	cmake -S tools/fuzz -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz --target wire_fuzz wire_fuzz_seeds
	mkdir -p build-fuzz/corpus-wire build-fuzz/artifacts
	./build-fuzz/wire_fuzz_seeds build-fuzz/corpus-wire
	./build-fuzz/wire_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=65536 -rss_limit_mb=2048 \
	  -artifact_prefix=build-fuzz/artifacts/ $(FUZZ_FLAGS) build-fuzz/corpus-wire

FORMAT_SOURCES = git ls-files '*.cpp' '*.h'

format:
	$(FORMAT_SOURCES) | xargs clang-format -i

# Every C++ file as the project's .clang-format lays it out (CI runs this).
format-check:
	@command -v clang-format >/dev/null 2>&1 || $(MAKE) deps PACKAGES=clang-format
	$(FORMAT_SOURCES) | xargs clang-format --dry-run -Werror

clean:
	rm -rf build build-*
