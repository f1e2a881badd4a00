# Brimwater: `make run` sets up, builds and starts the program; `make test`
# sets up, builds and runs every test; `make check` runs them all but the
# end-to-end stage and the sanitizer build, for a quick loop.
BUILD   ?= build
JOBS    ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all setup page build test check test-core test-page run bench fuzz clean

all: build

setup:
	@scripts/setup.sh

# The page is built first: the shell embeds its output.
page: setup
	@if [ -f package.json ]; then npm run --silent build && npx vite build --mode e2e --outDir dist-e2e --logLevel warn; fi

build: page
	@cmake -S . -B $(BUILD) -G "Unix Makefiles" $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@scripts/run-tests.sh $(BUILD)

check: build
	@scripts/run-tests.sh $(BUILD) --quick

run: build
	@if [ -x $(BUILD)/brimwater ]; then exec $(BUILD)/brimwater; \
	else echo "The program's shell is not built yet; nothing to start."; fi

bench: setup
	@scripts/bench.sh

fuzz: setup
	@scripts/fuzz.sh

clean:
	rm -rf $(BUILD) dist dist-e2e
