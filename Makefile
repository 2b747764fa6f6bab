# make test   : install what is missing, configure, build, run every test
# make demo   : the main road: a desktop sequence through the raw-image library and the encoder
# make asan   : the whole suite under AddressSanitizer and UBSan
# make tsan   : the threaded suites under ThreadSanitizer
# make fuzz   : each libFuzzer target for FUZZ_SECONDS
# make bench  : the Google Benchmark programs

# The one list of packages the project needs (Debian 12).
PACKAGES := cmake ninja-build g++ clang libclang-rt-14-dev clang-format \
            libgtest-dev libgmock-dev libbenchmark-dev libyuv-dev \
            tshark wireshark-common procps \
            openjdk-17-jdk-headless zlib1g-dev gzip ffmpeg

JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
CTEST := ctest --output-on-failure -j $(JOBS) --timeout 600
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

DEMO := build/demo/desktop.264

.PHONY: deps demo test test-full asan tsan fuzz bench format format-check clean

deps:
	@missing=$$(for p in $(PACKAGES); do \
	    dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "installing:" $$missing; \
	  $(SUDO) apt-get update && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

# configure(dir, extra cmake arguments)
define configure
	cmake -S . -B $(1) -G Ninja $(2) >/dev/null
endef

demo: deps
	$(call configure,build,)
	ninja -C build screen_demo
	mkdir -p build/demo
	build/examples/screen_demo/screen_demo $(DEMO)
	@if command -v ffprobe >/dev/null; then \
	  ffprobe -v error -show_entries stream=codec_name,profile,level,width,height,nb_read_frames \
	    -count_frames -of default=noprint_wrappers=1 $(DEMO) && \
	  ffmpeg -v error -xerror -i $(DEMO) -f null - && echo "ffmpeg decodes $(DEMO) without an error"; \
	fi
	@echo "play it with: ffplay $(DEMO)"

test: deps
	$(call configure,build,)
	ninja -C build
	cd build && $(CTEST)

# The whole cross product of the encoder's coding tools and 300-picture sequences.
test-full: deps
	$(call configure,build,)
	ninja -C build
	cd build && CORVANE_TEST_FULL=1 $(CTEST) -R 'EncoderStreamFull'

asan: deps
	$(call configure,build-asan,-DCORVANE_SANITIZE=address,undefined)
	ninja -C build-asan
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 $(CTEST)

tsan: deps
	$(call configure,build-tsan,-DCORVANE_SANITIZE=thread)
	ninja -C build-tsan
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1 $(CTEST) -L threaded

fuzz: deps
	$(call configure,build-fuzz,-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF)
	ninja -C build-fuzz fuzzers
	@set -e; for f in build-fuzz/fuzz/fuzz_*; do \
	  [ -x $$f ] || continue; echo "== $$f"; \
	  mkdir -p build-fuzz/corpus/$$(basename $$f); \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 build-fuzz/corpus/$$(basename $$f); \
	done

bench: deps
	$(call configure,build-bench,-DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON -DCORVANE_TESTS=ON)
	ninja -C build-bench benchmarks
	@for b in $$(find build-bench/bench -name 'bench_*' -type f -executable); do $$b; done

FORMAT_FILES = $(shell git ls-files '*.c' '*.h' '*.cpp' '*.hpp')

format: deps
	clang-format -i $(FORMAT_FILES)

format-check: deps
	@clang-format --dry-run -Werror $(FORMAT_FILES)

clean:
	rm -rf build build-asan build-tsan build-fuzz build-bench
