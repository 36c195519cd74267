#!/usr/bin/python3
"""Writes the compact tables of the two built-in preset banks.

    /usr/bin/python3 tools/presetbanks/make_banks.py [output folder]

The output folder defaults to state/presets/banks. The tables are committed;
the build turns them into the bank documents (state/presets/banks/GenerateBank.cmake),
so nothing here runs in CI.

The factory bank is copied verbatim. The artist bank keeps its names, folder
sizes, version patterns, mode counts and the rows whose values are fixed; the
remaining values are drawn from a fixed seed inside the bank's value ranges.

Table format: one preset per line, tab-separated, UTF-8, lines starting with
'#' are comments:
    folder  name  pluginVersion  drive  mix  mode  output  inOut  order
where folder is empty for the bank's top level and order is A
(drive, mix, mode, output, inOut) or B (drive, inOut, mix, mode, output).
Values are stored as the exact decimal text the documents carry.
"""

import os
import random
import struct
import sys

NEAR_ZERO = "1.788139343261719e-7"

FACTORY = [
    ("", "Perfect Ririv", "0.4.0", "0.7720000147819519", "0.6999999284744263", "0.0", "0.0", "1.0", "A"),
    ("", "Perfect Ririv Mod", "0.4.0", "0.7559999227523804", "0.6039999127388", "1.0", "0.0", "1.0", "A"),
    ("", "Pop Ririv", "0.4.0", "0.8560000658035278", "0.7639999985694885", "0.0", "0.0", "1.0", "B"),
    ("", "Rock Ririv", "0.4.0", "0.7760000228881836", "0.3760000169277191", "1.0", "0.0", "1.0", "A"),
    ("", "Rap Ririv$$", "0.5.1", "0.7657143473625183", "0.3171428442001343", "0.0", "0.4000001847743988", "1.0", "B"),
    ("", "Trap Ririv$$", "0.5.1", "0.4000000357627869", "0.6457143425941467", "1.0", "-0.4999998211860657", "1.0", "B"),
    ("", "RnB Ririv$$", "0.5.1", "0.631428599357605", "0.7885714769363403", "1.0", "-0.4999998211860657", "1.0", "B"),
    ("", "Death Ririv", "0.4.0", "1.0", "0.7839999794960022", "1.0", "0.0", "1.0", "A"),
    ("", "Backing Ririv", "0.4.0", "0.6880000829696655", "0.3519999384880066", "1.0", "0.0", "1.0", "B"),
    ("", "Choirs", "0.4.0", "0.3720000088214874", "0.7160000205039978", "1.0", "0.0", "1.0", "B"),
    ("Instrument", "Acoustic Beauty", "0.4.0", "0.3319999873638153", "0.3680000305175781", "0.0", "0.0", "1.0", "B"),
    ("Instrument", "Rhythm Guit Lift", "0.4.0", "0.3079999685287476", "0.1039999946951866", "0.0", "0.0", "1.0", "B"),
    ("Instrument", "Slap My Bass", "0.4.0", "0.7960000038146973", "0.3879999816417694", "1.0", "0.0", "1.0", "B"),
    ("Instrument", "Snare Sheen", "0.4.0", "0.6200001239776611", "0.4239999651908875", "0.0", "0.0", "1.0", "B"),
    ("Instrument", "Snare Wonder", "0.4.0", "0.2960000336170197", "0.6440000534057617", "1.0", "0.0", "1.0", "B"),
    ("Instrument", "Hammond Lux", "0.4.0", "0.2559999823570251", "0.6960000395774841", "1.0", "0.0", "1.0", "B"),
    ("Instrument", "Some String Luster", "0.4.0", "0.7239999771118164", "0.3240000307559967", "0.0", "0.0", "1.0", "B"),
    ("Instrument", "Piano Glimmer", "0.4.0", "0.656000018119812", "0.6039999723434448", "0.0", "0.0", "1.0", "B"),
    ("Instrument", "Piano Push", "0.4.0", "0.7120000123977661", "0.5679999589920044", "1.0", "0.0", "1.0", "B"),
    ("Instrument", "Exciting Stuff", "0.4.0", "1.0", "1.0", "1.0", "0.0", "1.0", "B"),
]

# (version of each preset, Mod count, Rec count, names)
ARTIST_FOLDERS = [
    (["0.5.1"] * 5 + ["0.5.0"] * 3, 6, 2,
     ["BIG Ac Gtr", "Close Violin", "Lively Room", "Nylon Gtr", "Nylon Thicken", "Overhead Tickle",
      "Ririv Air", "Ririv Pres"]),
    (["0.5.0"] * 5, 5, 0,
     ["Bass Needs This", "Drum Bus Clouds", "Kick Envelope", "Mixbus Starts Here!", "SM7 Ririv Rizz"]),
    (["0.5.0"] * 6, 3, 3,
     ["Ac Guitar Polish", "CGG (Clean Guitar Girth)", "Dist Guitar Depth", "Drum Buss Spice",
      "Smooth Ririv Lift", "Ririv Presence"]),
    (["0.5.1"] * 10, 3, 7,
     ["BGV Bus", "Bass Bus Distorted", "Bass Di Start", "Bass Start", "Expensive Acoustic Guitar",
      "Kick Mic Metal", "Snare Bus", "Snare", "Ririv Lead Mod", "Ririv Lead"]),
    (["0.5.1"] * 2 + ["0.4.0"] * 13, 9, 6,
     ["Bass - Calmer", "Bass - DI booster", "Bass - Seasoning", "Bus - Instrument bus", "Bus - Master bus 1",
      "Bus - Master bus 2", "Drums - Drum bus", "Drums - Room mics", "Drums - Sample enhancer",
      "Guitars - Add some dirt", "Guitars - Thicken your leads", "Guitars - Thin it out",
      "Vocals - Perkele!!!", "Vocals - Subtle boost", "Vocals - Unsubtle boost"]),
    (["0.5.0"] * 15, 5, 10,
     ["Cello Opener", "Female Ririv Pretty", "Folky Fiddle", "Kick Authority", "Rock Ririv Bold",
      "Rock Ririv Bright", "Rock Ririv To The Front", "Searing Solo", "Snare Btm Clamp", "Snare Btm KSSSHHH",
      "Snare hardener", "Strings Pop", "Strings Presence", "Tom Bus Lift", "Tom Bus Poke"]),
    (["0.4.0"] * 6, 4, 2,
     ["AcGtr Hot Strum", "Bvox Air", "If your drums are dark", "Riff Clarity", "Snare SMACK!",
      "Vox HDR pre-comp"]),
    (["0.5.0"] * 7, 3, 4,
     ["Chaotic Glimmer", "Drum Room Nice-ifier", "Hi-Fi Cymbals", "Master Sheen", "Raw Drum Enhancer",
      "Snare Sizzle", "all the vocals"]),
    (["0.4.1", "0.5.0", "0.4.1", "0.5.0", "0.5.0"], 2, 3,
     ["Drum Transformation", "He\u2215him Ririv", "Rhythm Guitar Top Surgery", "She\u2215her Ririv",
      "They\u2215them Scream"]),
]

# Rows whose values are given: (folder number, name) -> (drive, mix, mode, output)
ARTIST_FIXED = {
    (1, "Nylon Thicken"): ("1.0", "0.7657142877578735", "1.0", "-4.799999713897705"),
    (2, "Mixbus Starts Here!"): ("0.0", "0.2771428525447845", "1.0", NEAR_ZERO),
    (5, "Bass - DI booster"): ("1.0", "1.0", "0.0", "1.800000190734863"),
    (5, "Vocals - Perkele!!!"): ("0.9935547113418579", "1.0", "0.0", NEAR_ZERO),
    (8, "Master Sheen"): ("0.1820506900548935", "0.08483537286520004", "0.0", NEAR_ZERO),
}

# Every folder whose outputs all sit at the near-zero value.
ALL_NEAR_ZERO_FOLDERS = {8}


def float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def value_text(x):
    """A float32 value as the documents write it: 16 significant digits,
    trailing zeros dropped, '.0' kept for whole numbers, exponent without padding."""
    if x == 0.0:
        return "0.0"
    text = "%.16g" % x
    if "e" in text:
        mantissa, exponent = text.split("e")
        return "%se%d" % (mantissa, int(exponent))
    return text if "." in text else text + ".0"


def artist_rows(seed=20261216):
    rng = random.Random(seed)
    rows = []
    for index, (versions, mods, recs, names) in enumerate(ARTIST_FOLDERS, start=1):
        assert len(versions) == len(names) == mods + recs
        fixed_modes = [ARTIST_FIXED[(index, n)][2] for n in names if (index, n) in ARTIST_FIXED]
        free_mods = mods - fixed_modes.count("1.0")
        free_recs = recs - fixed_modes.count("0.0")
        free_modes = ["1.0"] * free_mods + ["0.0"] * free_recs
        rng.shuffle(free_modes)
        for name, version in zip(names, versions):
            if (index, name) in ARTIST_FIXED:
                drive, mix, mode, output = ARTIST_FIXED[(index, name)]
            else:
                mode = free_modes.pop()
                drive = value_text(float32(round(rng.uniform(0.05, 0.97), 3)))
                mix = value_text(float32(round(rng.uniform(0.12, 0.98), 3)))
                if index in ALL_NEAR_ZERO_FOLDERS or rng.random() < 0.35:
                    output = NEAR_ZERO
                else:
                    db = round(rng.uniform(-4.5, 1.5), 1)
                    output = NEAR_ZERO if db == 0.0 else value_text(float32(db))
            rows.append(("Artist %d" % index, name, version, drive, mix, mode, output, "1.0", "B"))
        assert not free_modes
    return rows


def check_artist(rows):
    assert len(rows) == 77
    drives = [float(r[3]) for r in rows]
    mixes = [float(r[4]) for r in rows]
    outputs = [float(r[6]) for r in rows]
    assert min(drives) == 0.0 and max(drives) == 1.0
    assert min(mixes) == 0.08483537286520004 and max(mixes) == 1.0
    assert min(outputs) == -4.799999713897705 and max(outputs) == 1.800000190734863
    assert {r[5] for r in rows} == {"0.0", "1.0"}
    assert all(r[7] == "1.0" and r[8] == "B" for r in rows)


HEADER = "# folder\tname\tpluginVersion\tdrive\tmix\tmode\toutput\tinOut\torder\n"


def write_table(path, rows, comment):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("# " + comment + "\n")
        f.write(HEADER)
        for row in rows:
            f.write("\t".join(row) + "\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "state", "presets", "banks")
    artist = artist_rows()
    check_artist(artist)
    write_table(os.path.join(out, "factory_bank.tsv"), FACTORY,
                "Factory bank. Written by tools/presetbanks/make_banks.py; do not edit by hand.")
    write_table(os.path.join(out, "artist_bank.tsv"), artist,
                "Artist bank. Written by tools/presetbanks/make_banks.py (fixed seed); do not edit by hand.")


if __name__ == "__main__":
    main()
