#!/usr/bin/env python3
"""Rewrite a MovingAI scenario file's lengths and buckets from its map, as the published sets give them.

    python tools/octile_scenarios.py MAP SCEN

The published benchmark scenarios give 8-connected lengths (a diagonal move
costs the square root of 2 and may not cut a blocked corner) and the bucket
floor(length / 4), with the routes in bucket order. This script keeps every
route's start and goal and recomputes both numbers with a Dijkstra search of
its own over the map's characters (plain Python, not the module and not
dorvanel_tools), so the shipped files check the tools instead of repeating
them.
"""

import heapq
import math
import sys

FREE = ".GS"
SIDES = ((0, 1), (0, -1), (1, 0), (-1, 0))
DIAGONALS = ((1, 1), (1, -1), (-1, 1), (-1, -1))


def read_free(path):
    lines = open(path).read().split("\n")
    height = int(lines[1].split()[1])
    return [[c in FREE for c in row] for row in lines[4:4 + height]]


def octile_lengths(free, start):
    """8-connected lengths from ``start`` (row, column), no corner cutting."""
    rows, cols = len(free), len(free[0])

    def ok(i, j):
        return 0 <= i < rows and 0 <= j < cols and free[i][j]

    best = {start: 0.0}
    queue = [(0.0, start)]
    while queue:
        length, (i, j) = heapq.heappop(queue)
        if length > best[i, j]:
            continue
        steps = [(di, dj, 1.0) for di, dj in SIDES]
        steps += [(di, dj, math.sqrt(2)) for di, dj in DIAGONALS if ok(i + di, j) and ok(i, j + dj)]
        for di, dj, step in steps:
            there = (i + di, j + dj)
            if ok(*there) and length + step < best.get(there, math.inf):
                best[there] = length + step
                heapq.heappush(queue, (length + step, there))
    return best


def main(map_path, scen_path):
    free = read_free(map_path)
    lines = open(scen_path).read().split("\n")
    routes = []
    for line in filter(None, lines[1:]):
        fields = line.split("\t")
        sx, sy, gx, gy = map(int, fields[4:8])
        length = octile_lengths(free, (sy, sx))[gy, gx]
        routes.append((math.floor(length / 4), fields[1:8], length))
    routes.sort(key=lambda route: route[0])
    with open(scen_path, "w") as out:
        out.write("version 1\n")
        for bucket, fields, length in routes:
            out.write("\t".join([str(bucket), *fields, f"{length:.8f}"]) + "\n")


if __name__ == "__main__":
    main(*sys.argv[1:])
