# Sourced by ./run and ./test: one compile job per core, but no more than one
# per 2 GiB of memory, since sanitizer builds of the test files need well over
# a gigabyte each. JOBS set by the caller wins.
if [ -z "${JOBS:-}" ]; then
  JOBS=$(nproc)
  mem_jobs=$(awk '/MemTotal/ {print int($2 / 2097152)}' /proc/meminfo)
  [ "$mem_jobs" -lt 1 ] && mem_jobs=1
  [ "$mem_jobs" -lt "$JOBS" ] && JOBS=$mem_jobs
fi
