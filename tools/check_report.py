#!/usr/bin/env python3
"""Re-derives every figure of a KorVelan report from its own lot rows and
header values, independently of the program: row costs, results, histograms,
standard deviations, rate statistics and expected costs.  Prints what it
checked and exits 1 at the first disagreement."""
import math
import re
import sys


def fail(msg):
    print("MISMATCH:", msg)
    sys.exit(1)


def expect_line(lines, i, text):
    if lines[i] != text:
        fail(f"line {i + 1}: {lines[i]!r} != {text!r}")
    return i + 1


def accept_probability(c, n, p):
    return sum(math.comb(n, k) * p**k * (1 - p) ** (n - k) for k in range(0, min(c, n) + 1))


def check(path):
    text = open(path).read()
    if not text.startswith("\n") or text.endswith("\n"):
        fail("lines must begin with their newline and the file must not end with one")
    lines = text.split("\n")[1:]
    i = 0
    scenario = None
    runs = 0
    while i < len(lines):
        if lines[i] == "*" * 45:
            i = expect_line(lines, i, "*" * 45)
            i = expect_line(lines, i, "Sampling Strategy Simulator...")
            if not re.fullmatch(r"Date/Time Stamp : \w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}", lines[i]):
                fail(f"time stamp {lines[i]!r}")
            i += 1
            vals = {}
            pats = [("seed", r"Equivalent Start-Up Seed = (-\d+)\."),
                    ("pmin", r"Minimum Fraction Nonconforming = (\d\.\d\d)\."),
                    ("pmax", r"Maximum Fraction Nonconforming = (\d\.\d\d)\."),
                    ("cycle", r"Lots per Sinusoidal Cycle = (\d+)\."),
                    ("k1", r"Unit Cost of Inspection, K1 = ([ \d]\d\.\d\d)\."),
                    ("k2", r"Unit Cost of Rework, K2 = ([ \d]{3}\.\d\d)\."),
                    ("N", r"Number of items in a lot, N = ([ \d]{6})\."),
                    ("n", r"Number of items in a sample, n = ([ \d]{4})\."),
                    ("c", r"Sampling acceptance number, c = ([ \d]{4})\.")]
            for key, pat in pats:
                m = re.fullmatch(pat, lines[i])
                if not m:
                    fail(f"header line {i + 1}: {lines[i]!r}")
                vals[key] = float(m.group(1))
                i += 1
            scenario = vals
            print(f"header: {vals}")
            continue
        if lines[i] == "":
            i = expect_line(lines, i, "")
            i = expect_line(lines, i, " TrueP Sample  RestP TakenT SortCost ZeroCost SampCost")
            i = check_run(lines, i, scenario)
            runs += 1
            continue
        fail(f"unexpected line {i + 1}: {lines[i]!r}")
    print(f"{runs} run blocks checked")


def check_run(lines, i, s):
    N, n, c, K1, K2 = int(s["N"]), int(s["n"]), int(s["c"]), s["k1"], s["k2"]
    L = int(s["cycle"]) - 1
    rows = []
    row = re.compile(r"(\d\.\d{4}) (\d\.\d{4}) (\d\.\d{4}) ([ \d]{6}) ([ \d]{5}\.\d\d) ([ \d]{5}\.\d\d) ([ \d]{5}\.\d\d)")
    while (m := row.fullmatch(lines[i])):
        p, samp, rest = float(m.group(1)), float(m.group(2)), float(m.group(3))
        taken, sort, zero, smp = int(m.group(4)), float(m.group(5)), float(m.group(6)), float(m.group(7))
        lot = len(rows)
        truep = s["pmin"] if s["pmin"] == s["pmax"] else \
            s["pmin"] + (1 - math.cos(lot / (L + 1) * 3.1415929)) * (s["pmax"] - s["pmin"]) * 0.5
        if abs(truep - p) > 0.00005:
            fail(f"line {i + 1}: TrueP of lot {lot} should be {truep:.5f}")
        ds = round(samp * n)
        dr = round(rest * (N - n))
        replacements = taken - N
        if abs(ds / n - samp) > 5e-5 or abs(dr / (N - n) - rest) > 5e-5:
            fail(f"line {i + 1}: rates are not counts over n and N - n")
        if replacements < ds + dr:
            fail(f"line {i + 1}: fewer replacements than nonconforming items")
        if abs(sort - taken * K1) > 0.005 or abs(zero - replacements * K2) > 0.005:
            fail(f"line {i + 1}: sort or zero-inspection cost")
        if ds > c:
            if smp != sort:
                fail(f"line {i + 1}: a rejected lot costs its sort")
        else:
            # r_r * K2 + (n + r_s) * K1 with r_s + r_r = replacements
            found = any(abs(rr * K2 + (n + replacements - rr) * K1 - smp) < 0.005
                        for rr in range(dr, replacements + 1))
            if not found:
                fail(f"line {i + 1}: accepted lot's sampling cost")
        rows.append((p, samp, rest, sort, zero, smp))
        i += 1
    R = len(rows)
    i = expect_line(lines, i, f"Replications Performed = {R}.")
    cols = {"Sort": [r[3] for r in rows], "Zero": [r[4] for r in rows], "Samp": [r[5] for r in rows]}
    expected = {"Sort": 0.0, "Zero": 0.0, "Samp": 0.0}
    for (p, *_rest) in rows:
        E = N / (1 - p)
        pa = accept_probability(c, n, p)
        expected["Sort"] += K1 * E
        expected["Zero"] += E * K2 * p
        expected["Samp"] += K1 * E - (K1 - K2 * p) * (N - n) * pa / (1 - p)
    for name, title in (("Sort", "For the 100% Sorting Strategy..."), ("Samp", "For the Sampling Strategy..."),
                        ("Zero", "For the Zero Inspection Strategy...")):
        col = cols[name]
        i = expect_line(lines, i, title)
        for label, value in (("Maximum Observed Cost", max(col)), ("Average Observed Cost", sum(col) / R),
                             ("Minimum Observed Cost", min(col)), ("Average Expected Cost", expected[name] / R)):
            m = re.fullmatch(label + r" = ([ \d]{5}\.\d\d)", lines[i])
            if not m or abs(float(m.group(1)) - value) > 0.0051:
                fail(f"line {i + 1}: {lines[i]!r}, computed {value:.4f}")
            i += 1
    for name, caption in (("Sort", " Costs of 100% Sort..."), ("Zero", " Costs of Zero Inspection..."),
                          ("Samp", " Costs of Acceptance Sampling...")):
        col = cols[name]
        lo, hi, avg = min(col), max(col), sum(col) / R
        if hi > lo:
            freq = [0] * 13
            for x in col:
                freq[int((x - lo) / (hi - lo) * 12.0)] += 1
            big = max(freq)
            i = expect_line(lines, i, "")
            i = expect_line(lines, i, " LowLimit Freq")
            i = expect_line(lines, i, " -------- --- " + "-" * 50)
            for k in range(12, -1, -1):
                limit = lo + ((hi - lo) * k) * (1.0 / 12.0)
                i = expect_line(lines, i, f"{limit:9.2f} {freq[k]:3d} " + "*" * (freq[k] * 50 // big))
            i = expect_line(lines, i, " -------- --- " + "-" * 50)
            i = expect_line(lines, i, " LowLimit Freq")
        sd = math.sqrt(sum((x - avg) ** 2 for x in col) / R)
        m = re.fullmatch(r" Observed Standard Deviation = ([ \d]{6}\.\d\d)", lines[i])
        if not m or abs(float(m.group(1)) - sd) > 0.0051:
            fail(f"line {i + 1}: {lines[i]!r}, computed {sd:.4f}")
        i += 1
        i = expect_line(lines, i, caption)
    xs, ys = [r[1] for r in rows], [r[2] for r in rows]
    mx, my = sum(xs) / R, sum(ys) / R
    sxx = sum((x - mx) ** 2 for x in xs)
    syy = sum((y - my) ** 2 for y in ys)
    sxy = sum((x - mx) * (y - my) for x, y in zip(xs, ys))
    for label, value in (("Average Sample Nonconformance Rate", mx), ("Average Remainder Nonconformance Rate", my)):
        m = re.fullmatch(" " + label + r" = (\d\.\d{4})", lines[i])
        if not m or abs(float(m.group(1)) - value) > 0.00006:
            fail(f"line {i + 1}: {lines[i]!r}, computed {value:.5f}")
        i += 1
    m = re.fullmatch(r" Sample/Remainder Nonconformance Correlation = (.*)", lines[i])
    if not m:
        fail(f"line {i + 1}: correlation line")
    if sxx <= 1e-15 or syy <= 1e-15:
        if m.group(1) != "undefined":
            fail(f"line {i + 1}: the correlation has no value here")
    elif abs(float(m.group(1)) - sxy / math.sqrt(sxx * syy)) > 0.00006:
        fail(f"line {i + 1}: correlation, computed {sxy / math.sqrt(sxx * syy):.5f}")
    print(f"run of {R} lots: rows, results, expected costs, histograms and rates agree")
    return i + 1


if __name__ == "__main__":
    check(sys.argv[1])
