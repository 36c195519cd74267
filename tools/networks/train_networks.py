#!/usr/bin/python3
"""Trains the four built-in networks and exports them as state-dict LSTM JSON.

    rec24.json  Rec, full       1 input, 2 layers of 24 units, 7,321 weights, no lag
    rec16.json  Rec, low-CPU    1 input, 2 layers of 16 units, 3,345 weights, no lag
    mod24.json  Mod, full       1 input, 2 layers of 24 units, 7,321 weights, one sample of lag
    mod16.json  Mod, low-CPU    1 input, 2 layers of 16 units, 3,345 weights, one sample of lag

All four run at 96 kHz on the drive-gained signal and have no input skip. The
targets are our own colouring processes (material.py); Mod is trained against
its target delayed by one sample, so its output lags its input by exactly one
sample.

Run (about 40 minutes of wall time on a busy 8-core machine: three
single-threaded trainers at once, the two small networks one after the other
in the third):

    cd /work/main
    /usr/bin/python3 tools/networks/train_networks.py --out resources/networks

Training has two stages: a first one at a higher learning rate from a fixed
random start, then a second one at a lower rate from the first one's best
network (best by the validation error, checked every 100 updates). Options:
--nets rec16,mod16 trains a subset; --stage 2 runs only the second stage from
the networks already in --out (the committed set was made as two such runs);
--updates N overrides the number of updates (for a quick trial);
--snapshots DIR keeps the best network so far; --verify-only re-runs only the
check of the committed JSON files. The run is deterministic for a given BLAS
library: fixed seeds, fixed update counts, no wall-clock decisions. The
committed set was trained with OpenBLAS 0.3.21 (Debian libopenblas0-pthread)
reached through LD_LIBRARY_PATH; Debian's reference BLAS gives the same
procedure about five times slower and slightly different weights.

After training, every exported file is read back with a small numpy forward
pass that follows the engine's arithmetic (weight layout of the state-dict
reader, gate order i, f, g, o, float32 throughout) and compared with torch;
the fit error (ESR, error energy over target energy) on held-out material is
written to fit_report.md beside this script. CI never runs this.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import material  # noqa: E402
import lstm_reference  # noqa: E402

NETS = {
    # name: (family, hidden, optimiser updates, seed)
    "rec24": ("rec", 24, 1200, 101),
    "mod24": ("mod", 24, 1200, 202),
    "rec16": ("rec", 16, 500, 303),
    "mod16": ("mod", 16, 700, 404),
}
# Second stage: more updates at a lower rate, from the best weights of the first.
STAGE2 = {"rec24": 600, "mod24": 600, "rec16": 250, "mod16": 350}
LEARNING_RATE = (4e-3, 1e-3)  # first and second stage
# Workers that run side by side, one thread each: three threads in all.
WORKERS = [["rec24"], ["mod24"], ["rec16", "mod16"]]

BATCH = 32
WARMUP = 256       # samples run without gradient to bring the state up
SEGMENT = 256      # truncated back-propagation length
SEGMENTS = 8       # updates per batch of windows
SETTLE = 9600      # 0.1 s of silence before every evaluation sequence
CHUNK = 48000      # held-out material is evaluated in 0.5 s pieces, side by side
VALID_EVERY = 100


def weight_count(inputs, hidden, layers):
    count = hidden + 1
    for layer in range(layers):
        in_l = inputs if layer == 0 else hidden
        count += hidden * (4 * (in_l + hidden + 1) + 2)
    return count


# ---------------------------------------------------------------------------
# Torch model and training


def build_model(torch, hidden):
    class Net(torch.nn.Module):
        def __init__(self):
            super().__init__()
            self.rec = torch.nn.LSTM(1, hidden, 2, batch_first=True)
            self.lin = torch.nn.Linear(hidden, 1)
            with torch.no_grad():
                for layer in range(2):
                    # open the forget gates a little: steadier start
                    getattr(self.rec, "bias_ih_l%d" % layer)[hidden:2 * hidden] += 1.0

        def forward(self, x, state=None):
            y, state = self.rec(x, state)
            return self.lin(y), state

    return Net()


def targets_for(family, tracks):
    t = material.Targets()
    fn = t.rec if family == "rec" else t.mod
    return [fn(x) for x in tracks]


def esr_loss(torch, y, t):
    """Mean over windows of the error-to-signal ratio, plain and pre-emphasised.

    The error's mean over each window is left out: the engine removes the
    network's output at rest, and the output high-pass removes slow offsets,
    so a constant offset is no error. Each window counts by its own energy, so
    quiet passages (a low drive setting) are fitted as closely as loud ones.
    """
    def esr(e, b):
        e = e - e.mean(dim=1, keepdim=True)
        den = (b ** 2).sum(dim=1) + 1e-7 * b.shape[1]
        return ((e ** 2).sum(dim=1) / den).mean()
    e = y - t
    ee = e[:, 1:] - 0.85 * e[:, :-1]
    te = t[:, 1:] - 0.85 * t[:, :-1]
    return 0.5 * esr(e, t) + 0.5 * esr(ee, te)


def chunks(tracks, size=CHUNK):
    return [t[s:s + size] for t in tracks for s in range(0, len(t) - size + 1, size)]


def run_sequences(torch, net, xs):
    """Runs sequences side by side from the settled state; returns float32 outputs."""
    n = max(len(x) for x in xs)
    batch = np.zeros((len(xs), SETTLE + n), dtype=np.float32)
    for i, x in enumerate(xs):
        batch[i, SETTLE:SETTLE + len(x)] = x
    with torch.no_grad():
        y, _ = net(torch.from_numpy(batch).unsqueeze(2))
    y = y.squeeze(2).numpy()
    # the output at rest is taken off, as the engine does
    return [y[i, SETTLE:SETTLE + len(x)] - y[i, SETTLE - 1] for i, x in enumerate(xs)]


def esr_of(ys, ts):
    num = sum(float(np.sum((y.astype(np.float64) - t) ** 2)) for y, t in zip(ys, ts))
    den = sum(float(np.sum(t ** 2)) for t in ts)
    return num / den


def high_passed(sigs):
    """The product's 5 Hz output high-pass (second-order Butterworth)."""
    h = material.impulse_response([material.biquad_high_pass(5.0)], 65536)
    return [material.fft_filter(np.asarray(s, dtype=np.float64), h) for s in sigs]


def level_esr(ys, ts, window=9600):
    """Mean ESR over 0.1 s windows that hold signal: weights quiet passages fairly."""
    vals = []
    for y, t in zip(ys, ts):
        for s in range(0, len(t) - window + 1, window):
            tw = t[s:s + window]
            e = float(np.sum(tw ** 2))
            if e > window * 1e-8:  # skip silence (below about -80 dBFS RMS)
                vals.append(float(np.sum((y[s:s + window] - tw) ** 2)) / e)
    return float(np.mean(vals)), len(vals)


def train_one(name, out_dir, updates_override=None, snapshot_dir=None, stages=(1, 2)):
    """Trains one network; stage 2 alone resumes from the network already in out_dir."""
    import torch
    torch.set_num_threads(1)
    family, hidden, _, _ = NETS[name]
    net = build_model(torch, hidden)
    if stages[0] == 2:
        with open(os.path.join(out_dir, name + ".json")) as f:
            doc = json.load(f)
        net.load_state_dict({k: torch.tensor(np.asarray(v, dtype=np.float32))
                             for k, v in doc["state_dict"].items()})
    for stage in stages:
        train_stage(torch, net, name, stage, out_dir, updates_override, snapshot_dir)


def train_stage(torch, net, name, stage, out_dir, updates_override, snapshot_dir):
    family, hidden, updates, seed = NETS[name]
    if stage == 2:
        updates, seed = STAGE2[name], seed + 1
    if updates_override:
        updates = updates_override
    torch.manual_seed(seed)
    rng = np.random.default_rng(seed)

    train, valid, _ = material.make_sets()
    train_t = targets_for(family, train)
    valid_t = chunks(targets_for(family, valid), 9600)[::2]
    valid = chunks(valid, 9600)[::2]
    # one long array with matching targets; windows are drawn from it
    x_all = np.concatenate(train).astype(np.float32)
    t_all = np.concatenate(train_t).astype(np.float32)
    span = WARMUP + SEGMENTS * SEGMENT

    opt = torch.optim.Adam(net.parameters(), lr=LEARNING_RATE[stage - 1])
    sched = torch.optim.lr_scheduler.LambdaLR(
        opt, lambda k: 0.04 + 0.96 * 0.5 * (1.0 + math.cos(math.pi * min(k, updates) / updates)))

    best = (float("inf"), None)
    if stage == 2:  # the second stage keeps the first one's network unless it does better
        best = (esr_of(run_sequences(torch, net, valid), valid_t),
                {k2: p.detach().clone() for k2, p in net.state_dict().items()})
        print("%s stage 2 starts at valid ESR %.5f" % (name, best[0]), flush=True)
    step = 0
    start = time.time()
    running = []
    while step < updates:
        starts = rng.integers(0, len(x_all) - span, BATCH)
        xb = torch.from_numpy(np.stack([x_all[s:s + span] for s in starts])).unsqueeze(2)
        tb = torch.from_numpy(np.stack([t_all[s:s + span] for s in starts]))
        with torch.no_grad():
            _, state = net(xb[:, :WARMUP])
        for k in range(SEGMENTS):
            a = WARMUP + k * SEGMENT
            y, state = net(xb[:, a:a + SEGMENT], state)
            loss = esr_loss(torch, y.squeeze(2), tb[:, a:a + SEGMENT])
            opt.zero_grad()
            loss.backward()
            torch.nn.utils.clip_grad_norm_(net.parameters(), 1.0)
            opt.step()
            sched.step()
            state = tuple(s.detach() for s in state)
            step += 1
            running.append(loss.item())
            if step % 50 == 0:
                print("%s step %d loss %.5f (%.0f s)"
                      % (name, step, np.mean(running[-50:]), time.time() - start), flush=True)
            if step % VALID_EVERY == 0 or step == updates:
                v = esr_of(run_sequences(torch, net, valid), valid_t)
                print("%s step %d valid ESR %.5f (%.0f s)"
                      % (name, step, v, time.time() - start), flush=True)
                if v < best[0]:
                    best = (v, {k2: p.detach().clone() for k2, p in net.state_dict().items()})
                    if snapshot_dir:
                        export_json(net, hidden, os.path.join(snapshot_dir, name + ".json"))
            if step >= updates:
                break
    net.load_state_dict(best[1])
    path = os.path.join(out_dir, name + ".json")
    export_json(net, hidden, path)
    print("%s stage %d exported to %s (valid ESR %.5f)" % (name, stage, path, best[0]), flush=True)


# ---------------------------------------------------------------------------
# Export


def fnum(v):
    """The float32 value written exactly (as the double it converts to)."""
    return repr(float(np.float32(v)))


def tensor_json(a):
    a = np.asarray(a, dtype=np.float32)
    if a.ndim == 1:
        return "[" + ",".join(fnum(v) for v in a) + "]"
    return "[" + ",".join(tensor_json(row) for row in a) + "]"


def export_json(net, hidden, path):
    sd = {k: v.detach().numpy() for k, v in net.state_dict().items()}
    keys = []
    for layer in range(2):
        for part in ("weight_ih", "weight_hh", "bias_ih", "bias_hh"):
            keys.append(("rec.%s_l%d" % (part, layer), sd["rec.%s_l%d" % (part, layer)]))
    keys.append(("lin.weight", sd["lin.weight"]))
    keys.append(("lin.bias", sd["lin.bias"]))
    model_data = ('{"unit_type":"LSTM","input_size":1,"hidden_size":%d,"num_layers":2,'
                  '"output_size":1,"bias_fl":true,"skip":0,"sample_rate":96000}' % hidden)
    body = ",\n".join('"%s":%s' % (k, tensor_json(v)) for k, v in keys)
    with open(path, "w") as f:
        f.write('{"model_data":%s,\n"state_dict":{\n%s}}\n' % (model_data, body))


# ---------------------------------------------------------------------------
# Verification of the exported files


def verify(out_dir, names):
    import torch
    torch.set_num_threads(1)
    _, _, test = material.make_sets()
    rows = []
    for name in names:
        family, hidden, _, _ = NETS[name]
        path = os.path.join(out_dir, name + ".json")
        with open(path) as f:
            doc = json.load(f)
        flat = lstm_reference.flat_weights_from_state_dict(doc)
        n = weight_count(1, hidden, 2)
        assert len(flat) == n, (name, len(flat), n)

        # torch model built from the very numbers in the file
        net = build_model(torch, hidden)
        sd = {k: torch.tensor(np.asarray(v, dtype=np.float32))
              for k, v in doc["state_dict"].items()}
        net.load_state_dict(sd)

        # 1. numpy reference against torch, from a zero state, on held-out excerpts
        rng = np.random.default_rng(7)
        excerpts = []
        for i in range(6):
            track = test[i % len(test)]
            s = int(rng.integers(0, len(track) - 6000))
            excerpts.append(np.concatenate([np.zeros(64), track[s:s + 6000]]).astype(np.float32))
        xb = np.stack(excerpts)
        with torch.no_grad():
            yt, _ = net(torch.from_numpy(xb).unsqueeze(2))
        yt = yt.squeeze(2).numpy()
        model = lstm_reference.Model(flat, 1, hidden, 2)
        yp = model.process(xb, precise=True)
        model = lstm_reference.Model(flat, 1, hidden, 2)
        yf = model.process(xb, precise=False)
        scale = float(np.max(np.abs(yt)))
        d_precise = float(np.max(np.abs(yp - yt))) / scale
        d_fast = float(np.max(np.abs(yf - yt))) / scale
        assert d_precise < 2e-5, (name, d_precise)

        # 2. fit error on the held-out test material
        tt = chunks(targets_for(family, test))
        ys = run_sequences(torch, net, chunks(test))
        raw = esr_of(ys, tt)
        ys, tt = high_passed(ys), high_passed(tt)
        esr = esr_of(ys, tt)
        lvl, nwin = level_esr(ys, tt)
        rows.append((name, hidden, n, 40 + 4 * n, esr, raw, lvl, nwin, d_precise, d_fast))
        print("%s: N=%d, sealed %d bytes, test ESR %.5f (raw %.5f), windowed ESR %.5f, "
              "numpy-vs-torch %.2e (precise) %.2e (fast)"
              % (name, n, 40 + 4 * n, esr, raw, lvl, d_precise, d_fast), flush=True)
    return rows


def write_report(rows, path):
    with open(path, "w") as f:
        f.write("# Fit of the built-in networks\n\n")
        f.write("Held-out material: %s\n\n" % "four 6 s tracks of unseen speech, tones, sweeps, "
                "noise bursts and decays, levels -45 to +6 dBFS, run from the settled state.")
        f.write("| network | hidden | weights | sealed bytes | test ESR | test ESR, no high-pass "
                "| mean ESR of 0.1 s windows (count) | numpy vs torch, precise "
                "| numpy fast activations vs torch |\n")
        f.write("|---|---|---|---|---|---|---|---|---|\n")
        for r in rows:
            f.write("| %s | %d | %d | %d | %.5f | %.5f | %.5f (%d) | %.1e | %.1e |\n" % r)
        f.write("\nESR = sum of squared error / sum of squared target, on network output minus its "
                "output at rest, after the 5 Hz output high-pass (both signals) unless noted. The "
                "windowed figure averages the ESR of every 0.1 s window that holds signal, so quiet "
                "passages count as much as loud ones. The two last columns are the largest "
                "difference relative to the output peak.\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(HERE, "..", "..", "resources", "networks"))
    ap.add_argument("--nets", default=",".join(NETS))
    ap.add_argument("--updates", type=int, default=None)
    ap.add_argument("--worker", action="store_true", help=argparse.SUPPRESS)
    ap.add_argument("--verify-only", action="store_true")
    ap.add_argument("--stage", type=int, default=0,
                    help="2: run only the second stage, from the networks already in --out")
    ap.add_argument("--snapshots", default=None,
                    help="folder for the best network so far at every validation")
    args = ap.parse_args()
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    names = [n for n in args.nets.split(",") if n]
    for n in names:
        if n not in NETS:
            sys.exit("unknown network %s" % n)

    stages = (2,) if args.stage == 2 else (1, 2)
    if args.worker:
        for n in names:
            train_one(n, out, args.updates, args.snapshots, stages)
        return
    if not args.verify_only:
        procs = []
        for group in WORKERS:
            group = [n for n in group if n in names]
            if not group:
                continue
            cmd = [sys.executable, os.path.abspath(__file__), "--worker", "--out", out,
                   "--nets", ",".join(group)]
            if args.updates:
                cmd += ["--updates", str(args.updates)]
            if args.snapshots:
                cmd += ["--snapshots", args.snapshots]
            if args.stage:
                cmd += ["--stage", str(args.stage)]
            procs.append(subprocess.Popen(cmd))
        if any(p.wait() != 0 for p in procs):
            sys.exit("training failed")
    rows = verify(out, names)
    write_report(rows, os.path.join(HERE, "fit_report.md"))


if __name__ == "__main__":
    main()
