#!/usr/bin/env python3
"""The rate-quality table of two runs of bench_h264enc (--benchmark_filter=BM_RateQuality
--benchmark_out=F.json) and the Bjontegaard rate change of the second against the first:
the average difference of log rate over the PSNR range both curves cover, each curve a
cubic through its points. Negative means fewer bits for the same quality."""
import json
import math
import sys


def curves(path):
    out = {}
    for b in json.load(open(path))["benchmarks"]:
        if not b["name"].startswith("BM_RateQuality"):
            continue
        fields = dict(p.split(":") for p in b["name"].split("/")[1:] if ":" in p)
        content = "camera" if fields.get("camera") == "1" else "screen"
        out.setdefault(content, []).append(
            (int(fields["kbps"]), b["kbps_at_fps"], b["psnr"], b["fps"]))
    return out


def cubic(xs, ys):
    """Least-squares cubic coefficients (c0..c3) through the points."""
    n = 4
    a = [[sum(x ** (i + j) for x in xs) for j in range(n)] for i in range(n)]
    b = [sum(y * x ** i for x, y in zip(xs, ys)) for i in range(n)]
    for c in range(n):  # Gauss-Jordan with partial pivoting
        p = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[p], b[c], b[p] = a[p], a[c], b[p], b[c]
        for r in range(n):
            if r != c:
                f = a[r][c] / a[c][c]
                a[r] = [u - f * v for u, v in zip(a[r], a[c])]
                b[r] -= f * b[c]
    return [b[i] / a[i][i] for i in range(n)]


def integral(c, lo, hi):
    f = lambda x: sum(c[i] * x ** (i + 1) / (i + 1) for i in range(4))
    return f(hi) - f(lo)


def bd_rate(first, second):
    p1 = [p for _, _, p, _ in first]
    p2 = [p for _, _, p, _ in second]
    lo, hi = max(min(p1), min(p2)), min(max(p1), max(p2))
    if hi <= lo:
        return None
    c1 = cubic(p1, [math.log(r) for _, r, _, _ in first])
    c2 = cubic(p2, [math.log(r) for _, r, _, _ in second])
    diff = (integral(c2, lo, hi) - integral(c1, lo, hi)) / (hi - lo)
    return (math.exp(diff) - 1) * 100


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: bd_rate.py before.json after.json")
    before, after = curves(sys.argv[1]), curves(sys.argv[2])
    for content in sorted(after):
        print(f"{content}: target kbit/s | before kbit/s dB fps | after kbit/s dB fps")
        for b, a in zip(sorted(before.get(content, [])), sorted(after[content])):
            print(f"  {a[0]:5d} | {b[1]:8.0f} {b[2]:6.2f} {b[3]:5.1f} | {a[1]:8.0f} {a[2]:6.2f} {a[3]:5.1f}")
        d = bd_rate(sorted(before.get(content, [])), sorted(after[content]))
        print(f"  BD-rate: {'no common PSNR range' if d is None else f'{d:+.1f}%'}")


if __name__ == "__main__":
    main()
