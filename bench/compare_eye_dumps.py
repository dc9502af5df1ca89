#!/usr/bin/env python3
"""Per-picture comparison of two eye dumps (ZRV_BENCH_DUMP of `bench.sh eyes` or `bench.sh
dll-eyes`): how many pictures were found on one side only, how many found the same eyes, how many
moved by at most 1 px and by more, the largest moves with their pictures.

    bench/compare_eye_dumps.py A B [N]   N: the largest moves listed (8)

Each eye's move is the distance between its two places; a picture's move is its larger eye's.
Places written with decimals (dll-eyes of enlarged stills) are rounded to pixels first, half away
from zero as the native bench rounds them."""
import math
import re
import sys

LINE = re.compile(r"(\S+) (found|none) e=\S+.*?found=\(([^)]*)\)")


def load(path):
    eyes = {}
    with open(path) as f:
        for line in f:
            m = LINE.match(line)
            if m:
                at = [math.floor(float(v) + 0.5) for v in m.group(3).split(",")]
                eyes[m.group(1)] = (m.group(2) == "found", at)
    return eyes


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    a, b = load(sys.argv[1]), load(sys.argv[2])
    listed = int(sys.argv[3]) if len(sys.argv) == 4 else 8
    moves, one_side = [], []
    for name in sorted(set(a) & set(b)):
        (fa, ea), (fb, eb) = a[name], b[name]
        if fa != fb:
            one_side.append(name)
        elif fa:
            moves.append((max(math.hypot(ea[0] - eb[0], ea[1] - eb[1]), math.hypot(ea[2] - eb[2], ea[3] - eb[3])), name))
    moves.sort(reverse=True)
    print(f"compared={len(moves)} found_one_side={len(one_side)} same={sum(m == 0 for m, _ in moves)} "
          f"moved<=1px={sum(0 < m <= 1 for m, _ in moves)} moved>1px={sum(m > 1 for m, _ in moves)} "
          f"worst={moves[0][0] if moves else 0:.2f}px")
    for name in one_side:
        print(f"  {name} found in {'A' if a[name][0] else 'B'} only")
    for m, name in moves[:listed]:
        if m > 0:
            print(f"  {name} {m:.2f}px")


if __name__ == "__main__":
    main()
