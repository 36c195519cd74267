#!/usr/bin/python3
"""Reference vectors for the compiled LSTM shapes, computed in numpy float32.

For every compiled shape (In, H, L) the network's weights and inputs come from
a small deterministic generator (SplitMix64, values k / 1024 that are exact in
single precision), which TestNetworks.h reproduces in C++. The script runs the
fast activation path in the same order of operations as the engine (every
product and sum rounded to float32 by itself, gate sums in row order) and
writes, per shape:
  out     the DC-blocked outputs of FRAMES frames at 96 kHz
  h, c    the recurrent state after them
  sh, sc  the state after the steady-state settle at input 0 (conditioning 0.25)
  sdc     the DC memory (dcX1) the settle leaves
as hexadecimal float bits, to vectors.txt. Run it with /usr/bin/python3 from
this folder; the committed file is what the tests read.
"""

import math
import numpy as np

F = np.float32
FRAMES = 48
RATE = 96000.0
SHAPES = [(i, h, l) for h in (8, 10, 12, 16, 20, 24, 32, 40, 48) for (i, l) in ((1, 1), (1, 2), (2, 1), (2, 2))]
MASK = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def value(self, span):
        """An integer in [-span, span] divided by 1024 (exact in float32)."""
        return F((self.next() % (2 * span + 1)) - span) / F(1024)


def weight_count(i, h, l):
    return sum(h * (4 * ((i if k == 0 else h) + h + 1) + 2) for k in range(l)) + h + 1


def make_weights(i, h, l):
    rng = SplitMix64(1000003 * h + 1009 * i + l)
    span = max(4, int(2400 / (i + h)))  # keeps the gate sums moderate
    return [rng.value(span) for _ in range(weight_count(i, h, l))]


def make_inputs(i, h, l):
    rng = SplitMix64(77 + 31 * h + 7 * i + l)
    return [rng.value(700) for _ in range(FRAMES * i)]


def fast_tanh(z):
    z = np.where(z < F(-12), F(-12), np.where(z > F(12), F(12), z)).astype(F)
    t = z * z
    q = t * F(3.3376555e-08)
    q = q + F(2.6366135e-06)
    q = q * t
    q = q + F(0.00019902733)
    q = q * t
    q = q + F(0.0083322385)
    q = q * t
    q = q + F(0.16666716)
    q = q * t
    q = q + F(1)
    s = q * z
    return s / np.sqrt(s * s + F(1))


def fast_sigmoid(v):
    return (fast_tanh(v * F(0.5)) + F(1)) * F(0.5)


class Layer:
    def __init__(self, inp, h, flat, pos):
        g = 4 * h
        cols = inp + h
        w = np.array(flat[pos:pos + g * cols], dtype=F).reshape(g, cols)
        self.W = np.ascontiguousarray(w.T)  # input-major rows
        pos += g * cols
        self.bias = np.array(flat[pos:pos + g], dtype=F)
        pos += g
        self.h = np.array(flat[pos:pos + h], dtype=F)
        pos += h
        self.c = np.array(flat[pos:pos + h], dtype=F)
        pos += h
        self.end = pos
        self.H = h

    def step(self, x):
        H = self.H
        gates = self.bias.copy()
        v = np.concatenate([np.asarray(x, dtype=F), self.h])
        for r in range(v.shape[0]):
            gates = gates + self.W[r] * v[r]
        i = fast_sigmoid(gates[:H])
        f = fast_sigmoid(gates[H:2 * H])
        t = fast_tanh(gates[2 * H:3 * H])
        s = fast_sigmoid(gates[3 * H:])
        cn = f * self.c + t * i
        self.c = cn.astype(F)
        self.h = (fast_tanh(cn) * s).astype(F)


def head_sum(head, bias, h):
    y = head[0] * h[0] + bias
    for j in range(1, len(h)):
        y = head[j] * h[j] + y
    return F(y)


def solve_dense(A, b):
    n = len(b)
    A = [list(map(F, row)) for row in A]
    b = list(map(F, b))
    for k in range(n):
        best, p = abs(A[k][k]), k
        for r in range(k + 1, n):
            if abs(A[r][k]) > best:
                best, p = abs(A[r][k]), r
        if best < F(1e-20):
            return None
        if p != k:
            A[k], A[p] = A[p], A[k]
            b[k], b[p] = b[p], b[k]
        if k < n - 1:
            inv = F(1) / A[k][k]
            for r in range(k + 1, n):
                f = A[r][k] * inv
                if f == 0:
                    continue
                row, pivot = A[r], A[k]
                for j in range(k, n):
                    row[j] = row[j] - f * pivot[j]
                b[r] = b[r] - f * b[k]
    for i in range(n - 1, -1, -1):
        s = b[i]
        for j in range(i + 1, n):
            s = s - A[i][j] * b[j]
        b[i] = s / A[i][i]
    return np.array(b, dtype=F)


def sumsq(v):
    r = F(0)
    for e in v:
        r = F(r + F(e * e))
    return r


def solve_full(layer, x, max_iter, tol):
    H = layer.H
    n = 2 * H
    tol2 = F(tol) * F(tol)
    z = np.zeros(n, dtype=F)

    def step(zz):
        layer.h = zz[:H].copy()
        layer.c = zz[H:].copy()
        layer.step(x)
        return np.concatenate([layer.h, layer.c]).astype(F)

    for _ in range(max_iter):
        G = step(z)
        Fv = G - z
        if tol2 >= sumsq(Fv):
            layer.h, layer.c = z[:H].copy(), z[H:].copy()
            return True
        J = np.zeros((n, n), dtype=F)
        for j in range(n):
            zp = z.copy()
            zp[j] = zp[j] + F(0.001)
            J[:, j] = (step(zp) - G) / F(0.001)
        for i in range(n):
            J[i, i] = J[i, i] + F(-1)
        d = solve_dense(J, Fv)
        if d is None:
            return False
        z = z - d
    return False


def settle_fast(layers, head, head_bias, frame, max_iter=12, tol=1e-5):
    for layer in layers:
        layer.h = np.zeros(layer.H, dtype=F)
        layer.c = np.zeros(layer.H, dtype=F)
    x = frame
    for layer in layers:
        if not solve_full(layer, x, max_iter, tol):
            raise RuntimeError("reference networks are chosen so that the full solve converges")
        x = layer.h
    return head_sum(head, head_bias, layers[-1].h)


def build(i, h, l, flat):
    layers, pos = [], 0
    for k in range(l):
        layer = Layer(i if k == 0 else h, h, flat, pos)
        pos = layer.end
        layers.append(layer)
    head = np.array(flat[pos:pos + h], dtype=F)
    return layers, head, F(flat[pos + h])


def bits(values):
    return " ".join("%08x" % int(np.array(v, dtype=F).view(np.uint32)) for v in values)


def main():
    coeff = F(math.exp(-62.83185307179586 / RATE))
    lines = []
    for (i, h, l) in SHAPES:
        flat = make_weights(i, h, l)
        layers, head, head_bias = build(i, h, l, flat)
        inputs = make_inputs(i, h, l)
        raw = []
        for n in range(FRAMES):
            x = inputs[n * i:(n + 1) * i]
            for layer in layers:
                layer.step(x)
                x = layer.h
            raw.append(head_sum(head, head_bias, layers[-1].h))
        x1, y1, out = F(0), F(0), []
        for v in raw:
            r = F((v - x1) + coeff * y1)
            x1, y1 = v, r
            out.append(r)
        h_end = np.concatenate([layer.h for layer in layers])
        c_end = np.concatenate([layer.c for layer in layers])
        frame = [F(0)] + [F(0.25)] * (i - 1)
        steady = settle_fast(layers, head, head_bias, frame)
        sh = np.concatenate([layer.h for layer in layers])
        sc = np.concatenate([layer.c for layer in layers])
        lines.append("shape %d %d %d" % (i, h, l))
        lines.append("out " + bits(out))
        lines.append("h " + bits(h_end))
        lines.append("c " + bits(c_end))
        lines.append("sh " + bits(sh))
        lines.append("sc " + bits(sc))
        lines.append("sdc " + bits([steady]))
    with open("vectors.txt", "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
