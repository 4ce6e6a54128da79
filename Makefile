# Shortcuts for those who have make; ./run and ./test need only a shell.
.PHONY: run test bench deps format clean

deps:
	@bash tools/install-deps.sh

run:
	./run

test:
	./test

bench: deps
	. tools/jobs.sh && cmake --preset bench >/dev/null && cmake --build --preset bench -j $$JOBS
	./build/bench/bin/korvane_bench

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
