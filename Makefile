# Velmora: `make run` builds and starts the editor, `make test` runs every test
# in a normal build and in a sanitizer build.
PREFIX ?= /usr/local
BUILD ?= build
SANBUILD ?= build-san
FUZZBUILD ?= build-fuzz
DEBBUILD ?= build-deb
SOAK_SECONDS ?= 1800
FUZZ_SECONDS ?= 180
JOBS ?= $(shell nproc)
ARGS ?=
BENCH_ARGS ?=

.PHONY: all setup build run test test-normal test-san install bench fuzz deb soak clean

all: build

setup:
	@./scripts/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/velmora $(ARGS)

test-normal: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

$(SANBUILD)/build.ninja:
	cmake -S . -B $(SANBUILD) -G Ninja -DVELMORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug

test-san: setup $(SANBUILD)/build.ninja
	cmake --build $(SANBUILD) -j $(JOBS)
	cd $(SANBUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

test: test-normal test-san

# The install prefix is compiled in (the help file is searched in
# PREFIX/lib/velmora/), so installing reconfigures with it first.
install: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: build
	VELMORA_BENCH=1 ./scripts/setup.sh
	python3 bench/run.py --velmora ./$(BUILD)/velmora $(BENCH_ARGS)
	./$(BUILD)/bench/bench_longline_bench
	./$(BUILD)/bench/bench_replace_bench

# Fuzzing needs clang and its libFuzzer runtime, installed only for this target.
$(FUZZBUILD)/build.ninja:
	cmake -S . -B $(FUZZBUILD) -G Ninja -DVELMORA_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++

fuzz:
	VELMORA_FUZZ=1 ./scripts/setup.sh
	$(MAKE) $(FUZZBUILD)/build.ninja
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzz_all
	./scripts/fuzz.sh $(FUZZBUILD) $(FUZZ_SECONDS)

# Long random sessions through the command loop, every command in them,
# under the sanitizers: new seeds for SOAK_SECONDS (half an hour by default).
# Not part of `make test`, which runs four seeds.
soak: setup $(SANBUILD)/build.ninja
	cmake --build $(SANBUILD) -j $(JOBS) --target test_command
	VELMORA_SOAK_SECONDS=$(SOAK_SECONDS) ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ./$(SANBUILD)/tests/test_command --gtest_filter='SessionTest.LongRandom*'

# A Debian package of a release build for the prefix /usr, left in
# $(DEBBUILD); `sudo dpkg -i $(DEBBUILD)/velmora_*.deb` installs it.
deb: setup
	cmake -S . -B $(DEBBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
	  -DVELMORA_TESTS=OFF
	cmake --build $(DEBBUILD) -j $(JOBS) --target velmora
	cd $(DEBBUILD) && cpack -G DEB
	@ls $(DEBBUILD)/velmora_*.deb

clean:
	rm -rf $(BUILD) $(SANBUILD) $(FUZZBUILD) $(DEBBUILD)
