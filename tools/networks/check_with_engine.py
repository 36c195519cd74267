#!/usr/bin/python3
"""Compares the engine's runtime-sized model with the numpy reference.

    /usr/bin/python3 tools/networks/check_with_engine.py [--build DIR]

Compiles engine_check.cpp with the engine sources (g++, no compiled shapes),
runs every exported network over a held-out excerpt in precise and fast
arithmetic, and prints the largest difference from lstm_reference.py relative
to the output peak. A development check; CI never runs it.
"""

import argparse
import json
import os
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import lstm_reference  # noqa: E402
import material  # noqa: E402

SOURCES = ["IsaTier.cpp", "LstmEngine.cpp", "LstmFactory.cpp", "DynamicLstmModel.cpp",
           "DynamicLstmSettle.cpp", "JsonReaders.cpp", "WavenetShape.cpp", "SealedModel.cpp",
           "NoCompiledShapes.cpp"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="/tmp/zr-networks-check")
    ap.add_argument("--models", default=os.path.join(ROOT, "resources", "networks"))
    args = ap.parse_args()
    os.makedirs(args.build, exist_ok=True)
    exe = os.path.join(args.build, "engine_check")
    subprocess.run(["g++", "-std=c++20", "-O2", "-msse4.1", "-ffp-contract=off", "-I", ROOT,
                    "-o", exe, os.path.join(HERE, "engine_check.cpp")]
                   + [os.path.join(ROOT, "engine", s) for s in SOURCES], check=True)

    _, _, test = material.make_sets()
    x = np.concatenate([np.zeros(64), test[1][96000:96000 + 4000]]).astype(np.float32)
    xin = os.path.join(args.build, "in.f32")
    x.tofile(xin)
    worst = 0.0
    for name in ("rec24", "rec16", "mod24", "mod16"):
        path = os.path.join(args.models, name + ".json")
        if not os.path.exists(path):
            print("%s: no file, skipped" % name)
            continue
        with open(path) as f:
            doc = json.load(f)
        md = doc["model_data"]
        flat = lstm_reference.flat_weights_from_state_dict(doc)
        for mode in ("precise", "fast"):
            ref = lstm_reference.Model(flat, md["input_size"], md["hidden_size"],
                                       md["num_layers"]).process(x[None, :], mode == "precise")[0]
            yout = os.path.join(args.build, "out.f32")
            subprocess.run([exe, path, xin, yout, mode], check=True, capture_output=True)
            y = np.fromfile(yout, dtype=np.float32)
            d = float(np.max(np.abs(y - ref)) / np.max(np.abs(ref)))
            worst = max(worst, d)
            print("%s %-7s engine vs numpy: largest difference %.2e of peak, %d of %d samples "
                  "bit-identical" % (name, mode, d, int(np.sum(y == ref)), len(y)))
    return 0 if worst < 1e-5 else 1


if __name__ == "__main__":
    sys.exit(main())
