# make run   — install what the build needs, build the optimised pelbo, start it
# make test  — install, build, run every test (windows under Xvfb)
#   make test TESTS=ui          only the named folders' test programs (TESTS='ui|store')
#   make test SANITIZE=1        in an ASan+UBSan build (its own folder, build-asan)
#   make test SANITIZE=thread   the tests where threads meet in a TSan build (build-tsan)
# make bench — build the benchmarks (not run by CI)
# make fuzz  — build the libFuzzer targets with clang (not run by CI)
# make screenshots — a PNG of each authored dialog in build/screenshots
# make format — clang-format the C++ files changed against main (FILES='a.cpp b.h': those)

SANITIZE ?=
# A sanitizer build runs several times slower: its test programs get longer.
TEST_TIMEOUT ?= $(if $(SANITIZE),1800,300)
# A sanitizer build lives beside the everyday one, so that switching costs no rebuild.
BUILD ?= build$(if $(filter 1 address,$(SANITIZE)),-asan)$(if $(filter thread,$(SANITIZE)),-tsan)
BUILD_TYPE ?= Release
# The folders whose tests "make test" runs (a CTest label expression); empty: all.
# The thread sanitizer is for the folders where threads meet: the task manager, the
# sessions, the body retrieval and the address book (routing reads it on the mail
# thread).
TESTS ?= $(if $(filter thread,$(SANITIZE)),tasks|sessions|articles|addressbook|junk)
JOBS ?= $(shell nproc)
# The program a user starts, optimised and without assertions (the benchmarks' flags),
# in a tree of its own: the tests keep the faster-to-compile everyday build, and the
# end-to-end test drives this program.
RELEASE_BUILD ?= build-release
RELEASE_FLAGS = -O2 -DNDEBUG
E2E_PROGRAM = $(CURDIR)/$(RELEASE_BUILD)/pelbo
# The end-to-end test needs the optimised program: built unless TESTS leaves it out.
E2E_WANTED = $(if $(TESTS),$(findstring e2e,$(TESTS)),yes)

# Debian packages that building and running the program need.
PACKAGES = cmake ninja-build g++ ccache pkg-config \
           libwxgtk3.2-dev libgtk-3-dev libxi-dev libglib2.0-dev libxml2-dev libssl-dev zlib1g-dev libcanberra-dev libhunspell-dev tzdata fonts-liberation2 xdg-utils desktop-file-utils
# What the tests need besides: GoogleTest, a display, xmllint as a reference reader,
# the test servers (inn2 for nnrpd, Dovecot for POP3, nginx and tinyproxy for images, socat), glibc's charmaps and
# locale sources, openssl for test certificates, uudeview's uuenview for encoded posts
# xdotool to count the program's windows, and Hunspell's checker with the English and
# German dictionaries for the spelling tests. The end-to-end test drives the program
# through XTEST (xdotool) and reads it through the accessibility tree (AT-SPI on a
# session bus of its own, from Python), and keeps screenshots. Every program a test
# starts comes from here (tools/check-test-programs.sh checks it). One line: tools
# read the lists so.
TEST_PACKAGES = libgtest-dev libgmock-dev libxml2-utils xvfb xauth inn2 socat locales dovecot-core dovecot-pop3d python3 python3-aiosmtpd python3-pyatspi at-spi2-core dbus-daemon xdotool imagemagick openssl uudeview libpython3.11-testsuite python3-yaswfp nginx tinyproxy w3m xclip hunspell hunspell-en-us hunspell-de-de openbox ghostscript poppler-utils procmail libglib2.0-bin
# What the benchmarks need besides.
BENCH_PACKAGES = libbenchmark-dev wamerican nginx libgtest-dev inn2 uudeview slrn pan xvfb
# What "make fuzz" needs besides.
FUZZ_PACKAGES = clang-14 libclang-rt-14-dev
# What "make screenshots" needs besides.
SCREENSHOT_PACKAGES = imagemagick fonts-droid-fallback fonts-nanum
# What "make format" needs.
FORMAT_PACKAGES = clang-format-14

SUDO = $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps test-deps configure build release run test bench fuzz screenshots format clean

all: build

# The test servers (inn2 for nnrpd, socat) bring daemons along: no service is started
# while installing (a policy-rc.d for the time of the install), and the news server is
# left disabled. inn2 cannot configure itself on a host without a domain name: it gets
# one in its own configuration file; the tests run nnrpd with a private one anyway.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  policy=/usr/sbin/policy-rc.d; guard=; \
	  if [ ! -e $$policy ]; then guard=1; printf '#!/bin/sh\nexit 101\n' | $(SUDO) tee $$policy >/dev/null; $(SUDO) chmod 755 $$policy; fi; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	  status=$$?; \
	  if [ -f /etc/news/inn.conf ] && ! dpkg-query -W -f='$${Status}' inn2 2>/dev/null | grep -q 'ok installed'; then \
	    grep -q '^domain:' /etc/news/inn.conf || echo 'domain: localdomain' | $(SUDO) tee -a /etc/news/inn.conf >/dev/null; \
	    DEBIAN_FRONTEND=noninteractive $(SUDO) dpkg --configure -a && status=0; \
	  fi; \
	  case " $$missing " in *" inn2 "*) { $(SUDO) systemctl disable inn2 || $(SUDO) update-rc.d inn2 disable; } >/dev/null 2>&1;; esac; \
	  if [ -n "$$guard" ]; then $(SUDO) rm -f $$policy; fi; \
	  exit $$status; \
	fi

# The tests are built when GoogleTest is there (make test installs it); a tree
# configured before it was installed gets them at the next make test.
$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DSANITIZE=$(SANITIZE) \
	  -DPELBO_TESTS=$$(dpkg-query -W -f='$${Status}' libgtest-dev 2>/dev/null | grep -q 'ok installed' && echo ON || echo OFF) \
	  -DPELBO_E2E_PROGRAM=$(E2E_PROGRAM)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

$(RELEASE_BUILD)/build.ninja:
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release "-DPELBO_RELEASE_FLAGS=$(RELEASE_FLAGS)" \
	  -DPELBO_TESTS=OFF

# The optimised program and its resource archive.
release: deps $(RELEASE_BUILD)/build.ninja
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target pelbo

run: release
	cd $(RELEASE_BUILD) && ./pelbo

# The test tree is told where the optimised program lies for the end-to-end test.
test-deps:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(TEST_PACKAGES)"
	@if [ -f $(BUILD)/CMakeCache.txt ] && ! grep -q '^PELBO_TESTS:BOOL=ON' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -DPELBO_TESTS=ON; fi
	@if [ -f $(BUILD)/CMakeCache.txt ] && ! grep -qx 'PELBO_E2E_PROGRAM:[A-Z]*=$(E2E_PROGRAM)' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -DPELBO_E2E_PROGRAM=$(E2E_PROGRAM); fi

# Each CTest entry is a whole test program (or a shard of one); tools/testcount.sh
# then counts the tests inside them.
test: test-deps build $(if $(E2E_WANTED),release)
	cd $(BUILD) && xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS) \
	  $(if $(TESTS),-L '^($(TESTS))$$'); \
	status=$$?; $(CURDIR)/tools/testcount.sh .; exit $$status

bench:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(BENCH_PACKAGES)"
	cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release "-DPELBO_RELEASE_FLAGS=-O2 -DNDEBUG" -DPELBO_TESTS=OFF -DPELBO_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	@echo "Benchmarks are in $(BUILD)-bench/bench/"

# The libFuzzer targets (fuzz/*.cpp) with ASan and UBSan, built by clang in their own
# tree; run one with its seeds, e.g. build-fuzz/fuzz/fuzz_mimemaps fuzz/corpus/fuzz_mimemaps.
fuzz:
	$(MAKE) deps PACKAGES="$(PACKAGES) $(FUZZ_PACKAGES)"
	cmake -S . -B $(BUILD)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang-14 \
	  -DCMAKE_CXX_COMPILER=clang++-14 -DSANITIZE=1 -DPELBO_TESTS=OFF -DPELBO_FUZZ=ON
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target fuzz_all
	@echo "Fuzz targets are in $(BUILD)-fuzz/fuzz/"

screenshots: test-deps build
	$(MAKE) deps PACKAGES="$(SCREENSHOT_PACKAGES)"
	tools/screenshots.sh $(BUILD)/screenshots $(BUILD)

# .clang-format holds the code's style. Only the files a change touches are formatted
# (the C++ files that differ from main, committed or not, and new ones), so that a
# change never reformats code it does not touch.
FILES ?=
format:
	$(MAKE) deps PACKAGES="$(FORMAT_PACKAGES)"
	@files="$(FILES)"; \
	if [ -z "$$files" ]; then \
	  files=$$( { git diff --name-only --diff-filter=d $$(git merge-base HEAD main 2>/dev/null || echo HEAD); \
	             git ls-files --others --exclude-standard; } | grep -E '\.(cpp|h)$$' | sort -u); \
	fi; \
	if [ -n "$$files" ]; then echo "clang-format:" $$files; clang-format-14 -i $$files; fi

clean:
	rm -rf $(BUILD) $(BUILD)-bench $(BUILD)-fuzz $(RELEASE_BUILD)
