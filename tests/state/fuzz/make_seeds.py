#!/usr/bin/python3
"""Writes the seed inputs of the session-chunk fuzz target (tests/state/fuzz/corpus) in the
framework's binary value-tree format. Rerun only to change the seeds."""
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def cint(v):
    mag = abs(v)
    body = b""
    while mag:
        body += bytes([mag & 0xFF])
        mag >>= 8
    return bytes([len(body) | (0x80 if v < 0 else 0)]) + body


def s(text):
    return text.encode() + b"\0"


def var(v):
    if isinstance(v, bool):
        return cint(1) + bytes([2 if v else 3])
    if isinstance(v, int):
        return cint(5) + bytes([1]) + struct.pack("<i", v)
    if isinstance(v, float):
        return cint(9) + bytes([4]) + struct.pack("<d", v)
    data = v.encode() + b"\0"
    return cint(len(data) + 1) + bytes([5]) + data


def tree(kind, props=(), children=()):
    out = s(kind) + cint(len(props))
    for name, value in props:
        out += s(name) + var(value)
    out += cint(len(children))
    for c in children:
        out += c
    return out


def params(drive, mix, output, mode, in_out, bypass):
    values = [("drive", drive), ("mix", mix), ("output", output), ("mode", mode), ("inOut", in_out), ("bypass", bypass)]
    return tree("PARAMS", (), [tree("PARAM", [("id", i), ("value", v)]) for i, v in values])


def session(slot_params, active=0, initialized=3, global_props=()):
    return tree("ZOR_SESSION", [("schemaVersion", 1), ("activeSlot", active), ("initialized", initialized)], [
        tree("GLOBAL", list(global_props)),
        tree("SLOT_FIELDS"),
        tree("SLOT_FIELDS"),
        tree("SLOT_PARAMS", (), [slot_params[0]]),
        tree("SLOT_PARAMS", (), [slot_params[1]]),
        tree("PRESETS"),
    ])


good = session([params(0.5, 0.5, 0.0, 0.0, 1.0, 0.0), params(0.8, 0.2, -3.0, 1.0, 1.0, 0.0)], 1, 3,
               [("resampling", True), ("instanceWindowWidth", 1100)])
seeds = {
    "good.bin": good,
    "non_finite.bin": session([params(float("nan"), float("inf"), 1e300, -1e300, 7.0, "x"),
                               params(0.1, 0.1, 0.1, 0.1, 0.1, 0.1)], 7, -1,
                              [("quality", True), ("cpuGateDb", 3.0), ("windowWidth", "99999999999999999999")]),
    "truncated.bin": good[: len(good) // 2],
    "deep.bin": s("ZOR_SESSION") + cint(0) + cint(1) + (s("A") + cint(0) + cint(1)) * 64 + s("A") + cint(0) + cint(0),
    "huge_count.bin": s("ZOR_SESSION") + cint(0) + cint(0x7FFFFFFF) + s("GLOBAL"),
    # A good session cut after a string value whose payload is only its kind (no text, no
    # terminator) in the last section: the input ends on that byte.
    "empty-string-value-at-end.bin": good[: good.rindex(s("PRESETS"))] + s("PRESETS") + cint(1) + s("name") + cint(1) + bytes([5]),
}

os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)
