"""Synthetic program material at 96 kHz and the two target colouring processes.

Everything here is deterministic for a given seed: numpy's PCG64 generator,
espeak-ng speech rendered at its native 22.05 kHz and resampled by sox.

The targets are our own colouring processes, written as plain numpy:

  Rec  a smooth high-end sheen: a gentle presence lift into an asymmetric soft
       saturation, then a de-emphasis that leaves a small lift on top.
  Mod  more push and richer harmonics: +9 dB of gain with a low and a presence
       bump into a harder asymmetric stage whose bias follows the programme
       level, a second symmetric soft clip, then a darker de-emphasis.

Linear filters are RBJ biquads applied through their (long, truncated)
impulse responses with FFT convolution, which keeps them causal and fast
without scipy.
"""

import os
import subprocess
import tempfile

import numpy as np

RATE = 96000

# ---------------------------------------------------------------------------
# Filters


def biquad_peak(f0, gain_db, q):
    a = 10.0 ** (gain_db / 40.0)
    w = 2.0 * np.pi * f0 / RATE
    alpha = np.sin(w) / (2.0 * q)
    b = np.array([1 + alpha * a, -2 * np.cos(w), 1 - alpha * a])
    den = np.array([1 + alpha / a, -2 * np.cos(w), 1 - alpha / a])
    return b / den[0], den / den[0]


def biquad_high_shelf(f0, gain_db, q=0.7071):
    a = 10.0 ** (gain_db / 40.0)
    w = 2.0 * np.pi * f0 / RATE
    alpha = np.sin(w) / (2.0 * q)
    cw = np.cos(w)
    sa = 2.0 * np.sqrt(a) * alpha
    b = np.array([a * ((a + 1) + (a - 1) * cw + sa),
                  -2 * a * ((a - 1) + (a + 1) * cw),
                  a * ((a + 1) + (a - 1) * cw - sa)])
    den = np.array([(a + 1) - (a - 1) * cw + sa,
                    2 * ((a - 1) - (a + 1) * cw),
                    (a + 1) - (a - 1) * cw - sa])
    return b / den[0], den / den[0]


def biquad_low_pass(f0, q=0.7071):
    w = 2.0 * np.pi * f0 / RATE
    alpha = np.sin(w) / (2.0 * q)
    cw = np.cos(w)
    b = np.array([(1 - cw) / 2, 1 - cw, (1 - cw) / 2])
    den = np.array([1 + alpha, -2 * cw, 1 - alpha])
    return b / den[0], den / den[0]


def biquad_high_pass(f0, q=0.7071):
    w = 2.0 * np.pi * f0 / RATE
    alpha = np.sin(w) / (2.0 * q)
    cw = np.cos(w)
    b = np.array([(1 + cw) / 2, -(1 + cw), (1 + cw) / 2])
    den = np.array([1 + alpha, -2 * cw, 1 - alpha])
    return b / den[0], den / den[0]


def one_pole_low_pass(ms):
    """y[n] = y[n-1] + k (x[n] - y[n-1]) as a (b, a) pair."""
    k = 1.0 - np.exp(-1.0 / (RATE * ms * 0.001))
    return np.array([k, 0.0, 0.0]), np.array([1.0, -(1.0 - k), 0.0])


def impulse_response(sections, length=16384):
    """Impulse response of a cascade of biquads, direct form I, float64."""
    h = np.zeros(length)
    h[0] = 1.0
    for b, a in sections:
        y = np.zeros(length)
        x1 = x2 = y1 = y2 = 0.0
        for n in range(length):
            x0 = h[n]
            y0 = b[0] * x0 + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2
            x2, x1, y2, y1 = x1, x0, y1, y0
            y[n] = y0
        h = y
    return h


def fft_filter(x, h):
    """Causal linear convolution of x with h, same length as x."""
    n = len(x) + len(h) - 1
    size = 1 << (n - 1).bit_length()
    y = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(h, size), size)
    return y[:len(x)]


# ---------------------------------------------------------------------------
# Target processes


def asym_sat(x, drive, bias):
    """Soft asymmetric saturation with unity slope and zero output at rest."""
    t0 = np.tanh(drive * bias)
    return (np.tanh(drive * (x + bias)) - t0) / (drive * (1.0 - t0 * t0))


class Targets:
    def __init__(self):
        self.rec_pre = impulse_response([biquad_peak(3500.0, 2.5, 0.8),
                                         biquad_high_shelf(8000.0, 5.0)])
        self.rec_post = impulse_response([biquad_high_shelf(8000.0, -3.5),
                                          biquad_peak(3500.0, -1.5, 0.8),
                                          biquad_low_pass(30000.0)])
        self.mod_pre = impulse_response([biquad_peak(120.0, 2.0, 0.7),
                                         biquad_peak(2500.0, 3.0, 1.0)], 32768)
        self.mod_env = impulse_response([one_pole_low_pass(5.0)], 16384)
        self.mod_post = impulse_response([biquad_high_shelf(10000.0, -2.0),
                                          biquad_low_pass(24000.0)])

    def rec(self, x):
        p = fft_filter(x, self.rec_pre)
        s = asym_sat(p, 1.3, 0.2)
        return fft_filter(s, self.rec_post)

    def mod(self, x):
        """Mod output, lagging its input by exactly one sample."""
        p = 2.8 * fft_filter(x, self.mod_pre)
        env = fft_filter(np.minimum(p * p, 16.0), self.mod_env)
        bias = 0.3 + 0.08 * np.tanh(0.5 * env)
        t0 = np.tanh(1.8 * 0.3)
        s = (np.tanh(1.8 * (p + bias)) - np.tanh(1.8 * bias)) / (1.8 * (1.0 - t0 * t0))
        s = np.tanh(1.2 * s) / 1.2
        y = fft_filter(s, self.mod_post)
        return np.concatenate([[0.0], y[:-1]])


# ---------------------------------------------------------------------------
# Programme material

SENTENCES = [
    "The quick brown fox jumps over the lazy dog.",
    "She sells sea shells by the sea shore, and the shells she sells are surely sea shells.",
    "Peter Piper picked a peck of pickled peppers.",
    "How much wood would a woodchuck chuck if a woodchuck could chuck wood?",
    "Sing it once more, softly this time, and let the last note ring out.",
    "Check one two, check one two, can everybody hear me at the back?",
    "Whispering winds carry the sound of distant thunder across the valley.",
    "Six slippery snails slid slowly seaward.",
    "Every morning the bakery fills the street with the smell of fresh bread.",
    "Turn it up a little, the vocal needs more air and a touch of grit.",
    "Fuzzy wuzzy was a bear, fuzzy wuzzy had no hair.",
    "Bright lights, big city, and a thousand voices singing along.",
]
VOICES = ["en-us", "en-gb", "en-gb-scotland", "en-us+f3", "en-gb+f2", "en-us+m3",
          "en-gb-x-rp", "en-029+f4"]


def speak(text, voice, speed, pitch):
    """espeak-ng speech resampled to 96 kHz by sox, float64 in -1..1."""
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "s.wav")
        dst = os.path.join(tmp, "d.raw")
        subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch),
                        "-w", src, text], check=True, capture_output=True)
        subprocess.run(["sox", "-D", src, "-r", str(RATE), "-b", "32", "-e", "float",
                        "-t", "raw", dst, "rate", "-v"], check=True, capture_output=True)
        y = np.fromfile(dst, dtype="<f4").astype(np.float64)
    peak = np.max(np.abs(y))
    return y / peak if peak > 0 else y


def speech_bank(rng, sentences):
    clips = []
    for i, text in enumerate(sentences):
        voice = VOICES[(i * 3 + int(rng.integers(0, len(VOICES)))) % len(VOICES)]
        clips.append(speak(text, voice, int(rng.integers(130, 190)), int(rng.integers(25, 75))))
    return clips


def envelope(rng, n):
    attack = max(1, int(rng.uniform(0.0005, 0.05) * RATE))
    release = max(1, int(rng.uniform(0.01, 0.3) * RATE))
    e = np.ones(n)
    a = min(attack, n)
    e[:a] = np.linspace(0.0, 1.0, a)
    r = min(release, n)
    e[n - r:] *= np.linspace(1.0, 0.0, r)
    return e


def shaped_noise(rng, n):
    """White, pink or band-limited noise."""
    x = rng.standard_normal(n)
    kind = rng.integers(0, 3)
    if kind == 0:
        return x
    spectrum = np.fft.rfft(x)
    f = np.fft.rfftfreq(n, 1.0 / RATE)
    f[0] = f[1]
    if kind == 1:
        spectrum /= np.sqrt(f / 1000.0)
    else:
        lo = np.exp(rng.uniform(np.log(100.0), np.log(8000.0)))
        hi = lo * np.exp(rng.uniform(0.5, 2.5))
        spectrum *= ((f > lo) & (f < hi)).astype(np.float64)
    return np.fft.irfft(spectrum, n)


def event(rng, speech):
    """One piece of programme: returns an unscaled float64 signal."""
    kind = int(rng.integers(0, 8))
    if kind <= 1 and speech:
        clip = speech[int(rng.integers(0, len(speech)))]
        n = min(len(clip), int(rng.uniform(0.6, 3.0) * RATE))
        start = int(rng.integers(0, len(clip) - n + 1))
        return clip[start:start + n].copy()
    n = int(rng.uniform(0.3, 2.5) * RATE)
    t = np.arange(n) / RATE
    if kind == 2:  # sines and chords with an envelope
        y = np.zeros(n)
        for _ in range(int(rng.integers(1, 5))):
            f = np.exp(rng.uniform(np.log(30.0), np.log(18000.0)))
            y += rng.uniform(0.3, 1.0) * np.sin(2 * np.pi * f * t + rng.uniform(0, 2 * np.pi))
        return y * envelope(rng, n)
    if kind == 3:  # logarithmic sweep
        f0 = np.exp(rng.uniform(np.log(20.0), np.log(200.0)))
        f1 = np.exp(rng.uniform(np.log(5000.0), np.log(24000.0)))
        if rng.random() < 0.5:
            f0, f1 = f1, f0
        dur = n / RATE
        k = np.log(f1 / f0) / dur
        phase = 2 * np.pi * f0 * (np.exp(k * t) - 1.0) / k
        return np.sin(phase) * envelope(rng, n)
    if kind == 4:  # noise burst
        return shaped_noise(rng, n) * envelope(rng, n)
    if kind == 5:  # plucked harmonic decay
        f0 = np.exp(rng.uniform(np.log(55.0), np.log(1200.0)))
        tau = rng.uniform(0.08, 1.0)
        y = np.zeros(n)
        for h in range(1, int(rng.integers(2, 12))):
            if f0 * h > 40000.0:
                break
            y += np.sin(2 * np.pi * f0 * h * t) / h * np.exp(-t * h ** 0.5 / tau)
        return y
    if kind == 6:  # noise decay (drum-like), with a tonal body
        tau = rng.uniform(0.02, 0.4)
        body = np.sin(2 * np.pi * rng.uniform(60.0, 250.0) * t) * np.exp(-t / (tau * 2))
        return shaped_noise(rng, n) * np.exp(-t / tau) + rng.uniform(0.0, 1.5) * body
    # slow level ramp of a sine or noise across the whole level range
    if rng.random() < 0.6:
        f = np.exp(rng.uniform(np.log(40.0), np.log(12000.0)))
        y = np.sin(2 * np.pi * f * t)
    else:
        y = shaped_noise(rng, n)
        y /= np.max(np.abs(y)) + 1e-12
    db = np.linspace(rng.uniform(-50.0, -30.0), 0.0, n)
    if rng.random() < 0.5:
        db = db[::-1]
    return y * 10.0 ** (db / 20.0)


def programme(rng, seconds, speech, lo_db=-45.0, hi_db=6.0):
    """A track of events at random peak levels, with short gaps and overlaps."""
    total = int(seconds * RATE)
    out = np.zeros(total)
    pos = 0
    while pos < total:
        y = event(rng, speech)
        peak = np.max(np.abs(y))
        if peak > 0:
            y *= 10.0 ** (rng.uniform(lo_db, hi_db) / 20.0) / peak
        n = min(len(y), total - pos)
        out[pos:pos + n] += y[:n]
        if rng.random() < 0.25:
            pos += n // 2  # overlap the next event with this one
        else:
            pos += n + int(rng.uniform(0.0, 0.15) * RATE)
    return out


def make_sets(seed=1234):
    """Training, validation and test material (float64 arrays of tracks)."""
    rng = np.random.default_rng(seed)
    train_speech = speech_bank(rng, SENTENCES[:9])
    held_speech = speech_bank(rng, SENTENCES[9:])
    train = [programme(rng, 6.0, train_speech) for _ in range(28)]
    valid = [programme(rng, 4.0, held_speech) for _ in range(2)]
    test = [programme(rng, 6.0, held_speech) for _ in range(4)]
    return train, valid, test
