#!/usr/bin/env python3
"""Writes the Nellymoser test streams of this folder with ffmpeg (run once; the results
are committed). For each name, a 16-bit mono WAV of 12 blocks of 256 samples (noise, or
two tones over a little noise) is coded by ffmpeg's Nellymoser encoder into a NUT file;
<name>.raw holds its packets (ffmpeg's data muxer) and <name>.pcm ffmpeg's own decoding
of that file as 16-bit little-endian samples."""

import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

# The signals are drawn in this order from one seeded sequence: noise, then tone, at
# each rate; the encoder takes no 5512 Hz input, and only the named streams are kept.
RATES = [5512, 8000, 11025, 16000, 22050, 44100]
KEPT = {"noise8000", "noise11025", "tone16000", "tone22050", "tone44100"}


def samples(kind, rate, count):
    if kind == "noise":
        return [random.gauss(0, 6000) for _ in range(count)]
    return [8000 * math.sin(2 * math.pi * 440 * i / rate) + 4000 * math.sin(2 * math.pi * 1330 * i / rate)
            + random.gauss(0, 300) for i in range(count)]


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args], check=True)


def main(folder):
    random.seed(7)
    with tempfile.TemporaryDirectory() as work:
        signals = [(kind, rate, samples(kind, rate, 256 * 12)) for rate in RATES for kind in ("noise", "tone")]
        for kind, rate, signal in signals:
            name = f"{kind}{rate}"
            if name not in KEPT:
                continue
            wav = os.path.join(work, name + ".wav")
            nut = os.path.join(work, name + ".nut")
            decoded = os.path.join(work, name + ".dec.wav")
            with wave.open(wav, "wb") as out:
                out.setnchannels(1)
                out.setsampwidth(2)
                out.setframerate(rate)
                out.writeframes(b"".join(struct.pack("<h", max(-32768, min(32767, int(s))))
                                         for s in signal))
            ffmpeg("-i", wav, "-c:a", "nellymoser", "-tag:a", "NELL", "-f", "nut", nut)
            ffmpeg("-c:a", "nellymoser", "-i", nut, "-map", "0:0", "-c", "copy", "-f", "data",
                   os.path.join(folder, name + ".raw"))
            ffmpeg("-c:a", "nellymoser", "-i", nut, "-f", "wav", "-c:a", "pcm_s16le", decoded)
            with wave.open(decoded) as w, open(os.path.join(folder, name + ".pcm"), "wb") as out:
                out.write(w.readframes(w.getnframes()))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
