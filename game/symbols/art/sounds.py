"""The movie's sounds, each synthesized at the length the manifest gives it (synth.py has
the oscillators, filters and instruments).

Every sound has a rate, a peak level and a recipe. The level is set against the volume
the game plays the sound at (a trophy at twice full volume, the music at 0.8, a score
tick at 0.3, ...), so that what plays at once adds up with room to spare below full
scale. A one-shot fades in and out and starts and ends at exactly 0; a loop (the rolling
and ambience loops and the music, which the game repeats without end) fits a whole
number of its cycles into its length and joins its end to its start.

Everything musical is in C major, the music's key: the flourishes, the scores' jingles,
the stones' and gems' steps.
"""

import math
import re

from .synth import (add, bandpass, bell, decay, encoded, glide, gusts, highpass, horn, hum, loop,
                    looped, lowpass, marimba, mixed, noise, one_shot, partials, pitch, pluck, resonant_lowpass,
                    samples_of, seeded, swell, times, tremolo, tune, voice)

RUMBLE = 5512  # thuds, grinding and rumbles, all below 2 kHz
LOW = 11025    # knocks, splashes, whooshes and tones with little above 5 kHz
HIGH = 22050   # bells, glassy and metallic ticks, the music


def _at(seconds, rate):
    return samples_of(seconds, rate) if seconds > 0 else 0


def _burst(n, rate, rng, hertz, q, seconds, attack=0.001):
    """A burst of noise about `hertz` dying away in `seconds`."""
    return times(bandpass(noise(n, rng), rate, hertz, q), decay(n, rate, seconds, attack))


def _padded(sound, n):
    return (sound + [0.0] * n)[:n]


# Ball on the surfaces, water and the ball's own sounds.

def soft_hit(variant):
    """A dull thud: a low tone falling in pitch over a puff of muffled noise."""
    def made(n, rate, rng):
        top = 150 - 25 * variant
        body = times(glide(n, rate, top, top * 0.45), decay(n, rate, 0.045))
        puff = times(lowpass(noise(n, rng), rate, 500), decay(n, rate, 0.012))
        return mixed(n, (body, 0, 1.0), (puff, 0, 0.6))
    return made


def ice_hit(variant):
    """A glassy tick: high partials out of tune with each other that ring briefly."""
    def made(n, rate, rng):
        base = 2900 * (1 + 0.07 * variant)
        ring = partials(n, rate, [(base, 1.0, 0.05), (base * 1.49, 0.6, 0.035), (base * 2.11, 0.4, 0.024),
                                  (base * 2.72, 0.25, 0.015)])
        tick = times(highpass(noise(n, rng), rate, 4000), decay(n, rate, 0.002))
        return mixed(n, (ring, 0, 1.0), (tick, 0, 0.5))
    return made


def hard_hit(variant):
    """A sharp knock: two short wooden resonances and a click."""
    def made(n, rate, rng):
        base = 700 * (1 + 0.1 * variant)
        body = partials(n, rate, [(base, 1.0, 0.028), (base * 2.5, 0.5, 0.013), (base * 4.4, 0.25, 0.007)])
        click = _burst(n, rate, rng, 3200, 0.8, 0.003)
        return mixed(n, (body, 0, 1.0), (click, 0, 0.7))
    return made


def _bubble(rate, rng, low=450, high=1100, seconds=0.03):
    n = samples_of(seconds, rate)
    start = rng.uniform(low, high)
    return times(glide(n, rate, start, start * rng.uniform(1.6, 2.2)), decay(n, rate, seconds / 3, 0.002))


def splash(variant):
    """A splash: noise whose band falls from a hiss to a slosh, and a few bubbles."""
    def made(n, rate, rng):
        wash = times(bandpass(noise(n, rng), rate, (2600 - 300 * variant, 650), 1.1),
                     decay(n, rate, 0.09, attack=0.004))
        out = mixed(n, (wash, 0, 1.0))
        for _ in range(4):
            add(out, _bubble(rate, rng), _at(rng.uniform(0.04, 0.22), rate), 0.35)
        return out
    return made


def drip(n, rate, rng):
    """A drop into water: a tone that leaps upward as it dies."""
    return times(glide(n, rate, 650, 1900), decay(n, rate, 0.03, attack=0.002))


def putt(n, rate, rng):
    """The putter meeting the ball: a bright metallic tick over a short knock."""
    ping = partials(n, rate, [(2250, 0.6, 0.02), (3900, 0.3, 0.012)])
    knock = partials(n, rate, [(900, 1.0, 0.02), (1900, 0.4, 0.01)])
    click = _burst(n, rate, rng, 5000, 0.7, 0.0015)
    return mixed(n, (ping, 0, 1.0), (knock, 0, 1.0), (click, 0, 0.6))


def biff(n, rate, rng):
    """The ball bumping: a short soft knock. The game plays it twice a frame, thirty times
    a second, while the ball rattles in the cup, so it is over within a frame and soft:
    the plays of several frames may start together in one pass of the mixer."""
    return mixed(n, (partials(n, rate, [(520, 1.0, 0.006), (1270, 0.5, 0.003)]), 0, 1.0),
                 (_burst(n, rate, rng, 1800, 1.0, 0.002), 0, 0.3))


def pop(variant):
    """A pop: a tone that drops fast, like a bubble bursting."""
    def made(n, rate, rng):
        top = 950 + 180 * variant
        return mixed(n, (times(glide(n, rate, top, top / 3), decay(n, rate, 0.02, attack=0.001)), 0, 1.0),
                     (_burst(n, rate, rng, 2500, 1.0, 0.004), 0, 0.3))
    return made


def hole(n, rate, rng):
    """The ball rattling into the cup: three clacks, each softer, then a hollow knock."""
    out = [0.0] * n
    for at, hertz, gain in ((0.0, 1250, 1.0), (0.085, 1420, 0.7), (0.15, 1330, 0.5), (0.2, 1480, 0.3)):
        clack = partials(n, rate, [(hertz, 1.0, 0.018), (hertz * 2.3, 0.4, 0.009)])
        add(out, clack, _at(at, rate), gain)
    hollow = partials(n, rate, [(210, 1.0, 0.09), (430, 0.5, 0.05), (650, 0.25, 0.03)])
    add(out, hollow, _at(0.26, rate), 0.9)
    return out


# Loops: the ball rolling, water, and the course's ambience.

def rolling(n, rate, rng, band, q, rumble, flutter):
    """A ball rolling: noise in one band over a low rumble, its level fluttering with
    the ball's turns."""
    hiss = looped(bandpass, noise(n, rng), rate, band, q)
    low = looped(lowpass, noise(n, rng), rate, rumble)
    low_peak = max(abs(v) for v in low) or 1.0
    hiss_peak = max(abs(v) for v in hiss) or 1.0
    sound = [a / hiss_peak + 0.8 * b / low_peak for a, b in zip(hiss, low)]
    return times(sound, tremolo(n, rate, flutter, 0.35))


def soft_loop(n, rate, rng):
    return rolling(n, rate, rng, 260, 0.7, 120, 7)


def ice_loop(n, rate, rng):
    return times(looped(highpass, looped(lowpass, noise(n, rng), rate, 4500), rate, 2000),
                 tremolo(n, rate, 3, 0.2))


def hard_loop(n, rate, rng):
    return rolling(n, rate, rng, 900, 1.2, 200, 11)


def water_loop(n, rate, rng):
    """Water running: a slosh of low noise rising and falling, with bubbles."""
    slosh = times(looped(bandpass, noise(n, rng), rate, 420, 0.8), gusts(n, rate, rng, slowest=1.0))
    out = list(slosh)
    loudest = max(abs(v) for v in slosh)
    for _ in range(int(14 * n / rate)):
        add(out, _bubble(rate, rng, 300, 800, 0.04), rng.randrange(n), 0.45 * loudest, wrap=True)
    return out


def forcefield(n, rate, rng):
    """An electric hum with a shimmer that throbs."""
    buzz = hum(n, rate, 100, harmonics=(1.0, 0.5, 0.33, 0.25, 0.2, 0.16, 0.12, 0.1))
    shimmer = times(hum(n, rate, 1200, vibrato=15, vibrato_hertz=6), tremolo(n, rate, 7, 0.8))
    return times([a + 0.25 * b for a, b in zip(buzz, shimmer)], tremolo(n, rate, 2, 0.3))


def path_loop(n, rate, rng):
    """A moving path: a motor's hum and the regular clatter of its plates."""
    motor = hum(n, rate, 60, harmonics=(1.0, 0.6, 0.3, 0.2))
    out = [0.3 * v for v in motor]
    beats = max(1, round(6 * n / rate))
    for k in range(beats):
        clatter = partials(samples_of(0.05, rate), rate, [(520 + 40 * (k % 2), 1.0, 0.012), (1340, 0.4, 0.006)])
        add(out, clatter, k * n // beats, 0.7, wrap=True)
    return out


def duct_loop(n, rate, rng):
    """Air blowing through a duct: low wind and a fan's blade hum."""
    wind = looped(lowpass, looped(lowpass, noise(n, rng), rate, 900), rate, 900)
    peak = max(abs(v) for v in wind) or 1.0
    fan = hum(n, rate, 90, harmonics=(1.0, 0.3, 0.4))
    return [w / peak + 0.25 * f for w, f in zip(wind, fan)]


def buffet_loop(n, rate, rng):
    """Wind buffeting the ball: gusts of band noise."""
    wind = looped(bandpass, noise(n, rng), rate, 380, 0.6)
    return times(wind, [0.2 + 0.8 * g for g in gusts(n, rate, rng, slowest=1.0, count=5)])


def fountain(n, rate, rng):
    """A fountain: bright splashing noise with a patter of drops."""
    spray = looped(highpass, noise(n, rng), rate, 1200)
    out = times(spray, [0.5 + 0.5 * g for g in gusts(n, rate, rng, slowest=2.0)])
    for _ in range(int(30 * n / rate)):
        add(out, _bubble(rate, rng, 700, 1600, 0.025), rng.randrange(n), 0.5, wrap=True)
    return out


def ufo_loop(n, rate, rng):
    """A flying saucer: two tones warbling against each other."""
    first = hum(n, rate, 440, harmonics=(1.0, 0.3), vibrato=30, vibrato_hertz=6)
    second = hum(n, rate, 663, vibrato=20, vibrato_hertz=4)
    return [a + 0.5 * b for a, b in zip(first, second)]


# The music: four bars in C major, C, A minor, F and G, one chord a bar, four beats to
# a bar across the loop's whole length. A tune over a plucked bass, soft chords off the
# beat and a light tick on every half beat; notes that ring past the end are carried
# round to the start, so the loop repeats without a seam. The loop stays shorter than
# 5038.75 ms, the first point of the music at which the game may sound a flourish over
# it: a flourish draws on the game's random numbers and writes a trace line, so a longer
# loop would change how the rest of a game plays.

MELODY = [  # (beat, note, beats)
    (0, "G4", 1), (1, "C5", 1), (2, "E5", 1), (3, "G5", 1),
    (4, "A5", 1.5), (5.5, "G5", 0.5), (6, "E5", 1), (7, "C5", 1),
    (8, "F5", 1), (9, "A5", 1), (10, "C6", 1), (11, "A5", 0.5), (11.5, "F5", 0.5),
    (12, "G5", 1.5), (13.5, "F5", 0.5), (14, "D5", 1), (15, "B4", 1)]
BASS = [(0, "C3"), (2, "G2"), (4, "A2"), (6, "E2"), (8, "F2"), (10, "C3"), (12, "G2"), (14, "D3")]
CHORDS = [("C4", "E4", "G4"), ("C4", "E4", "A4"), ("C4", "F4", "A4"), ("B3", "D4", "G4")]


def music(n, rate, rng):
    beat = n / 16 / rate
    lead = tune(n, rate, [(b * beat, note, length * beat, 0.55) for b, note, length in MELODY],
                lambda hertz, seconds, r: voice(hertz, seconds * 0.95, r), wrap=True)
    bass = tune(n, rate, [(b * beat, note, 2 * beat, 0.6) for b, note in BASS], pluck, wrap=True)
    stabs = [(bar * 4 * beat + off * beat, note, beat, 0.16) for bar, chord in enumerate(CHORDS)
             for off in (1, 3) for note in chord]
    chords = tune(n, rate, stabs, lambda hertz, seconds, r: marimba(hertz, seconds, r, ring=0.6), wrap=True)
    out = [a + b + c for a, b, c in zip(lead, bass, chords)]
    ticks = looped(highpass, noise(n, rng), rate, 6000)
    for k in range(32):
        tick = times(ticks[:samples_of(0.03, rate)], decay(samples_of(0.03, rate), rate, 0.006, attack=0.002))
        add(out, tick, int(k * n / 32), 0.1 if k % 2 else 0.16, wrap=True)
    return out


# Pitched steps: stones, gems, glimmers, the score tally and the flourishes.

SCALE = ["C5", "D5", "E5", "G5", "A5", "C6", "D6", "E6", "G6", "A6", "C7"]  # C major pentatonic


def stone(step):
    """A stone of the puzzle set: a marimba note a step higher for each stone, over a
    soft knock of stone."""
    def made(n, rate, rng):
        note = marimba(pitch(SCALE[step - 1]), n / rate, rate, ring=1.4)
        knock = _burst(n, rate, rng, 900, 1.5, 0.01)
        return mixed(n, (note, 0, 1.0), (knock, 0, 0.3))
    return made


def gem(level):
    """A gem picked up: a crystal bell and its fifth, higher for each level of power."""
    def made(n, rate, rng):
        root = pitch(SCALE[2 + level])
        return tune(n, rate, [(0, root, n / rate, 1.0), (0.06, root * 1.5, n / rate, 0.6)],
                    lambda hertz, seconds, r: bell(hertz, seconds, r, ring=0.5))
    return made


def glimmer(level):
    """A glimmer of power: a quick sparkle of three bell notes rising, from a higher note
    for each level."""
    def made(n, rate, rng):
        notes = [(k * 0.055, SCALE[level + 2 * k], n / rate, 1.0 - 0.15 * k) for k in range(3)]
        sparkle = tune(n, rate, notes, lambda hertz, seconds, r: bell(hertz, seconds, r, ring=0.35))
        glitter = times(highpass(noise(n, rng), rate, 6000), decay(n, rate, 0.08, attack=0.01))
        return mixed(n, (sparkle, 0, 1.0), (glitter, 0, 0.15))
    return made


def tally(note):
    """A score tick: one short marimba note."""
    def made(n, rate, rng):
        return marimba(pitch(note), n / rate, rate, ring=0.4)
    return made


def chime(*notes):
    """Two or three notes struck one after another and left to ring."""
    def made(n, rate, rng):
        gap = min(0.12, n / rate / (len(notes) + 1))
        return tune(n, rate, [(k * gap, note, n / rate, 1.0) for k, note in enumerate(notes)],
                    lambda hertz, seconds, r: bell(hertz, seconds, r, ring=0.6))
    return made


# Each flourish a harp run of four notes up the scale from a step of its own; the
# second, the opening's, sweeps a whole octave and more.
FLOURISH_START = {1: 0, 2: 0, 3: 1, 4: 2, 5: 3, 6: 4, 7: 0, 8: 1, 9: 2, 10: 3, 11: 4, 12: 5}


def flourish(number):
    def made(n, rate, rng):
        count = 7 if number == 2 else 4
        gap = 0.07 if number == 2 else 0.06
        start = FLOURISH_START[number]
        downward = number > 6 and number != 2
        steps = list(range(start, start + count))
        if downward:
            steps.reverse()
        notes = [(k * gap, SCALE[s], n / rate, 0.9 if k < count - 1 else 1.0) for k, s in enumerate(steps)]
        return tune(n, rate, notes, lambda hertz, seconds, r: pluck(hertz, seconds, r, ring=1.2))
    return made


# Jingles: the hole's result and the medals.

def jingle(notes, chord=None, instrument=horn):
    """A short tune of (beat, note, beats) at 0.11 seconds a beat, ending on a struck
    chord when one is given."""
    def made(n, rate, rng):
        beat = 0.11
        played = [(b * beat, note, length * beat, 0.8) for b, note, length in notes]
        out = tune(n, rate, played, instrument)
        if chord:
            at = chord[0] * beat
            ring = tune(n, rate, [(at, note, n / rate - at, 0.5) for note in chord[1:]],
                        lambda hertz, seconds, r: bell(hertz, seconds, r, ring=0.8))
            out = [a + b for a, b in zip(out, ring)]
        return out
    return made


def bogey(n, rate, rng):
    """Two notes sagging downward, the second bending flat: a small letdown."""
    first = voice(pitch("E4"), 0.25, rate, harmonics=(1.0, 0.5, 0.3, 0.15))
    second = times(glide(samples_of(0.45, rate), rate, pitch("C4"), pitch("C4") * 0.94, (1.0, 0.5, 0.3, 0.15)),
                   swell(samples_of(0.45, rate), 0.1))
    return mixed(n, (first, 0, 1.0), (second, _at(0.24, rate), 1.0))


# Course pieces and the effects of the frame loop.

def grind(n, rate, rng, hertz=250, roughness=9):
    """Stone grinding on stone: low noise that rasps."""
    rasp = times(lowpass(lowpass(noise(n, rng), rate, hertz), rate, hertz),
                 [0.5 + 0.5 * v for v in tremolo(n, rate, roughness, 1.0)])
    return times(rasp, swell(n, 0.2))


def lift(n, rate, rng):
    """A stone lift: grinding as it rises, a thud as it stops."""
    thud = times(glide(n, rate, 110, 55), decay(n, rate, 0.06, 0.003))
    return mixed(n, (grind(n, rate, rng), 0, 1.0), (thud, int(n * 0.8), 0.8))


def motor(n, rate, rng):
    """An electric motor: a buzzing whine that rises and settles."""
    whine = glide(n, rate, 180, 360, harmonics=(1.0, 0.5, 0.33, 0.25, 0.2))
    return times(whine, swell(n, 0.3))


def whale(n, rate, rng):
    """A whale's song: a low call rising and falling, with a slow vibrato."""
    rise = samples_of(n / rate * 0.45, rate)
    first = glide(rise, rate, 260, 420, (1.0, 0.3))
    second = glide(n - rise, rate, 420, 220, (1.0, 0.3))
    return times(first + second, times(swell(n, 0.4), tremolo(n, rate, 5, 0.3)))


def bridge(n, rate, rng):
    """A wooden bridge swinging down: a creak, then a clunk."""
    creak = times(bandpass(glide(n, rate, 140, 110, tuple(1.0 / k for k in range(1, 12))), rate, 900, 2.0),
                  times(swell(n, 0.3), [0.6 + 0.4 * rng.random() for _ in range(n)]))
    clunk = partials(n, rate, [(180, 1.0, 0.06), (420, 0.6, 0.03), (950, 0.3, 0.015)])
    return mixed(n, (creak, 0, 0.7), (clunk, int(n * 0.7), 1.0))


def whoosh(n, rate, rng, start, end, q=1.5, peak_at=0.5):
    """Air rushing past: noise in a band that sweeps from `start` to `end` hertz."""
    return times(bandpass(noise(n, rng), rate, (start, end), q), swell(n, peak_at))


def tube(n, rate, rng):
    return whoosh(n, rate, rng, 350, 2600, 2.0, 0.6)


def vanish(n, rate, rng):
    """The ball vanishing: a shimmering sweep downward that thins away."""
    sweep = glide(n, rate, 2400, 500, (1.0, 0.3))
    return times(sweep, times(tremolo(n, rate, 18, 0.8), decay(n, rate, 0.18, 0.01)))


def deactivate(n, rate, rng):
    """A piece switching off: a buzzing tone dropping away."""
    return times(glide(n, rate, 700, 90, (1.0, 0.5, 0.33, 0.25)), decay(n, rate, 0.2, 0.005))


def portal(n, rate, rng):
    """A portal: a warbling tone rising through a rush of air."""
    rise = glide(n, rate, 300, 1500, (1.0, 0.4))
    wobble = tremolo(n, rate, 14, 0.7)
    return mixed(n, (times(rise, times(wobble, swell(n, 0.6))), 0, 1.0),
                 (whoosh(n, rate, rng, 500, 3000, 1.2, 0.6), 0, 0.5))


def bang(variant):
    """A bang: a crack and a boom that rolls away."""
    def made(n, rate, rng):
        boom = times(lowpass(lowpass(noise(n, rng), rate, 300 + 80 * variant), rate, 400),
                     decay(n, rate, 0.09 + 0.02 * variant, 0.002))
        crack = times(highpass(noise(n, rng), rate, 1500), decay(n, rate, 0.012))
        thump = times(glide(n, rate, 90, 45), decay(n, rate, 0.08))
        return mixed(n, (boom, 0, 1.0), (crack, 0, 0.4), (thump, 0, 0.5))
    return made


def launch(variant):
    """A launch: a whistle rising over a hiss."""
    def made(n, rate, rng):
        top = 1800 + 200 * variant
        whistle = times(glide(n, rate, top / 3, top), swell(n, 0.7))
        hiss = times(highpass(noise(n, rng), rate, 2500), decay(n, rate, 0.15, 0.01))
        return mixed(n, (whistle, 0, 1.0), (hiss, 0, 0.3))
    return made


def dart(n, rate, rng):
    """A dart: a quick swish and a thunk as it sticks."""
    swish = whoosh(samples_of(0.16, rate), rate, rng, 900, 3500, 1.5, 0.7)
    thunk = partials(n, rate, [(420, 1.0, 0.025), (1100, 0.5, 0.012)])
    return mixed(n, (swish, 0, 0.8), (thunk, _at(0.15, rate), 1.0))


def click(hertz, seconds=0.01):
    """A small hard click of metal or wood."""
    def made(n, rate, rng):
        return mixed(n, (partials(n, rate, [(hertz, 1.0, seconds), (hertz * 2.7, 0.5, seconds / 2)]), 0, 1.0),
                     (_burst(n, rate, rng, 4000, 1.0, 0.002), 0, 0.4))
    return made


def clank(hertz, hiss=0.0):
    """Metal striking metal: inharmonic partials ringing, and a hiss of air after it."""
    def made(n, rate, rng):
        ring = partials(n, rate, [(hertz, 1.0, 0.09), (hertz * 2.41, 0.6, 0.06), (hertz * 3.89, 0.4, 0.04),
                                  (hertz * 5.7, 0.2, 0.02)])
        air = times(highpass(noise(n, rng), rate, 3000), swell(n, 0.35))
        return mixed(n, (ring, 0, 1.0), (air, 0, hiss))
    return made


def fire(n, rate, rng):
    """A fire: a low roar and crackles."""
    roar = times(lowpass(noise(n, rng), rate, 400), swell(n, 0.3))
    out = list(roar)
    for _ in range(int(25 * n / rate)):
        add(out, _burst(samples_of(0.01, rate), rate, rng, rng.uniform(1500, 4000), 1.5, 0.002),
            rng.randrange(n), rng.uniform(0.4, 1.0))
    return out


def sonar(n, rate, rng):
    """A sonar ping and its fainter echo."""
    ping = partials(n, rate, [(1400, 1.0, 0.25), (2800, 0.1, 0.1)])
    return mixed(n, (ping, 0, 1.0), (ping, _at(0.35, rate), 0.35))


def balloon(n, rate, rng):
    """A balloon rising: a breathy whistle gliding up."""
    tone = times(glide(n, rate, 280, 900, (1.0, 0.2)), swell(n, 0.6))
    breath = whoosh(n, rate, rng, 400, 1400, 2.0, 0.6)
    return mixed(n, (tone, 0, 0.7), (breath, 0, 0.6))


def block(rising):
    """A stone block moving: grinding, and a thud where it stops (a lighter one going up)."""
    def made(n, rate, rng):
        top = 130 if rising else 90
        thud = times(glide(n, rate, top, top / 2), decay(n, rate, 0.05, 0.002))
        return mixed(n, (grind(n, rate, rng, 300 if rising else 220), 0, 0.7),
                     (thud, int(n * (0.55 if rising else 0.45)), 0.8 if rising else 1.0))
    return made


def city_shift(n, rate, rng):
    """Buildings shifting: a rumble and two heavy clanks."""
    rumble = times(lowpass(lowpass(noise(n, rng), rate, 120), rate, 160), swell(n, 0.4))
    out = [2.5 * v for v in rumble]
    for at, hertz in ((0.15, 160), (0.55, 120)):
        add(out, clank(hertz)(samples_of(0.3, rate), rate, rng), _at(at, rate), 0.6)
    return out


def cow(n, rate, rng):
    """A cow's moo: a low buzzing voice that opens and closes."""
    moo = glide(n, rate, 118, 104, tuple(1.0 / k for k in range(1, 20)))
    shaped = resonant_lowpass(moo, rate, (300, 700), 2.0)
    return times(shaped, times(swell(n, 0.35), tremolo(n, rate, 5, 0.15)))


def frog_land(n, rate, rng):
    """A frog landing: a soft wet plop."""
    plop = times(glide(n, rate, 260, 110), decay(n, rate, 0.04, 0.002))
    squish = times(lowpass(noise(n, rng), rate, 900), decay(n, rate, 0.03))
    return mixed(n, (plop, 0, 1.0), (squish, 0, 0.5))


def croak(n, rate, rng):
    """A frog's croak: two rasping pulses of a low throat sound."""
    out = [0.0] * n
    length = n // 2 - 1
    for k in range(2):
        buzz = glide(length, rate, 95, 80, tuple(1.0 / k for k in range(1, 16)))
        pulses = [0.5 + 0.5 * math.cos(2 * math.pi * 28 * i / rate) for i in range(length)]
        voiced = bandpass(times(buzz, pulses), rate, 550, 2.0)
        add(out, times(voiced, swell(length, 0.3)), k * (n // 2), 1.0 - 0.2 * k)
    return out


def zap(n, rate, rng):
    """A laser: a bright tone that plunges."""
    return times(glide(n, rate, 2400, 180, (1.0, 0.3, 0.2)), decay(n, rate, 0.12, 0.002))


def meteors(n, rate, rng):
    """Meteors: rushes of air falling past and a boom at the end."""
    rush = whoosh(n, rate, rng, 3000, 300, 1.2, 0.55)
    boom = times(lowpass(lowpass(noise(n, rng), rate, 200), rate, 250), decay(n, rate, 0.15, 0.01))
    return mixed(n, (rush, 0, 1.0), (boom, int(n * 0.7), 2.5))


def skull_lift(n, rate, rng):
    """A skull rising on a lift: grinding under a rattle of bones."""
    out = grind(n, rate, rng, 280, 7)
    for k in range(9):
        bone = partials(samples_of(0.04, rate), rate, [(rng.uniform(900, 1500), 1.0, 0.008)])
        add(out, bone, int(n * (0.05 + 0.09 * k)), rng.uniform(0.3, 0.6))
    return out


def snow(n, rate, rng):
    """Snow: a soft high swish."""
    return times(bandpass(noise(n, rng), rate, 3500, 0.8), swell(n, 0.5))


def sub_shoot(n, rate, rng):
    """A torpedo leaving its tube: a thump and a bubbling rush."""
    thump = times(glide(n, rate, 120, 50), decay(n, rate, 0.07, 0.002))
    out = mixed(n, (thump, 0, 1.0), (whoosh(n, rate, rng, 1200, 400, 1.0, 0.25), 0, 0.6))
    for _ in range(10):
        add(out, _bubble(rate, rng, 300, 700, 0.04), rng.randrange(n // 2), 0.3)
    return out


def thunder(n, rate, rng):
    """Thunder: a crack and a long rolling rumble."""
    rumble = times(lowpass(lowpass(noise(n, rng), rate, 150), rate, 200),
                   times(decay(n, rate, 0.6, 0.05), [0.3 + 0.7 * g for g in gusts(n, rate, rng, 2.0, 5)]))
    crack = times(highpass(noise(n, rng), rate, 800), decay(n, rate, 0.05, 0.002))
    return mixed(n, (rumble, 0, 3.0), (crack, 0, 0.5))


def torpedo_sweep(n, rate, rng):
    """A torpedo sweeping through water: a rush that rises and falls."""
    up = samples_of(n / rate / 2, rate)
    return whoosh(up, rate, rng, 300, 1600, 2.0, 0.9) + whoosh(n - up, rate, rng, 1600, 400, 2.0, 0.1)


def ufo_glide(start, end):
    """A saucer flying: a warble gliding from `start` to `end` hertz."""
    def made(n, rate, rng):
        tone = glide(n, rate, start, end, (1.0, 0.3))
        return times(tone, times(tremolo(n, rate, 9, 0.6), swell(n, 0.5)))
    return made


def ufo_pickup(n, rate, rng):
    """A tractor beam: a shimmering rising chord."""
    notes = [glide(n, rate, f, f * 2, (1.0,)) for f in (330, 415, 495)]
    beam = [sum(values) for values in zip(*notes)]
    return times(beam, times(tremolo(n, rate, 16, 0.7), swell(n, 0.7)))


def ufo_takeoff(n, rate, rng):
    return mixed(n, (ufo_glide(200, 1400)(n, rate, rng), 0, 1.0),
                 (whoosh(n, rate, rng, 400, 3000, 1.2, 0.7), 0, 0.6))


def ufo_tent(n, rate, rng):
    """A saucer's tent opening: a bloop up and back down."""
    half = n // 2
    return times(glide(half, rate, 300, 900) + glide(n - half, rate, 900, 450), swell(n, 0.5))


def volcano(n, rate, rng):
    """A volcano: a deep rumble building to bursts."""
    rumble = times(lowpass(lowpass(noise(n, rng), rate, 120), rate, 150), swell(n, 0.6))
    out = [3.0 * v for v in rumble]
    for at in (0.35, 0.6, 0.8):
        add(out, bang(1)(samples_of(0.4, rate), rate, rng), _at(at * n / rate, rate), 0.5)
    return out


def beep(n, rate, rng):
    return partials(n, rate, [(1760, 1.0, 0.04), (3520, 0.15, 0.02)])


def bip(n, rate, rng):
    return times(glide(n, rate, 880, 1050, (1.0, 0.2)), decay(n, rate, 0.05, 0.003))


def hover(step):
    """A soft tick for a pointer passing over a button, a little higher for each variant."""
    def made(n, rate, rng):
        return partials(n, rate, [(pitch(["C7", "D7", "E7", "G7"][step - 1]), 1.0, 0.012)])
    return made


def menu(n, rate, rng):
    """A choice made: a click and two notes rising."""
    notes = tune(n, rate, [(0, "G5", n / rate, 1.0), (0.07, "C6", n / rate, 1.0)],
                 lambda hertz, seconds, r: marimba(hertz, seconds, r, ring=0.8))
    return mixed(n, (notes, 0, 1.0), (click(3000)(n, rate, seeded("menu click")), 0, 0.3))


ONE_SHOT, LOOP = "one-shot", "loop"

# Each sound class: its rate, its peak level (of full scale), one-shot or loop, and how
# it is made from its length in samples, its rate and its own noise.
SOUNDS = {
    "beep": (HIGH, 0.7, ONE_SHOT, beep),
    "bip": (HIGH, 0.45, ONE_SHOT, bip),
    "info": (HIGH, 0.7, ONE_SHOT, chime("E6", "A6")),
    "menu": (HIGH, 0.35, ONE_SHOT, menu),
    "Sft_Hit1": (RUMBLE, 0.45, ONE_SHOT, soft_hit(0)),
    "Sft_Hit2": (RUMBLE, 0.45, ONE_SHOT, soft_hit(1)),
    "Ice_Hit1": (HIGH, 0.32, ONE_SHOT, ice_hit(0)),
    "Ice_Hit2": (HIGH, 0.32, ONE_SHOT, ice_hit(1)),
    "Hrd_Hit1": (HIGH, 0.42, ONE_SHOT, hard_hit(0)),
    "Hrd_Hit2": (HIGH, 0.42, ONE_SHOT, hard_hit(1)),
    "Waterhit1": (LOW, 0.8, ONE_SHOT, splash(0)),
    "Waterhit2": (LOW, 0.8, ONE_SHOT, splash(1)),
    "Drip": (LOW, 0.7, ONE_SHOT, drip),
    "putt1": (HIGH, 0.36, ONE_SHOT, putt),
    "biff1": (LOW, 0.065, ONE_SHOT, biff),
    "pop1": (LOW, 0.75, ONE_SHOT, pop(0)),
    "pop2": (LOW, 0.75, ONE_SHOT, pop(1)),
    "hole1": (LOW, 0.27, ONE_SHOT, hole),
    "Sft_Loop": (RUMBLE, 0.5, LOOP, soft_loop),
    "Ice_Loop": (LOW, 0.4, LOOP, ice_loop),
    "Hrd_Loop": (LOW, 0.5, LOOP, hard_loop),
    "Wtr_Loop": (LOW, 0.5, LOOP, water_loop),
    "forcefield": (LOW, 0.6, LOOP, forcefield),
    "path_Loop": (LOW, 0.8, LOOP, path_loop),
    "duct_Loop": (RUMBLE, 0.9, LOOP, duct_loop),
    "buffet_Loop": (RUMBLE, 0.5, LOOP, buffet_loop),
    "Fountain": (LOW, 0.5, LOOP, fountain),
    "UFO_Loop": (LOW, 0.5, LOOP, ufo_loop),
    "music1": (HIGH, 0.26, LOOP, music),
    "stonelift1": (RUMBLE, 0.8, ONE_SHOT, lift),
    "emotor1": (RUMBLE, 0.8, ONE_SHOT, motor),
    "whale": (RUMBLE, 0.85, ONE_SHOT, whale),
    "bridge": (LOW, 0.85, ONE_SHOT, bridge),
    "tubelift": (LOW, 0.7, ONE_SHOT, tube),
    "vanish": (LOW, 0.85, ONE_SHOT, vanish),
    "deactivate": (LOW, 0.75, ONE_SHOT, deactivate),
    "portalsound": (LOW, 0.85, ONE_SHOT, portal),
    "albatross": (HIGH, 0.45, ONE_SHOT, jingle([(0, "C5", 1), (1, "E5", 1), (2, "G5", 1), (3, "C6", 1),
                                                (4, "E6", 1), (5, "G6", 3)], (5, "C6", "E6", "G6", "C7"))),
    "eagle": (HIGH, 0.45, ONE_SHOT, jingle([(0, "C5", 1), (1, "E5", 1), (2, "G5", 1), (3, "C6", 3)],
                                           (3, "E5", "G5", "C6"))),
    "birdie": (LOW, 0.85, ONE_SHOT, jingle([(0, "G5", 0.5), (0.5, "C6", 0.5), (1, "E6", 2)], None,
                                            lambda hertz, seconds, r: voice(hertz, seconds, r, vibrato=0.01))),
    "par": (LOW, 0.5, ONE_SHOT, jingle([(0, "C5", 1), (1.2, "G5", 2.5)], None,
                                        lambda hertz, seconds, r: marimba(hertz, 0.5, r, ring=1.5))),
    "bogey": (LOW, 0.5, ONE_SHOT, bogey),
    "fill1": (HIGH, 0.8, ONE_SHOT, tally("G5")),
    "fill2": (HIGH, 0.8, ONE_SHOT, tally("C6")),
    "fill3": (HIGH, 0.8, ONE_SHOT, tally("E6")),
    "parscore": (HIGH, 0.8, ONE_SHOT, chime("C6", "G6")),
    "timescore": (HIGH, 0.8, ONE_SHOT, chime("D6", "A6")),
    "glimmerscore": (HIGH, 0.8, ONE_SHOT, chime("E6", "G6", "C7")),
    "gold": (HIGH, 0.7, ONE_SHOT, jingle([(0, "E5", 1), (1, "G5", 1)], (2, "C6", "E6", "G6"),
                                         lambda hertz, seconds, r: bell(hertz, seconds, r, ring=0.6))),
    "trophy": (HIGH, 0.2, ONE_SHOT, jingle([(0, "G4", 1), (1, "C5", 1), (2, "E5", 1), (3, "G5", 2), (5, "E5", 1),
                                            (6, "G5", 1), (7, "C6", 4)], (7, "C5", "E5", "G5", "C6"))),
    "dart": (HIGH, 0.5, ONE_SHOT, dart),
    "count": (LOW, 0.5, ONE_SHOT, click(1000, 0.02)),
    "fire": (LOW, 0.5, ONE_SHOT, fire),
    "Sonar": (LOW, 0.5, ONE_SHOT, sonar),
    "Balloon_up.wav": (LOW, 0.5, ONE_SHOT, balloon),
    "Block_down.wav": (RUMBLE, 0.5, ONE_SHOT, block(False)),
    "Block_up.wav": (RUMBLE, 0.5, ONE_SHOT, block(True)),
    "cityshift.wav": (RUMBLE, 0.5, ONE_SHOT, city_shift),
    "Cow_open.wav": (RUMBLE, 0.5, ONE_SHOT, cow),
    "FrogLand.wav": (LOW, 0.5, ONE_SHOT, frog_land),
    "Frog_burp.wav": (LOW, 0.5, ONE_SHOT, croak),
    "lazer.wav": (LOW, 0.5, ONE_SHOT, zap),
    "Meteors.wav": (LOW, 0.5, ONE_SHOT, meteors),
    "Skulllift.wav": (LOW, 0.5, ONE_SHOT, skull_lift),
    "Snow.wav": (LOW, 0.4, ONE_SHOT, snow),
    "Sub_door.wav": (LOW, 0.5, ONE_SHOT, clank(380, 0.25)),
    "Sub_shoot.wav": (LOW, 0.5, ONE_SHOT, sub_shoot),
    "thunder01.wav": (RUMBLE, 0.5, ONE_SHOT, thunder),
    "Torpedo_Click.wav": (LOW, 0.5, ONE_SHOT, click(2200)),
    "Torpedo_close.wav": (LOW, 0.5, ONE_SHOT, clank(260)),
    "Torpedo_open.wav": (LOW, 0.5, ONE_SHOT, clank(330, 0.3)),
    "Torpedo_sweep.wav": (LOW, 0.5, ONE_SHOT, torpedo_sweep),
    "UFO_2_Flydown.wav": (LOW, 0.5, ONE_SHOT, ufo_glide(900, 220)),
    "UFO_FlyUp_01.wav": (LOW, 0.5, ONE_SHOT, ufo_glide(220, 900)),
    "UFO_pickup.wav": (LOW, 0.5, ONE_SHOT, ufo_pickup),
    "UFO_takeoff.wav": (LOW, 0.5, ONE_SHOT, ufo_takeoff),
    "UFO_tent.wav": (LOW, 0.5, ONE_SHOT, ufo_tent),
    "Volcano.wav": (RUMBLE, 0.5, ONE_SHOT, volcano),
}
SOUNDS.update({"hover%d" % k: (HIGH, 0.6, ONE_SHOT, hover(k)) for k in range(1, 5)})
SOUNDS.update({"flourish%d" % k: (LOW, 0.3, ONE_SHOT, flourish(k)) for k in range(1, 13)})
SOUNDS.update({"stone%d" % k: (LOW, 0.6, ONE_SHOT, stone(k)) for k in range(1, 6)})
SOUNDS.update({"gem%d" % k: (HIGH, 0.85, ONE_SHOT, gem(k)) for k in range(1, 5)})
SOUNDS.update({"glimmer%d" % k: (HIGH, 0.35, ONE_SHOT, glimmer(k)) for k in range(1, 5)})
SOUNDS.update({"bang%d" % k: (LOW, 0.75, ONE_SHOT, bang(k)) for k in range(1, 4)})
SOUNDS.update({"launch%d" % k: (LOW, 0.85, ONE_SHOT, launch(k)) for k in range(1, 5)})

# How a one-shot fades in: a hit at once, so that it keeps its snap, anything else a
# little softer.
PERCUSSIVE = re.compile(r"_Hit|putt|biff|pop|hole|Torpedo_Click|count|bang|dart")


def samples(name, milliseconds):
    """The 16-bit samples of the sound class `name` lasting `milliseconds`, and its rate."""
    if name not in SOUNDS:
        raise ValueError("no sound is made for the sound symbol %s" % name)
    rate, level, kind, made = SOUNDS[name]
    n = rate * milliseconds // 1000
    sound = _padded(made(n, rate, seeded(name)), n)
    if kind == LOOP:
        return loop(sound, level), rate
    fade_in = 0.0005 if PERCUSSIVE.search(name) else 0.004
    return one_shot(sound, rate, level, fade_in=fade_in, fade_out=min(0.04, 0.2 * milliseconds / 1000)), rate


def sound(symbol, manifest):
    made, rate = samples(symbol["class"], symbol["milliseconds"])
    return {"rate": rate, "samples": encoded(made)}
