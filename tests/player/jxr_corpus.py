#!/usr/bin/env python3
"""Writes the JPEG XR test corpus: source pictures in PNM form, each encoded by the
reference encoder (JxrEncApp) with one set of options and decoded again by the
reference decoder (JxrDecApp). manifest.txt names, per line, the coded file, the
reference decoder's output and the options used."""

import os
import random
import subprocess
import sys


def write_pnm(path, width, height, channels, pixel):
    magic = b"P5" if channels == 1 else b"P6"
    body = bytearray()
    for y in range(height):
        for x in range(width):
            body.extend(pixel(x, y))
    with open(path, "wb") as out:
        out.write(b"%s\n%d %d\n255\n" % (magic, width, height))
        out.write(bytes(body))


def main():
    out = sys.argv[1]
    encoder = sys.argv[2] if len(sys.argv) > 2 else "JxrEncApp"
    decoder = sys.argv[3] if len(sys.argv) > 3 else "JxrDecApp"
    os.makedirs(out, exist_ok=True)
    rng = random.Random(72)
    noise = [rng.randint(0, 40) for _ in range(4096)]

    def smooth(channels):
        def pixel(x, y):
            return [((x * 5 + y * 3 + c * 70 + noise[(x * 31 + y * 17 + c) % 4096]) & 255) for c in range(channels)]
        return pixel

    sources = {
        "gray": (37, 21, 1, "2"),
        "rgb": (37, 21, 3, "9"),
        "wide": (70, 40, 3, "9"),
    }
    for name, (width, height, channels, _) in sources.items():
        suffix = ".pgm" if channels == 1 else ".pnm"
        write_pnm(os.path.join(out, name + suffix), width, height, channels, smooth(channels))

    cases = []
    for source in ("gray", "rgb"):
        for overlap in ("0", "1", "2"):
            for order in ("spatial", "frequency"):
                cases.append((source, ["-s", "3", "-l", overlap] + (["-f"] if order == "spatial" else [])))
        cases.append((source, ["-s", "3", "-l", "0", "-q", "20"]))
    cases.append(("wide", ["-s", "3", "-l", "0", "-U", "2", "2"]))
    cases.append(("wide", ["-s", "3", "-l", "0", "-f", "-V", "2", "3"]))
    cases.append(("wide", ["-s", "3", "-l", "1", "-U", "2", "2"]))

    lines = []
    for index, (source, options) in enumerate(cases):
        width, height, channels, format_code = sources[source]
        suffix = ".pgm" if channels == 1 else ".pnm"
        coded = "case%02d.jxr" % index
        reference = "case%02d.pnm" % index
        subprocess.run([encoder, "-i", os.path.join(out, source + suffix), "-o", os.path.join(out, coded),
                        "-c", format_code] + options, check=True, stdout=subprocess.DEVNULL)
        subprocess.run([decoder, "-i", os.path.join(out, coded), "-o", os.path.join(out, reference)],
                       check=True, stdout=subprocess.DEVNULL)
        lines.append("%s %s %s\n" % (coded, reference, " ".join(options)))
    with open(os.path.join(out, "manifest.txt"), "w") as manifest:
        manifest.writelines(lines)


if __name__ == "__main__":
    main()
