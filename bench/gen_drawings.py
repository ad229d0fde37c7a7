#!/usr/bin/env python3
"""Writes large deterministic DXF drawings for the benchmark.

Usage: gen_drawings.py OUT_DIR [SIZE_MB ...]
For each size: lw-<N>mb.dxf, classic-<N>mb.dxf, their -crlf twins, and
classic-layer0-<N>mb.dxf (every vertex on layer "0": one object per vertex).
Group codes are right-justified in three columns, 4 to 20 vertices per
polyline, 50 layers plus layer "0".
"""
import os
import sys


class Lcg:
    def __init__(self, seed):
        self.s = seed

    def next(self, n):
        self.s = (self.s * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        return (self.s >> 33) % n


def header():
    return "  0\nSECTION\n  2\nHEADER\n  9\n$ACADVER\n  1\nAC1015\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n"


FOOTER = "  0\nENDSEC\n  0\nEOF\n"


def layer(rng, all_zero):
    if all_zero:
        return "0"
    k = rng.next(51)
    return "0" if k == 50 else "Layer%02d" % k


def coord(rng):
    return "%d.%04d" % (rng.next(100000), rng.next(10000))


def lw_entity(rng, handle, all_zero):
    n = 4 + rng.next(17)
    parts = ["  0\nLWPOLYLINE\n  5\n%X\n330\n1F\n100\nAcDbEntity\n  8\n%s\n100\nAcDbPolyline\n 90\n%9d\n 70\n     1\n 43\n0.0\n"
             % (handle, layer(rng, all_zero), n)]
    for _ in range(n):
        parts.append(" 10\n%s\n 20\n%s\n" % (coord(rng), coord(rng)))
    return "".join(parts)


def classic_entity(rng, handle, all_zero):
    n = 4 + rng.next(17)
    name = layer(rng, all_zero)
    parts = ["  0\nPOLYLINE\n  8\n%s\n 66\n     1\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 70\n     1\n" % name]
    for _ in range(n):
        parts.append("  0\nVERTEX\n  8\n%s\n 10\n%s\n 20\n%s\n 30\n0.0\n" % (name, coord(rng), coord(rng)))
    parts.append("  0\nSEQEND\n  8\n%s\n" % name)
    return "".join(parts)


def write(path, size, entity, all_zero, crlf):
    rng = Lcg(12345)
    target = size * 1000 * 1000
    written = 0
    handle = 0x100
    with open(path, "wb") as f:
        chunk = [header()]
        while written < target:
            e = entity(rng, handle, all_zero)
            handle += 1
            chunk.append(e)
            written += len(e)
            if len(chunk) > 2000:
                text = "".join(chunk)
                f.write((text.replace("\n", "\r\n") if crlf else text).encode("ascii"))
                chunk = []
        chunk.append(FOOTER)
        text = "".join(chunk)
        f.write((text.replace("\n", "\r\n") if crlf else text).encode("ascii"))


def main():
    out = sys.argv[1]
    sizes = [int(s) for s in sys.argv[2:]] or [10, 100]
    os.makedirs(out, exist_ok=True)
    for size in sizes:
        for name, entity, zero in (("lw", lw_entity, False), ("classic", classic_entity, False),
                                   ("classic-layer0", classic_entity, True)):
            for crlf in (False, True):
                if zero and crlf:
                    continue
                path = os.path.join(out, "%s-%dmb%s.dxf" % (name, size, "-crlf" if crlf else ""))
                if not os.path.exists(path):
                    write(path, size, entity, zero, crlf)
                    print(path, flush=True)


if __name__ == "__main__":
    main()
