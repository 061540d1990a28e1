#!/usr/bin/env python3
"""Prints an uncompressed NBT file as JSON, written apart from the launcher's reader so that
tests can check what the launcher writes with a second opinion.

Each tag is {"t": type number, "v": value}; a compound's value is a list of [name, tag] in file
order, a list's value is {"of": element type, "items": [...]}, arrays are lists of numbers."""
import json
import struct
import sys


def mutf8(raw):
    text = raw.replace(b"\xc0\x80", b"\x00").decode("utf-8", "surrogatepass")
    # Joins surrogate pairs into their characters; lone ones stay as they are.
    return text.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "surrogatepass")


class Data:
    def __init__(self, blob):
        self.blob = blob
        self.at = 0

    def get(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.blob):
            raise ValueError("truncated")
        out = struct.unpack_from(fmt, self.blob, self.at)
        self.at += size
        return out[0]

    def text(self):
        n = self.get(">H")
        raw = self.blob[self.at:self.at + n]
        if len(raw) != n:
            raise ValueError("truncated")
        self.at += n
        return mutf8(raw)


SCALARS = {1: ">b", 2: ">h", 3: ">i", 4: ">q", 5: ">f", 6: ">d"}
ARRAYS = {7: ">b", 11: ">i", 12: ">q"}


def payload(d, t):
    if t in SCALARS:
        return d.get(SCALARS[t])
    if t in ARRAYS:
        n = d.get(">i")
        return [d.get(ARRAYS[t]) for _ in range(n)]
    if t == 8:
        return d.text()
    if t == 9:
        of = d.get(">B")
        n = d.get(">i")
        return {"of": of, "items": [{"t": of, "v": payload(d, of)} for _ in range(n)]}
    if t == 10:
        entries = []
        while True:
            tt = d.get(">B")
            if tt == 0:
                return entries
            name = d.text()
            entries.append([name, {"t": tt, "v": payload(d, tt)}])
    raise ValueError("unknown tag type %d" % t)


def main():
    with open(sys.argv[1], "rb") as f:
        d = Data(f.read())
    t = d.get(">B")
    name = d.text()
    root = {"name": name, "t": t, "v": payload(d, t), "trailing": len(d.blob) - d.at}
    json.dump(root, sys.stdout, ensure_ascii=True)


if __name__ == "__main__":
    main()
