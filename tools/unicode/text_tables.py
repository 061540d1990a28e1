#!/usr/bin/env python3
"""Prints the Unicode case tables of text.cpp, from the Unicode data of the Python standard library
(python3 in Debian 12: Unicode 14.0). Run: python3 tools/unicode/text_tables.py > /tmp/tables.inc and paste
the output between the markers in text.cpp."""
import unicodedata

MAX = 0x110000
scalars = [cp for cp in range(MAX) if not 0xD800 <= cp <= 0xDFFF]

single, multi = {}, {}
for cp in scalars:
    lower = chr(cp).lower()
    if lower == chr(cp):
        continue
    if len(lower) == 1:
        single[cp] = ord(lower) - cp
    else:
        multi[cp] = [ord(c) for c in lower]

# Runs of code points with one delta, every code point (stride 1) or every other one (stride 2).
runs, covered = [], set()
for start in sorted(single):
    if start in covered:
        continue
    delta, best = single[start], (1, 1)
    for stride in (1, 2):
        n = 1
        while single.get(start + n * stride) == delta and (stride == 1 or start + n * stride - 1 not in single):
            n += 1
        if n > best[0]:
            best = (n, stride)
    n, stride = best
    runs.append((start, n, stride, delta))
    covered.update(start + k * stride for k in range(n))

# What the final-sigma rule needs, probed through Python's own contextual lowering: code points it
# skips (case-ignorable) and, among the rest, the cased ones.
SIGMA, FINAL = "\u03a3", "\u03c2"
def ignorable(c):
    return ("A" + c + SIGMA).lower().endswith(FINAL) and not (c + SIGMA).lower().endswith(FINAL)
def cased(c):
    return (c + SIGMA).lower().endswith(FINAL)

def ranges(pred):
    out, start = [], None
    for cp in range(MAX + 1):
        ok = cp < MAX and not 0xD800 <= cp <= 0xDFFF and pred(chr(cp))
        if ok and start is None:
            start = cp
        elif not ok and start is not None:
            out.append((start, cp - 1))
            start = None
    return out

def rows(items, per_line):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append("    " + " ".join(items[i:i + per_line]))
    return "\n".join(lines)

print(f"// Unicode {unicodedata.unidata_version}")
print("constexpr LowerRun kLowerRuns[] = {")
print(rows([f"{{0x{s:05X}, {n}, {st}, {d}}}," for s, n, st, d in runs], 4))
print("};")
print("constexpr MultiLower kMultiLower[] = {")
print(rows([f"{{0x{cp:05X}, {{{', '.join(f'0x{c:05X}' for c in m)}}}, {len(m)}}}," for cp, m in sorted(multi.items())], 2))
print("};")
for name, pred in (("kCaseIgnorable", ignorable), ("kCased", cased)):
    print(f"constexpr Range {name}[] = {{")
    print(rows([f"{{0x{a:05X}, 0x{b:05X}}}," for a, b in ranges(pred)], 5))
    print("};")
