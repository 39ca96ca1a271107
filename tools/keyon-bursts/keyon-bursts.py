#!/usr/bin/env python3
"""Clicks at FM key-ons: the share of key-on frames whose sound carries a 4-10 kHz burst.

usage: keyon-bursts.py KEYONS OURS.wav [REFERENCE.wav] [--fps 60]

KEYONS lists the frames (from 1) at which a channel was keyed on while its last note still
sounded, one "FRAME [CHANNEL]" a line (# comments); several channels keyed in one frame count
once. OURS is a recording of ROVA (its frame N starts at (N - 1) / fps s); REFERENCE, if given,
a recording of the same cartridge and pad script by another emulator, which is aligned to ours
first (loudness envelopes cross-correlated over lags of +-0.5 s and tempo factors of +-0.5 %).

Both are mixed to mono and brought to 24000 Hz. The 4-10 kHz band level is taken in windows of
64 samples (2.7 ms) every 16. For each key-on frame the loudest such window within the frame's
start +-1.5 frames is found (ROVA sounds a frame's writes from its start, the other emulator
from their moment in the frame); it is a burst when it stands 10 dB or more over the band's
median level both in the 50 ms before it (up to 5 ms before) and in the 50 ms after it (from
10 ms after), so that a note that is simply brighter than the last does not count, and when
its whole-band level lies within 50 dB of the recording's loud level. Printed for each
recording: the key-on frames, those with a burst, their share and the bursts' median excess.
"""
import os, sys, wave

try:
    import numpy as np
except ImportError:
    if os.path.exists('/usr/bin/python3') and os.path.realpath(sys.executable) != os.path.realpath('/usr/bin/python3') \
            and not os.environ.get('KEYON_BURSTS_REEXEC'):
        os.environ['KEYON_BURSTS_REEXEC'] = '1'
        os.execv('/usr/bin/python3', ['/usr/bin/python3'] + sys.argv)
    sys.stderr.write('keyon-bursts.py needs numpy (apt-get install python3-numpy)\n')
    sys.exit(2)

FS = 24000
WIN, HOP = 64, 16
BAND = (4000.0, 10000.0)
BURST_DB = 10.0
LOCAL_S = 0.100
SEARCH_FRAMES = 1.5


def load(path):
    w = wave.open(path)
    ch, rate, n, width = w.getnchannels(), w.getframerate(), w.getnframes(), w.getsampwidth()
    if width != 2:
        raise SystemExit('%s: only 16-bit PCM is read' % path)
    a = np.frombuffer(w.readframes(n), dtype='<i2').astype(np.float64).reshape(-1, ch).mean(axis=1)
    if rate != FS:
        m = int(round(len(a) * FS / rate))
        spec = np.fft.rfft(a)
        out = np.zeros(m // 2 + 1, complex)
        k = min(len(spec), len(out))
        out[:k] = spec[:k]
        a = np.fft.irfft(out, m) * (m / len(a))
    return a


def band_levels(a):
    n = (len(a) - WIN) // HOP
    idx = np.arange(WIN)[None, :] + HOP * np.arange(n)[:, None]
    spec = np.abs(np.fft.rfft(a[idx] * np.hanning(WIN), axis=1)) ** 2
    f = np.fft.rfftfreq(WIN, 1.0 / FS)
    band = spec[:, (f >= BAND[0]) & (f < BAND[1])].sum(axis=1)
    return 10 * np.log10(band + 1e-3), 10 * np.log10(spec.sum(axis=1) + 1e-3)


def envelope(a, win=0.02, hop=0.005):
    W, H = int(win * FS), int(hop * FS)
    n = (len(a) - W) // H
    idx = np.arange(W)[None, :] + H * np.arange(n)[:, None]
    return np.maximum(10 * np.log10(np.mean(a[idx] ** 2, axis=1) + 1e-9) - 90.3, -70.0)


def align(ours, ref):
    """(tempo, lag): reference time = tempo * ours time + lag."""
    eo, er = envelope(ours), envelope(ref)
    best = (-2.0, 1.0, 0.0)
    for tempo in np.arange(0.995, 1.005 + 1e-9, 0.00025):
        pos = np.arange(len(er)) / tempo
        ok = pos < len(eo) - 1
        s = np.interp(pos[ok], np.arange(len(eo)), eo)
        r = er[ok]
        for lag in range(-100, 101):
            a, b = (s[lag:], r[:len(r) - lag]) if lag >= 0 else (s[:lag], r[-lag:])
            if len(a) < 100:
                continue
            c = np.corrcoef(a, b)[0, 1]
            if c > best[0]:
                best = (c, tempo, -lag * 0.005)
    return best[1], best[2]


def bursts(a, starts, frame_s):
    band, whole = band_levels(a)
    loud = np.percentile(whole, 95)
    w = lambda s: int(round(s * FS / HOP))
    reach = w(SEARCH_FRAMES * frame_s)
    hits, excess = 0, []
    for t in starts:
        c = w(t)
        lo, hi = max(0, c - reach), min(len(band), c + reach + 1)
        if hi <= lo:
            continue
        k = lo + int(np.argmax(band[lo:hi]))
        if whole[k] < loud - 50:
            continue
        before = band[max(0, k - w(LOCAL_S / 2)):max(1, k - w(0.005))]
        after = band[min(len(band) - 1, k + w(0.010)):k + w(LOCAL_S / 2)]
        if len(before) == 0 or len(after) == 0:
            continue
        local = max(np.median(before), np.median(after))
        if band[k] - local >= BURST_DB:
            hits += 1
            excess.append(band[k] - local)
    return hits, excess


def main():
    args = [a for a in sys.argv[1:]]
    fps = 60.0
    if '--fps' in args:
        i = args.index('--fps')
        fps = float(args[i + 1])
        del args[i:i + 2]
    if len(args) not in (2, 3):
        print(__doc__)
        return 2
    frames = set()
    for line in open(args[0]):
        line = line.split('#')[0].split()
        if line:
            frames.add(int(line[0]))
    frames = sorted(frames)
    ours = load(args[1])
    starts = [(f - 1) / fps for f in frames]
    rows = [('ours', ours, starts)]
    if len(args) == 3:
        ref = load(args[2])
        tempo, lag = align(ours, ref)
        print('reference time = %.5f x ours %+.3f s' % (tempo, lag))
        rows.append(('reference', ref, [tempo * t + lag for t in starts]))
    for name, a, st in rows:
        hits, excess = bursts(a, st, 1.0 / fps)
        print('%-10s key-on frames %d, with a burst %d (%.1f%%), median excess %.1f dB' % (
            name, len(st), hits, 100.0 * hits / max(1, len(st)), float(np.median(excess)) if excess else 0.0))
    return 0


if __name__ == '__main__':
    sys.exit(main())
