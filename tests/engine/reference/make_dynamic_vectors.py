#!/usr/bin/python3
"""Float32 reference outputs of the runtime-sized LSTM network.

An independent model of the engine's arithmetic: numpy float32 for every
product and sum (in the engine's order), and the C library's expf/tanhf for
the precise activations. Weights, initial states and inputs come from the
same SplitMix64-based generator as tests/engine/TestNetworks.cpp, so only the
outputs are stored. Run with /usr/bin/python3 from this folder; it rewrites
dynamic_lstm_vectors.txt.
"""
import ctypes
import math

import numpy as np

F = np.float32
MASK = (1 << 64) - 1
LIBM = ctypes.CDLL("libm.so.6")
LIBM.expf.restype = ctypes.c_float
LIBM.expf.argtypes = [ctypes.c_float]
LIBM.tanhf.restype = ctypes.c_float
LIBM.tanhf.argtypes = [ctypes.c_float]

# (inputs, hidden, layers, skip, samples, gain): gain scales every weight and
# bias; the large gains drive the fast activations into their clamp.
CASES = [
    (1, 3, 1, False, 40, 1), (1, 8, 1, False, 40, 1), (2, 5, 2, False, 40, 1), (1, 16, 2, True, 40, 1),
    (2, 12, 1, False, 40, 1), (1, 24, 2, False, 32, 1), (2, 33, 1, True, 32, 1), (1, 64, 1, False, 24, 1),
    (1, 7, 3, False, 40, 1), (2, 10, 3, False, 32, 1), (1, 40, 2, False, 24, 1), (2, 64, 2, False, 16, 1),
    (1, 6, 2, False, 40, 16), (2, 9, 1, False, 40, 64),
]
SAMPLE_RATE = 48000.0


class Rng:
    """SplitMix64; next_unit() gives a float32 in [-1, 1) exactly."""

    def __init__(self, seed):
        self.state = seed & MASK

    def next_u64(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def next_unit(self):
        return F(F(self.next_u64() >> 40) * F(2.0 ** -23) - F(1.0))


def weight_count(n_in, hidden, layers):
    total = 0
    for layer in range(layers):
        width = n_in if layer == 0 else hidden
        total += hidden * (4 * (width + hidden + 1) + 2)
    return total + hidden + 1


def make_weights(n_in, hidden, layers, seed, gain=1):
    """The flat layout; weights scaled by 0.5 * gain, biases by gain, states by 0.25."""
    rng = Rng(seed)
    g = F(gain)
    out = []
    for layer in range(layers):
        width = n_in if layer == 0 else hidden
        out += [rng.next_unit() * F(0.5) * g for _ in range(4 * hidden * (width + hidden))]
        out += [rng.next_unit() * g for _ in range(4 * hidden)]
        out += [rng.next_unit() * F(0.25) for _ in range(2 * hidden)]
    out += [rng.next_unit() * F(0.5) for _ in range(hidden)]
    out.append(rng.next_unit() * F(0.125))
    assert len(out) == weight_count(n_in, hidden, layers)
    return out


def make_input(n_in, samples, seed):
    """Interleaved frames: audio in [-2, 2), conditioning in [-1, 1)."""
    rng = Rng(seed ^ 0x5555)
    frames = []
    for _ in range(samples):
        frames.append(rng.next_unit() * F(2.0))
        for _ in range(n_in - 1):
            frames.append(rng.next_unit())
    return frames


A = [F(0.16666716), F(0.0083322385), F(1.9902733e-4), F(2.6366135e-6), F(3.3376555e-8)]


def fast_tanh(v):
    t = F(-12.0) if v < F(-12.0) else (F(12.0) if v > F(12.0) else v)
    q = t * t
    p = q * A[4] + A[3]
    p = p * q + A[2]
    p = p * q + A[1]
    p = p * q + A[0]
    p = p * q + F(1.0)
    s = p * t
    return s / np.sqrt(s * s + F(1.0))


def fast_sigmoid(v):
    return (fast_tanh(F(0.5) * v) + F(1.0)) * F(0.5)


def precise_tanh(v):
    return F(LIBM.tanhf(float(v)))


def precise_sigmoid(v):
    return F(1.0) / (F(LIBM.expf(float(-v))) + F(1.0))


class Layer:
    def __init__(self, width, hidden, flat, pos):
        rows = 4 * hidden
        cols = width + hidden
        w = np.array(flat[pos:pos + rows * cols], dtype=F).reshape(rows, cols)
        self.wt = np.ascontiguousarray(w.T)  # column k: the weights of input k for every row
        pos += rows * cols
        self.bias = np.array(flat[pos:pos + rows], dtype=F)
        pos += rows
        self.h = np.array(flat[pos:pos + hidden], dtype=F)
        pos += hidden
        self.c = np.array(flat[pos:pos + hidden], dtype=F)
        pos += hidden
        self.hidden = hidden
        self.end = pos

    def step(self, x, precise):
        concat = list(x) + list(self.h)
        gates = self.bias.copy()
        for k, value in enumerate(concat):
            gates = gates + self.wt[k] * F(value)
        sig = precise_sigmoid if precise else fast_sigmoid
        tanh = precise_tanh if precise else fast_tanh
        H = self.hidden
        h = self.h.copy()
        c = self.c.copy()
        for u in range(H):
            i = sig(gates[u])
            f = sig(gates[H + u])
            g = tanh(gates[2 * H + u])
            o = sig(gates[3 * H + u])
            c[u] = (f * c[u]) + (g * i)
            h[u] = tanh(c[u]) * o
        self.h = h
        self.c = c


def run(case, seed, precise, dc_block):
    n_in, hidden, layers, skip, samples, gain = case
    flat = make_weights(n_in, hidden, layers, seed, gain)
    net = []
    pos = 0
    for layer in range(layers):
        net.append(Layer(n_in if layer == 0 else hidden, hidden, flat, pos))
        pos = net[-1].end
    head = np.array(flat[pos:pos + hidden], dtype=F)
    head_bias = F(flat[pos + hidden])
    frames = make_input(n_in, samples, seed)
    coeff = F(math.exp(-62.83185307179586 / SAMPLE_RATE))
    x1 = F(0.0)
    y1 = F(0.0)
    out = []
    for i in range(samples):
        src = frames[i * n_in:(i + 1) * n_in]
        for layer in net:
            layer.step(src, precise)
            src = layer.h
        y = head_bias
        for k in range(hidden):
            y = y + head[k] * src[k]
        if dc_block:
            blocked = y1 * coeff + (y - x1)
            x1 = y
            y1 = blocked
            y = blocked
        if skip:
            y = y + frames[i * n_in]
        out.append(F(y))
    return out


def main():
    lines = ["# inputs hidden layers skip samples gain seed precise dcblock : output bit patterns (hex)"]
    for index, case in enumerate(CASES):
        seed = 1000 + index
        for precise in (False, True):
            for dc_block in (True, False):
                out = run(case, seed, precise, dc_block)
                bits = " ".join("%08x" % np.array([v], dtype=F).view(np.uint32)[0] for v in out)
                n_in, hidden, layers, skip, samples, gain = case
                lines.append("%d %d %d %d %d %d %d %d %d : %s" % (n_in, hidden, layers, int(skip), samples, gain,
                                                                 seed, int(precise), int(dc_block), bits))
    with open("dynamic_lstm_vectors.txt", "w") as fh:
        fh.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
