#!/usr/bin/env bash
# The sanitizers' build as CI makes it, from two fresh clones of this
# repository's HEAD in scratch directories: the first with an empty compiler
# cache of its own (cold), the second after it (warm: another directory, the
# same cache).  Prints each build's wall and CPU time beside the load, and
# warm/cold; RUN_TESTS=1 times `make test PRESET=asan` (with ctest) in place
# of the build alone.  Removes what it made.
set -euo pipefail
repo=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvelan_ci_XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export CCACHE_DIR=$scratch/ccache
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
command="cmake --preset asan -DKORVELAN_SERVE=ON && cmake --build --preset asan"
if [ "${RUN_TESTS:-0}" = 1 ]; then command="make test PRESET=asan"; fi

# CPU seconds of the finished children of this shell so far (`times` in
# this shell itself: a command substitution would have children of its own).
children_cpu() {
    times >"$scratch/times"
    awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/);
                   print u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$scratch/times"
}

# Builds a fresh clone named $1; prints its figures and leaves its wall
# time in $scratch/$1.wall.
run() {
    local dir=$scratch/$1 load start end cpu
    git clone -q "$repo" "$dir"
    load=$(cut -d' ' -f1 /proc/loadavg)
    children_cpu >"$scratch/cpu"
    start=$(date +%s%N)
    if ! (cd "$dir" && eval "$command") >"$scratch/$1.log" 2>&1; then
        echo "$1: the build failed; its log: $scratch/$1.log"
        trap - EXIT
        exit 1
    fi
    end=$(date +%s%N)
    cpu=$(cat "$scratch/cpu")
    children_cpu >"$scratch/cpu"
    awk -v n="$1" -v w="$(((end - start) / 1000000))" -v c0="$cpu" -v c1="$(cat "$scratch/cpu")" \
        -v l0="$load" -v l1="$(cut -d' ' -f1 /proc/loadavg)" \
        'BEGIN {printf "%-5s %7.1f s wall %7.0f CPU-s  (load %s at start, %s at end)\n",
                       n, w / 1000, c1 - c0, l0, l1}'
    echo "$(((end - start) / 1000000))" >"$scratch/$1.wall"
}

run cold
run warm
awk -v c="$(cat "$scratch/cold.wall")" -v w="$(cat "$scratch/warm.wall")" \
    'BEGIN {printf "warm/cold %.2f\n", w / c}'
