"""Sound in the movie's own samples: oscillators, noise, filters, envelopes and a few
instruments, as lists of floats between -1 and 1 at a given rate, and the two ways a
sound is finished for the movie (`one_shot`, `loop`) as 16-bit samples.

Everything is deterministic: noise comes from a generator seeded by the sound's name
(`seeded`), never from the process's own randomness.

A loop must join its end to its start without a seam. Its parts are built over exactly
the loop's length: tones and modulations of a whole number of cycles (`cycles`), noise
filtered as if it repeated (`looped`), and events whose tails run past the end carried
round to the start (`add(..., wrap=True)`).
"""

import base64
import cmath
import math
import random
import struct
import zlib

FULL_SCALE = 32767
NOTE_NAMES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def seeded(name):
    """A noise generator of its own for each name, the same in every build."""
    return random.Random(zlib.crc32(name.encode("utf-8")))


def pitch(note):
    """The hertz of a note written "A4", "C#5" or "Bb3" (A4 is 440 Hz)."""
    semitone = NOTE_NAMES[note[0]]
    rest = note[1:]
    if rest[0] in "#b":
        semitone += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    midi = 12 * (int(rest) + 1) + semitone
    return 440.0 * 2 ** ((midi - 69) / 12)


def samples_of(seconds, rate):
    return max(1, int(round(seconds * rate)))


def cycles(hertz, n, rate):
    """The hertz nearest `hertz` that fits a whole number of cycles (at least one) into
    `n` samples, so that a loop of that length repeats it without a seam."""
    return max(1, round(hertz * n / rate)) * rate / n


def add(into, sound, at=0, gain=1.0, wrap=False):
    """Adds `sound` into `into` from sample `at`; what runs past the end is dropped, or
    with `wrap` carried round to the start (for loops)."""
    n = len(into)
    done = 0
    while done < len(sound) and at < n:
        count = min(len(sound) - done, n - at)
        for i in range(count):
            into[at + i] += gain * sound[done + i]
        done += count
        if not wrap:
            break
        at = (at + count) % n
    return into


def mixed(n, *parts):
    """The sum of (sound, start sample, gain) parts over `n` samples."""
    out = [0.0] * n
    for sound, at, gain in parts:
        add(out, sound, at, gain)
    return out


def times(sound, envelope):
    return [a * b for a, b in zip(sound, envelope)]


# Oscillators.

def partials(n, rate, parts):
    """A sum of sines that each die away: parts are (hertz, amplitude, seconds to fall to
    a third). Each starts at phase 0, so the sum starts at 0; partials above half the
    rate are left out."""
    out = [0.0] * n
    for hertz, amplitude, seconds in parts:
        if hertz >= rate / 2 or amplitude == 0:
            continue
        step = cmath.exp(complex(-1.0 / (seconds * rate), 2 * math.pi * hertz / rate))
        z = complex(amplitude, 0)
        audible = min(n, int(seconds * rate * 10))  # below 1/20000 of its start after that
        for i in range(audible):
            out[i] += z.imag
            z *= step
    return out


def _tone(phases, harmonics, highest, rate):
    """Sum of `harmonics` (amplitudes of the 1st, 2nd, ... harmonic) at the given phases of
    the fundamental, leaving out those that would pass half the rate at `highest` hertz."""
    kept = [(k, a) for k, a in enumerate(harmonics, start=1) if a and k * highest < rate / 2]
    sin = math.sin
    if len(kept) == 1:
        k, a = kept[0]
        return [a * sin(k * phase) for phase in phases]
    return [sum(a * sin(k * phase) for k, a in kept) for phase in phases]


def glide(n, rate, start, end, harmonics=(1.0,)):
    """A tone sliding exponentially from `start` to `end` hertz over `n` samples, starting
    at phase 0."""
    step = (end / start) ** (1.0 / max(1, n - 1))
    turn = 2 * math.pi * start / rate
    phases = [0.0] * n
    phase = 0.0
    for i in range(n):
        phases[i] = phase
        phase += turn
        turn *= step
    return _tone(phases, harmonics, max(start, end), rate)


def hum(n, rate, hertz, harmonics=(1.0,), vibrato=0.0, vibrato_hertz=5.0):
    """A steady tone of whole cycles over `n` samples (a loop's hum), with harmonics and an
    optional vibrato of `vibrato` hertz either way, itself of whole cycles."""
    hertz = cycles(hertz, n, rate)
    wobble = cycles(vibrato_hertz, n, rate)
    turn, swing = 2 * math.pi * hertz / rate, 2 * math.pi * wobble / rate
    # The vibrato's phase offset is periodic, so the phase gains whole turns over the loop.
    phases = [turn * i - vibrato / wobble * math.cos(swing * i) for i in range(n)]
    return _tone(phases, harmonics, hertz + vibrato, rate)


def noise(n, rng):
    return [rng.uniform(-1.0, 1.0) for _ in range(n)]


# Filters. A frequency is a number of hertz, or a pair (start, end) swept exponentially
# over the sound, in steps of BLOCK samples.

BLOCK = 16

def _hertz_at(hertz, n):
    if isinstance(hertz, tuple):
        start, end = hertz
        return lambda i: start * (end / start) ** (i / max(1, n - 1))
    return lambda i: hertz


def lowpass(x, rate, hertz):
    """One pole: a gentle slope of 6 dB an octave."""
    at = _hertz_at(hertz, len(x))
    out = [0.0] * len(x)
    y = 0.0
    for start in range(0, len(x), BLOCK):
        a = 1.0 - math.exp(-2 * math.pi * min(at(start), rate / 2) / rate)
        for i in range(start, min(start + BLOCK, len(x))):
            y += a * (x[i] - y)
            out[i] = y
    return out


def highpass(x, rate, hertz):
    return [a - b for a, b in zip(x, lowpass(x, rate, hertz))]


def _biquad(x, rate, hertz, q, band):
    at = _hertz_at(hertz, len(x))
    out = [0.0] * len(x)
    x1 = x2 = y1 = y2 = 0.0
    for start in range(0, len(x), BLOCK):
        w = 2 * math.pi * min(at(start), 0.45 * rate) / rate
        cw, alpha = math.cos(w), math.sin(w) / (2 * q)
        a0 = 1 + alpha
        if band:
            b0, b1, b2 = alpha / a0, 0.0, -alpha / a0
        else:
            b0, b1, b2 = (1 - cw) / 2 / a0, (1 - cw) / a0, (1 - cw) / 2 / a0
        a1, a2 = -2 * cw / a0, (1 - alpha) / a0
        for i in range(start, min(start + BLOCK, len(x))):
            value = x[i]
            result = b0 * value + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
            x2, x1, y2, y1 = x1, value, y1, result
            out[i] = result
    return out


def bandpass(x, rate, hertz, q=1.0):
    """Two poles about `hertz`, `q` its sharpness; the peak passes at its own level."""
    return _biquad(x, rate, hertz, q, True)


def resonant_lowpass(x, rate, hertz, q=0.707):
    return _biquad(x, rate, hertz, q, False)


def looped(filtered, x, *arguments):
    """`filtered(x, *arguments)` as if `x` repeated for ever: the filter runs over two
    copies and the second is kept, by when what it held from before the start has died
    away. The result repeats exactly as `x` does (constant frequencies only)."""
    return filtered(x + x, *arguments)[len(x):]


# Envelopes.

def decay(n, rate, seconds, attack=0.0):
    """Falls by a third every `seconds`, after a rise of `attack` seconds."""
    rise = samples_of(attack, rate) if attack > 0 else 0
    fall = math.exp(-1.0 / (seconds * rate))
    out, level = [0.0] * n, 1.0
    for i in range(n):
        if i < rise:
            out[i] = math.sin(0.5 * math.pi * i / rise) ** 2
        else:
            out[i] = level
            level *= fall
    return out


def swell(n, peak_at=0.5):
    """Rises smoothly from 0 to 1 at `peak_at` of the length and falls back to 0."""
    top = max(1, int(n * peak_at))
    out = [0.0] * n
    for i in range(n):
        where = i / top if i < top else 1 - (i - top) / max(1, n - 1 - top)
        out[i] = math.sin(0.5 * math.pi * max(0.0, where)) ** 2
    return out


def tremolo(n, rate, hertz, depth, phase=0.0):
    """A level that dips by `depth` at whole cycles of `hertz` over `n` samples."""
    hertz = cycles(hertz, n, rate)
    return [1 - depth * (0.5 - 0.5 * math.cos(2 * math.pi * hertz * i / rate + phase)) for i in range(n)]


def gusts(n, rate, rng, slowest=1.0, count=4):
    """A smooth, irregular level between 0 and 1 made of `count` slow waves of whole
    cycles over `n` samples, so that it repeats with the loop."""
    waves = [(cycles(slowest * (k + 1), n, rate), rng.uniform(0, 2 * math.pi), 1.0 / (k + 1))
             for k in range(count)]
    total = sum(weight for _, _, weight in waves)
    return [0.5 + 0.5 * sum(w * math.sin(2 * math.pi * h * i / rate + p) for h, p, w in waves) / total
            for i in range(n)]


# Instruments: one note each, `seconds` long, starting at 0.

def marimba(hertz, seconds, rate, ring=1.0):
    return partials(samples_of(seconds, rate), rate,
                    [(hertz, 1.0, 0.22 * ring), (3.93 * hertz, 0.3, 0.045 * ring), (9.2 * hertz, 0.08, 0.015)])


def bell(hertz, seconds, rate, ring=1.0):
    return partials(samples_of(seconds, rate), rate,
                    [(hertz, 1.0, 0.6 * ring), (2.0 * hertz, 0.55, 0.4 * ring), (2.76 * hertz, 0.4, 0.28 * ring),
                     (5.4 * hertz, 0.22, 0.13 * ring), (8.93 * hertz, 0.1, 0.07 * ring)])


def pluck(hertz, seconds, rate, ring=1.0):
    return partials(samples_of(seconds, rate), rate,
                    [(hertz, 1.0, 0.35 * ring), (2 * hertz, 0.45, 0.18 * ring), (3 * hertz, 0.2, 0.1 * ring),
                     (4 * hertz, 0.1, 0.06 * ring)])


def voice(hertz, seconds, rate, harmonics=(1.0, 0.18, 0.06), vibrato=0.004, attack=0.015, release=0.06):
    """A held note (a whistle or flute with `harmonics`): a soft attack, a slight fall to
    its held level, a vibrato that sets in after a moment, and a release to 0 at its end."""
    n = samples_of(seconds, rate)
    rise, fall = samples_of(attack, rate), samples_of(release, rate)
    phases, levels = [0.0] * n, [0.0] * n
    phase = 0.0
    for i in range(n):
        t = i / rate
        depth = vibrato * min(1.0, max(0.0, (t - 0.08) / 0.1))
        phases[i] = phase
        phase += 2 * math.pi * hertz * (1 + depth * math.sin(2 * math.pi * 5.5 * t)) / rate
        level = 1.0 if i >= rise else math.sin(0.5 * math.pi * i / rise) ** 2
        level *= 0.8 + 0.2 * math.exp(-t / 0.08)
        if i >= n - fall:
            level *= math.sin(0.5 * math.pi * (n - 1 - i) / fall) ** 2
        levels[i] = level
    return times(_tone(phases, harmonics, hertz * (1 + vibrato), rate), levels)


def horn(hertz, seconds, rate):
    """A bright held note for fanfares: a voice with many harmonics."""
    return voice(hertz, seconds, rate, harmonics=(1.0, 0.5, 0.33, 0.22, 0.14, 0.08), vibrato=0.003,
                 attack=0.02, release=0.08)


def tune(n, rate, notes, instrument, wrap=False):
    """Notes (start seconds, note or hertz, seconds, gain) played by `instrument(hertz,
    seconds, rate)` over `n` samples."""
    out = [0.0] * n
    for start, note, seconds, gain in notes:
        hertz = pitch(note) if isinstance(note, str) else note
        add(out, instrument(hertz, seconds, rate), samples_of(start, rate) if start else 0, gain, wrap)
    return out


# Finishing a sound for the movie.

def _scaled(x, level):
    assert 0 < level < 1, "a sound's peak stays below full scale"
    peak = max(abs(v) for v in x) or 1.0
    return [v * level / peak for v in x]


def _pcm(x):
    return [int(round(v * FULL_SCALE)) for v in x]


def one_shot(x, rate, level, fade_in=0.002, fade_out=0.03):
    """A sound played once: its slow drift taken out, a fade in and a fade out that start
    and end at exactly 0 (no click at either end), and its peak at `level` of full scale.
    Answers 16-bit samples."""
    x = highpass(x, rate, 20.0)
    n = len(x)
    rise = min(n // 4, max(2, samples_of(fade_in, rate)))
    fall = min(n // 2, max(2, samples_of(fade_out, rate)))
    faded = list(x)
    for i in range(rise):
        faded[i] *= math.sin(0.5 * math.pi * i / rise) ** 2
    for i in range(fall):
        faded[n - 1 - i] *= math.sin(0.5 * math.pi * i / fall) ** 2
    return _pcm(_scaled(faded, level))


def loop(x, level):
    """A sound played round and round: its peak at `level` of full scale, started where it
    rises through 0 closest to 0 among the places where it is about as loud as on the
    whole, so that its first start does not click and its seam falls in no lull; turning
    it round keeps the seam where the sound already ran on. Answers 16-bit samples."""
    x = _scaled(x, level)
    n = len(x)
    window = max(1, n // 40)
    energy = [0.0]
    for value in x + x[:window]:
        energy.append(energy[-1] + value * value)
    whole = energy[n] / n

    def typical(i):
        # The level of the windows just before and just after the sample, round the loop.
        before = (energy[i] - energy[i - window]) if i >= window else energy[i] + energy[n] - energy[n - window + i]
        after = energy[i + window] - energy[i]
        return min(before, after) / window >= whole / 4

    rising = [i for i in range(n) if x[i - 1] < 0 <= x[i]]
    start = min([i for i in rising if typical(i)] or rising or [0], key=lambda i: abs(x[i]))
    return _pcm(x[start:] + x[:start])


def encoded(samples):
    """16-bit samples as the scene carries them: base64 of little-endian words."""
    return base64.b64encode(struct.pack("<%dh" % len(samples), *samples)).decode("ascii")
