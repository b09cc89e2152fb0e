# Set-up on a fresh Debian machine; each command installs the Debian packages
# it needs that are missing (with sudo when not root), configures and builds:
#   make run     builds korvelan alone and starts it in this terminal, working
#                in build/run/ (RUN_DIR): its report files, lpt1.prn and F12
#                screenshots land there; RUN_FLAGS adds options (--graphics ...)
#   make test    builds everything, then runs the whole test suite (ctest);
#                brings Boost, googletest, Chromium, Selenium and nodejs
#   make serve   builds korvelan, korvelan-print and korvelan-serve, then starts
#                the classroom server at http://127.0.0.1:8080/ (this machine
#                only; sessions in ./korvelan-sessions); SERVE_FLAGS adds
#                options (--listen 0.0.0.0:8080 ...); Ctrl-C ends it
# PRESET=asan builds with AddressSanitizer and UndefinedBehaviorSanitizer.
# Further commands:
#   make         (make build) builds everything, with every package
#   make deps    installs every package of the project
#   make bench   runs every benchmark; BENCH=name runs build/bench/name_bench
#   make install installs under PREFIX (default /usr/local; DESTDIR is honoured)
#   make deb     builds a Debian package in the build directory
#   make format, make format-check   lays out / checks the C++ files
#   make fuzz-fonts, make fuzz-print, make fuzz-wire
#                libFuzzer runs (clang), outside the tests
#   make clean   removes the build directories

PRESET ?= default
PREFIX ?= /usr/local
ifeq ($(PRESET),default)
BUILD_DIR := build
else
BUILD_DIR := build-$(PRESET)
endif
RUN_DIR ?= $(BUILD_DIR)/run

# The Debian packages, by the command that needs them; each list includes the
# one before.  korvelan itself: the compilers, the terminal and picture
# libraries and the console fonts its emulated adapter reads.
# Boost is configured for every build: the plan mathematics takes its
# distributions (Boost.Math) and the server Beast and Asio.
RUN_PACKAGES := cmake ninja-build g++ pkg-config libncurses-dev \
                libchafa-dev libglib2.0-dev libpng-dev zlib1g-dev \
                libboost1.81-dev console-data console-setup-linux
# The classroom server's class store (SQLite), the teacher's QR code and
# archive (libqrencode, libzip) and the virtual printer it starts for printed
# pages (cairo).
SERVE_PACKAGES := $(RUN_PACKAGES) libsqlite3-dev libqrencode-dev libzip-dev libcairo2-dev
# The tests and benchmarks: the terminal emulator and sixel decoder of the
# terminal tests, PDF and locale tools, the report checker (python3), the
# page in a real browser (Chromium, Selenium) and the page's own tests
# (nodejs); tmux to try the terminal host inside a multiplexer.  The whole
# build compiles through ccache (a clone elsewhere on the machine reuses the
# objects) and links with lld, when they are installed.
TEST_PACKAGES := $(SERVE_PACKAGES) googletest libgtest-dev libbenchmark-dev \
                 libvterm-dev libsixel-bin poppler-utils locales python3 \
                 chromium chromium-driver python3-selenium nodejs tmux ccache lld
# The one list of every package the project needs.
PACKAGES := $(TEST_PACKAGES)

.PHONY: all build deps deps-run deps-serve deps-test configure run serve test bench clean format format-check install deb fuzz-fonts fuzz-print fuzz-wire

all: build

# Installs whichever of $(1) are missing.
define install_missing
	@missing=""; \
	for p in $(1); do \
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
endef

deps:
	$(call install_missing,$(PACKAGES))
deps-run:
	$(call install_missing,$(RUN_PACKAGES))
deps-serve:
	$(call install_missing,$(SERVE_PACKAGES))
deps-test:
	$(call install_missing,$(TEST_PACKAGES))

# Configured again each time (well under a second once configured), so that
# what a command has just installed (googletest, Boost, cairo) is found:
# without them the tests or the virtual printer are left out. The server is
# asked for by name (a build without SQLite, libqrencode or libzip stops),
# except by `make run`, which installs none of them and leaves the server
# out only where one is missing.
WITH_SERVE := -DKORVELAN_SERVE=ON
RUN_SERVE = $(shell for p in libsqlite3-dev libqrencode-dev libzip-dev; do \
                      dpkg-query -W -f='$${Status}' $$p 2>/dev/null | \
                      grep -q "install ok installed" || { echo -DKORVELAN_SERVE=OFF; break; }; \
                    done)
configure: deps
	cmake --preset $(PRESET) $(WITH_SERVE)

build: deps
	cmake --preset $(PRESET) $(WITH_SERVE)
	cmake --build --preset $(PRESET)

run: deps-run
	cmake --preset $(PRESET) $(RUN_SERVE)
	cmake --build --preset $(PRESET) --target korvelan
	mkdir -p $(RUN_DIR)
	cd $(RUN_DIR) && exec "$(CURDIR)/$(BUILD_DIR)/korvelan" $(RUN_FLAGS)

# The classroom server with its defaults: http://127.0.0.1:8080/, sessions in
# ./korvelan-sessions.  SERVE_FLAGS adds options (--listen 0.0.0.0:8080 ...).
# Ctrl-C reaches the server directly (the shell in between ignores it) and a
# SIGTERM for make is passed on; either ends every session, then the server,
# and make ends quietly.
SERVE_FLAGS ?=
serve: deps-serve
	cmake --preset $(PRESET) $(WITH_SERVE)
	cmake --build --preset $(PRESET) --target korvelan korvelan-print korvelan-serve
	@trap '' INT; ./$(BUILD_DIR)/korvelan-serve $(SERVE_FLAGS) & server=$$!; \
	trap 'kill -TERM $$server 2>/dev/null' TERM HUP; \
	wait $$server; status=$$?; \
	while kill -0 $$server 2>/dev/null; do wait $$server; status=$$?; done; \
	case $$status in 129|130|143) exit 0;; esac; exit $$status

test: deps-test
	cmake --preset $(PRESET) $(WITH_SERVE)
	cmake --build --preset $(PRESET)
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
