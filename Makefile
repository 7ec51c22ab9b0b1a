# make run   — set up what is missing, build and start Nuvra
# make test  — set up what is missing, build and run every test suite
# make build — the executable at build/nuvra

BUILD := build
UI_DIST := $(BUILD)/ui-dist
UI_STAMP := $(BUILD)/.ui-built
UI_INPUTS := $(shell find ui -type f ! -name '*.test.*' ! -path 'ui/test/*' 2>/dev/null) package.json package-lock.json vite.config.ts tsconfig.json

.PHONY: all bootstrap build run test test-cpp test-ui test-e2e bench format format-check clean

all: build

bootstrap:
	@scripts/bootstrap.sh

# The documents are rebuilt only when something they are made of changed, so that an
# unchanged tree does not relink the executable.
$(UI_STAMP): $(UI_INPUTS) | bootstrap
	npm run --silent build:ui
	@touch $@

$(BUILD)/build.ninja: | $(UI_STAMP)
	cmake -S . -B $(BUILD) -G Ninja

build: bootstrap $(UI_STAMP) $(BUILD)/build.ninja
	cmake --build $(BUILD)

run: build
	$(BUILD)/nuvra $(ARGS)

test: build
	scripts/run-tests.sh

test-cpp: build
	scripts/run-tests.sh cpp

# The UI suite checks the bridge table against the executable, so it builds first.
test-ui: build
	scripts/run-tests.sh ui

test-e2e: build
	scripts/run-tests.sh e2e

bench: build
	scripts/run-bench.sh

# The sources as the formatters see them: C++ with .clang-format, the documents, tests and
# benchmarks with Prettier (.prettierrc.json). `make test` checks that nothing would change.
format: bootstrap
	scripts/format.sh write

format-check: bootstrap
	scripts/format.sh check

clean:
	rm -rf $(BUILD)
