# The front door: `make run` and `make test`.
# One compile job per core, but no more than one per 2 GiB of memory:
# sanitizer builds of the test files need well over a gigabyte each.
MEM_JOBS := $(shell awk '/MemTotal/ {print int($$2 / 2097152)}' /proc/meminfo)
JOBS ?= $(shell n=$$(nproc); m=$(MEM_JOBS); [ $$m -lt 1 ] && m=1; [ $$m -lt $$n ] && n=$$m; echo $$n)

.PHONY: run test bench deps format clean

deps:
	@bash tools/install-deps.sh

run: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	./build/release/bin/korvane

test: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: deps
	cmake --preset bench >/dev/null
	cmake --build --preset bench -j $(JOBS)
	./build/bench/bin/korvane_bench

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
