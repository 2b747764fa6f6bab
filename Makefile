# make build    : configure and build in build/ (what plain make does)
# make help     : these lines
# make test     : install what is missing, configure, build, run every test
# make demo     : the main road: a desktop shared through the media service, as frames and as RTP
# make install  : build, then install into PREFIX (default /usr/local)
# make test-full: the encoder's whole cross product of coding tools and long sequences
# make asan     : the whole suite under AddressSanitizer and UBSan
# make tsan     : the threaded suites under ThreadSanitizer
# make fuzz     : each libFuzzer target for FUZZ_SECONDS (seeds fuzz/corpus/<target>)
# make bench    : the Google Benchmark programs
# make test-arm : cross-builds for aarch64 and armhf and runs their tests under qemu
# make bench-arm: the encoder kernels' benchmark of both cross builds (run under qemu)
# make deps     : install the packages the project needs (apt-get), nothing else
# make deps-arm : deps, then the foreign architectures, cross compilers and qemu-user
# make format   : clang-format every source in place
# make format-check: report what clang-format would change, change nothing
# make clean    : remove every build directory
#
# make fuzz takes the extra libFuzzer flags of fuzz/<target>.flags. JOBS (default nproc)
# is the number of jobs of ninja and of ctest.

# The packages the project needs (Debian 12): the build, the libraries, their tests and
# the other jobs.
PACKAGES := cmake ninja-build g++ libyuv-dev ffmpeg clang libclang-rt-14-dev clang-format \
            libgtest-dev libgmock-dev libbenchmark-dev \
            tshark wireshark-common procps pkgconf \
            openjdk-17-jdk-headless zlib1g-dev gzip \
            libssl-dev openssl libxml2-utils python3 libsrtp2-dev \
            gstreamer1.0-tools gstreamer1.0-plugins-good qemu-user

# The ARM job's packages: cross compilers and binutils, qemu-user, and the C and C++
# libraries the emulated tests load (qemu -L /) with the test
# libraries of the two foreign architectures.
ARM_ARCHS := arm64 armhf
ARM_PACKAGES := g++-aarch64-linux-gnu g++-arm-linux-gnueabihf \
                binutils-aarch64-linux-gnu binutils-arm-linux-gnueabihf qemu-user \
                $(foreach a,$(ARM_ARCHS),libc6:$(a) libstdc++6:$(a) libgtest-dev:$(a) libgmock-dev:$(a) libyuv-dev:$(a) \
                  libbenchmark-dev:$(a) zlib1g-dev:$(a) libssl-dev:$(a) libsrtp2-1:$(a))

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
CTEST := ctest --output-on-failure -j $(JOBS) --timeout 600
NINJA := ninja -j $(JOBS)
# make splits call arguments at commas: the sanitizer list goes through a variable.
comma := ,
ASAN_SANITIZERS := address$(comma)undefined
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

PREFIX ?= /usr/local
DEMO_DIR := build/demo

.DEFAULT_GOAL := build
.PHONY: build help install deps deps-arm demo test test-full test-arm bench-arm asan tsan \
        fuzz bench format format-check clean

help:
	@sed -n 's/^# make \([a-z-]*\) *: */  make \1\t/p' $(firstword $(MAKEFILE_LIST)) | expand -t 22

# install(package list)
define install
	@missing=$$(for p in $(1); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install,$(PACKAGES))

deps-arm: deps
	@for a in $(ARM_ARCHS); do \
	  dpkg --print-foreign-architectures | grep -qx $$a || $(SUDO) dpkg --add-architecture $$a; \
	done
	$(call install,$(ARM_PACKAGES))

# configure(dir, extra cmake arguments)
define configure
	cmake -S . -B $(1) -G Ninja $(2) >/dev/null
endef

build: deps
	$(call configure,build,)
	$(NINJA) -C build

install: build
	cmake --install build --prefix $(PREFIX)

# The demo is an application of the media service: the service, the bus, the video call
# library it loads by its bare name (found through LD_LIBRARY_PATH, as on the
# application's library path), a Java VM with the application's classes, and ffmpeg to
# receive, decode and measure what left.
demo: deps
	$(call configure,build,)
	$(NINJA) -C build media_demo
	LD_LIBRARY_PATH=$(abspath build/src/call_video) build/examples/media_demo/media_demo --out $(DEMO_DIR)
	@echo "play them with: ffplay $(DEMO_DIR)/desktop.264, ffplay $(DEMO_DIR)/desktop_rtp.264"

test: build
	cd build && $(CTEST)

# The whole cross product of the encoder's coding tools and 300-picture sequences.
test-full: build
	cd build && CORVANE_TEST_FULL=1 $(CTEST) -R 'EncoderStreamFull'

# Cross builds for aarch64 and armhf (NEON): every library and its tests under qemu (but
# those that start a Java VM), the check that every NEON form holds vector instructions,
# and the stream and road identity with the native encoder and road program.
ARM_BUILD ?= build
test-arm: deps-arm
	$(call configure,$(ARM_BUILD),)
	$(NINJA) -C $(ARM_BUILD) encode_h264 road_identity
	@set -e; for t in aarch64 armhf; do \
	  cmake -S . -B $(ARM_BUILD)-$$t -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$$t.cmake \
	    -DCORVANE_NATIVE_ENCODER=$(abspath $(ARM_BUILD))/examples/encode_h264/encode_h264 \
	    -DCORVANE_NATIVE_ROAD=$(abspath $(ARM_BUILD))/tests/arm/road_identity >/dev/null; \
	  $(NINJA) -C $(ARM_BUILD)-$$t; \
	done
	@status=0; for t in aarch64 armhf; do \
	  echo "== $$t"; (cd $(ARM_BUILD)-$$t && $(CTEST)) || status=1; \
	done; exit $$status

# The encoder's benchmarks in the cross builds, the kernels installed against their
# portable forms; under qemu the figures say nothing of ARM speed, on an ARM machine
# they do (build-<arch>-bench/bench/h264enc/).
bench-arm: deps-arm
	@set -e; for t in aarch64 armhf; do \
	  cmake -S . -B $(ARM_BUILD)-$$t-bench -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-$$t.cmake \
	    -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=OFF -DCORVANE_CORE_ONLY=ON >/dev/null; \
	  $(NINJA) -C $(ARM_BUILD)-$$t-bench benchmarks; \
	  echo "== $$t (qemu)"; \
	  qemu-$$( [ $$t = armhf ] && echo arm || echo aarch64 ) -L / \
	    $(ARM_BUILD)-$$t-bench/bench/h264enc/bench_h264enc_kernels --benchmark_min_time=0.01; \
	done

asan: deps
	$(call configure,build-asan,-DCORVANE_SANITIZE=$(ASAN_SANITIZERS))
	$(NINJA) -C build-asan
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(CTEST)

tsan: deps
	$(call configure,build-tsan,-DCORVANE_SANITIZE=thread)
	$(NINJA) -C build-tsan
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 $(CTEST) -L threaded

fuzz: deps
	$(call configure,build-fuzz,-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF)
	$(NINJA) -C build-fuzz fuzzers
	@set -e; for f in build-fuzz/fuzz/fuzz_*; do \
	  [ -x $$f ] || continue; n=$$(basename $$f); echo "== $$n"; \
	  mkdir -p build-fuzz/corpus/$$n; \
	  seeds=; [ -d fuzz/corpus/$$n ] && seeds=fuzz/corpus/$$n; \
	  flags=; [ -f fuzz/$$n.flags ] && flags=$$(cat fuzz/$$n.flags); \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 $$flags build-fuzz/corpus/$$n $$seeds; \
	done

bench: deps
	$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=ON)
	$(NINJA) -C build-bench benchmarks
	@for b in $$(find build-bench/bench -name 'bench_*' -type f -executable); do $$b; done

FORMAT_FILES = $(shell git ls-files '*.c' '*.h' '*.cpp' '*.hpp')

format: deps
	clang-format -i $(FORMAT_FILES)

format-check: deps
	@clang-format --dry-run -Werror $(FORMAT_FILES)

clean:
	rm -rf build build-demo build-asan build-tsan build-fuzz build-bench build-aarch64 build-armhf \
	  build-aarch64-bench build-armhf-bench
