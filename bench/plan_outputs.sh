#!/bin/sh
# Runs a broad set of plan commands with two korvelan-batch binaries and
# compares every byte of their output: standard output, standard error, the
# exit status and the CSV written. For changes to the plan searches that
# must leave every result as it was.
#   bench/plan_outputs.sh OLD_BINARY NEW_BINARY
set -eu
[ $# -eq 2 ] || { echo "usage: $0 OLD NEW" >&2; exit 2; }
old=$(realpath "$1")
new=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# The priors: the benchmark's 1,000 fractions, smaller and weighted
# histories, ones where sorting or zero inspection is cheapest and the best
# plans tie with it, fractions of 0 and near 1, the tests' own files.
python3 - <<'EOF'
import random
def write(name, rows):
    with open(name, "w") as f:
        f.write("".join(rows))
write("h1000.csv", [repr(0.001 + 0.499 * k / 999.0) + "\n" for k in range(1000)])
write("h100.csv", ["fraction\n"] + [repr(0.001 + 0.499 * k / 99.0) + "\n" for k in range(100)])
r = random.Random(21)
write("w500.csv", ["%.6f,%.4f\n" % (r.uniform(0.0, 0.6), r.uniform(0.0, 3.0)) for _ in range(500)])
write("wsort.csv", ["0.3,1\n", "0.4,2\n", "0.5,1\n"])
write("sort200.csv", [repr(0.26 + 0.5 * k / 199.0) + "\n" for k in range(200)])
write("mixsort.csv", [repr(0.2 + 0.4 * k / 299.0) + "\n" for k in range(300)])
write("hzero.csv", ["# small fractions\n"] + [repr(0.001 + 0.049 * k / 299.0) + "\n" for k in range(300)])
write("h0.csv", ["0\n", "0.1\n", "0.9\n", "0.95\n", "0\n"])
write("history.csv", ["fraction,weight\n", "0.05,3\n", "0.3,1\n"])
write("rare.csv", ["0.999\n"] + ["0.01\n"] * 200)
write("common.csv", ["0.01\n", "0.2\n", "0.6\n"])
write("wide.csv", [repr(k / 1002.0) + "\n" for k in range(1002)])
write("zero.csv", ["0\n"])
write("near1.csv", ["0.999\n"])
write("h10000.csv", [repr(k / 10000.0 * 0.7) + "\n" for k in range(10000)])
write("zeroweights.csv", ["0.1,0\n", "0.2,1\n", "0.35,0\n", "0.4,2\n", "0.6,1\n"])
EOF

checked=0
failed=0
compare() {
    for bin in old new; do
        mkdir -p "$bin"
        rm -f out.csv
        set +e
        if [ $bin = old ]; then b=$old; else b=$new; fi
        "$b" plan "$@" >"$bin/out" 2>"$bin/err"
        echo $? >"$bin/status"
        set -e
        if [ -f out.csv ]; then mv out.csv "$bin/csv"; else : >"$bin/csv"; fi
    done
    checked=$((checked + 1))
    if cmp -s old/out new/out && cmp -s old/err new/err && cmp -s old/status new/status &&
        cmp -s old/csv new/csv; then
        echo "same     plan $*"
    else
        failed=$((failed + 1))
        echo "DIFFERS  plan $*"
        diff old/out new/out | head -5 || true
        diff old/err new/err | head -5 || true
        diff old/csv new/csv | head -5 || true
    fi
}

compare -N 5000 --prior-csv h1000.csv
compare -N 5000 --prior-csv h1000.csv --json --top 50 --csv out.csv
compare -N 1078 --prior-csv h1000.csv --top 1000 --csv out.csv
compare -N 2000 --prior-csv h100.csv --csv out.csv
compare -N 10 --prior-csv h100.csv --top 30
compare -N 3000 --prior-csv w500.csv --top 20 --json
compare -N 5000 --prior-csv wsort.csv --top 30 --json
compare -N 800 --prior-csv wsort.csv --top 1000 --csv out.csv
compare -N 4000 --prior-csv sort200.csv --top 40 --csv out.csv
compare -N 5000 --prior-csv mixsort.csv --top 25 --json
compare -N 5000 --prior-csv hzero.csv --json
compare -N 300 --prior-csv hzero.csv --top 100
compare -N 1000 --prior-csv h0.csv --json --top 12
compare -N 100 --prior-csv history.csv --double --json
compare -N 100 --top 1 --json --prior-csv rare.csv
compare -N 100 --top 1 --json --prior-csv common.csv
compare -N 5000 --prior-csv wide.csv
compare -N 500 --prior-csv h100.csv --double --top 5
compare -N 2500 --prior-csv hzero.csv --double --json
compare -N 700 --prior-csv sort200.csv --double --csv out.csv
compare -N 1000 --prior-csv w500.csv --verify 200 --seed 9
compare -N 400 --prior-csv zero.csv --top 5
compare -N 400 --prior-csv near1.csv --top 5 --json
compare -N 100 --prior-csv h10000.csv --top 7
compare -N 900 --prior-csv zeroweights.csv --top 9 --double
compare
compare -N 1000 --double
compare -N 1000 --double --json --csv out.csv
compare -N 5000 --pmin 0.01 --pmax 0.5 --lots-per-cycle 50 --k1 2 --k2 8
compare -N 5000 --pmin 0.01 --pmax 0.5 --lots-per-cycle 50 --k1 1 --k2 20 --double
compare -N 60 --pmin 0.05 --pmax 0.45 --top 4 --verify 100 --seed 3 --json
compare -N 1000 --pmin 0.01 --pmax 0.5 --lots-per-cycle 50 --k1 1 --k2 10 --top 1 --verify 77 --seed 3
compare -N 300 --pmin 0.01 --pmax 0.3 --lots-per-cycle 40 --k1 1 --k2 20 --top 3
compare -N 200 --pmin 0.05 --pmax 0.2 --double
compare -N 30 --pmin 0.25 --pmax 0.25 --top 10
compare -N 3000 --pmin 0.4 --pmax 0.4 --top 15 --json
compare -N 3000 --pmin 0.1 --pmax 0.1 --json
compare -N 4000 --pmin 0.3 --pmax 0.5 --lots-per-cycle 10 --top 25 --csv out.csv
compare -N 2000 --pmin 0.02 --pmax 0.35 --lots-per-cycle 7 --k1 0.5 --k2 3 --double --json
compare -N 40 --beta-prior 2,8 --double --top 3 --verify 500 --seed 4 --csv out.csv
compare -N 2000 --beta-prior 2,5 --top 20 --json
compare -N 100 --beta-prior 0.001,1.0001 --top 1 --json
compare -N 1000 --beta-prior 3,30 --double --json
compare -N 600 --beta-prior 5,6 --double --top 8

echo "$checked commands, $failed differ"
[ "$failed" -eq 0 ]
