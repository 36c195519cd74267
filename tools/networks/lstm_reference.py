"""A small numpy forward pass with the engine's arithmetic, for checking exports.

flat_weights_from_state_dict() turns a state-dict LSTM document (already
parsed from JSON) into the flat weight vector the engine loads: per layer the
4H rows of [input weights, recurrent weights] in gate order i, f, g, o, the
summed biases (added in float32), h0 and c0 (zeros); then the head and its
bias. Model runs that vector sample by sample: the gate pre-activations start
at the bias and take the columns in order, one float32 multiply and one add
each; c = f * c + i * g; h = tanh(c) * o; y = head bias + head . h. Both the
precise activations and the fast ones (odd polynomial for sinh, clamp at 12)
are here. The rows of one step are computed together for every sequence of a
batch, which keeps the loop over time in Python short enough for a check.
"""

import numpy as np

F32 = np.float32


def flat_weights_from_state_dict(doc):
    md = doc["model_data"]
    sd = doc["state_dict"]
    assert md["unit_type"] == "LSTM" and md.get("output_size", 1) == 1
    inputs, hidden, layers = md["input_size"], md["hidden_size"], md["num_layers"]
    out = []
    for k in range(layers):
        in_k = inputs if k == 0 else hidden
        wih = sd["rec.weight_ih_l%d" % k]
        whh = sd["rec.weight_hh_l%d" % k]
        assert len(wih) == 4 * hidden and len(whh) == 4 * hidden
        for r in range(4 * hidden):
            assert len(wih[r]) == in_k and len(whh[r]) == hidden
            out.extend(F32(v) for v in wih[r])
            out.extend(F32(v) for v in whh[r])
        if md.get("bias_fl", True):
            bih, bhh = sd["rec.bias_ih_l%d" % k], sd["rec.bias_hh_l%d" % k]
            out.extend(F32(F32(a) + F32(b)) for a, b in zip(bih, bhh))
        else:
            out.extend([F32(0)] * (4 * hidden))
        out.extend([F32(0)] * (2 * hidden))
    assert len(sd["lin.weight"]) == 1 and len(sd["lin.weight"][0]) == hidden
    out.extend(F32(v) for v in sd["lin.weight"][0])
    assert len(sd["lin.bias"]) == 1
    out.append(F32(sd["lin.bias"][0]))
    return np.array(out, dtype=F32)


A1, A2, A3, A4, A5 = (F32(0.16666716), F32(0.0083322385), F32(1.9902733e-4),
                      F32(2.6366135e-6), F32(3.3376555e-8))


def fast_tanh(v):
    t = np.minimum(F32(12), np.maximum(F32(-12), v)).astype(F32)
    q = t * t
    p = ((((q * A5 + A4) * q + A3) * q + A2) * q + A1) * q + F32(1)
    s = p * t
    return (s / np.sqrt(s * s + F32(1))).astype(F32)


def fast_sigmoid(v):
    return ((fast_tanh(F32(0.5) * v) + F32(1)) * F32(0.5)).astype(F32)


def precise_sigmoid(v):
    return (F32(1) / (np.exp(-v) + F32(1))).astype(F32)


class Model:
    def __init__(self, flat, inputs, hidden, layers):
        self.H = hidden
        self.layers = []
        pos = 0
        for k in range(layers):
            cols = (inputs if k == 0 else hidden) + hidden
            w = flat[pos:pos + 4 * hidden * cols].reshape(4 * hidden, cols)
            pos += 4 * hidden * cols
            bias = flat[pos:pos + 4 * hidden]
            pos += 4 * hidden
            h0 = flat[pos:pos + hidden]
            c0 = flat[pos + hidden:pos + 2 * hidden]
            pos += 2 * hidden
            # input-major: row k of wt holds input column k for every gate row
            self.layers.append((np.ascontiguousarray(w.T), bias, h0, c0))
        self.head = flat[pos:pos + hidden]
        self.head_bias = flat[pos + hidden]
        assert pos + hidden + 1 == len(flat)

    def process(self, x, precise):
        """x: (batch, n) float32; returns (batch, n) float32 outputs."""
        x = np.asarray(x, dtype=F32)
        batch, n = x.shape
        H = self.H
        sig = precise_sigmoid if precise else fast_sigmoid
        tanh = (lambda v: np.tanh(v).astype(F32)) if precise else fast_tanh
        hs = [np.tile(h0, (batch, 1)) for (_, _, h0, _) in self.layers]
        cs = [np.tile(c0, (batch, 1)) for (_, _, _, c0) in self.layers]
        y = np.zeros((batch, n), dtype=F32)
        for i in range(n):
            src = x[:, i:i + 1]
            for li, (wt, bias, _, _) in enumerate(self.layers):
                concat = np.concatenate([src, hs[li]], axis=1)
                gates = np.tile(bias, (batch, 1))
                for k in range(wt.shape[0]):
                    gates = gates + wt[k][None, :] * concat[:, k:k + 1]
                zi, zf, zg, zo = (gates[:, 0:H], gates[:, H:2 * H],
                                  gates[:, 2 * H:3 * H], gates[:, 3 * H:])
                c = sig(zf) * cs[li] + tanh(zg) * sig(zi)
                cs[li] = c
                hs[li] = tanh(c) * sig(zo)
                src = hs[li]
            acc = np.full(batch, self.head_bias, dtype=F32)
            for k in range(H):
                acc = acc + self.head[k] * src[:, k]
            y[:, i] = acc
        return y
