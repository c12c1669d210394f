#!/usr/bin/env python3
"""Writes the PNG test corpus into a directory: every colour type and bit depth, each
plain and Adam7-interlaced, with every row filter, palettes with full and short tRNS,
gray and RGB colour keys, IDAT split into uneven chunks, and a few files ImageMagick
writes with its own filter and deflate choices. Pixels come from a fixed seed, so the
corpus is the same on every run.

    png_corpus.py OUT_DIR [--convert PATH]
"""
import argparse
import os
import random
import struct
import subprocess
import sys
import zlib

ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
DEPTHS = {0: (1, 2, 4, 8, 16), 2: (8, 16), 3: (1, 2, 4, 8), 4: (8, 16), 6: (8, 16)}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    if depth == 8:
        return bytes(samples)
    if depth == 16:
        return b"".join(struct.pack(">H", s) for s in samples)
    out, acc, bits = bytearray(), 0, 0
    for s in samples:
        acc = (acc << depth) | s
        bits += depth
        if bits == 8:
            out.append(acc)
            acc, bits = 0, 0
    if bits:
        out.append(acc << (8 - bits))
    return bytes(out)


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def filter_row(kind, row, up, bpp):
    out = bytearray([kind])
    for i, x in enumerate(row):
        a = row[i - bpp] if i >= bpp else 0
        b = up[i] if up else 0
        c = up[i - bpp] if up and i >= bpp else 0
        pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][kind]
        out.append((x - pred) & 0xFF)
    return bytes(out)


def image_data(pixels, width, height, colour, depth, interlaced, rng):
    """pixels[y][x] is a tuple of samples; returns the filtered, concatenated passes."""
    channels = CHANNELS[colour]
    bpp = max(1, depth * channels // 8)
    passes = ADAM7 if interlaced else [(0, 0, 1, 1)]
    raw = bytearray()
    for x0, y0, dx, dy in passes:
        xs = range(x0, width, dx)
        up = None
        for y in range(y0, height, dy):
            if not xs:
                break
            samples = [s for x in xs for s in pixels[y][x]]
            row = pack_row(samples, depth)
            raw += filter_row(rng.randrange(5), row, up, bpp)
            up = row
    return bytes(raw)


def write_png(path, width, height, colour, depth, interlaced, pixels, rng, extra=(), split=None):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 1 if interlaced else 0)
    stream = zlib.compress(image_data(pixels, width, height, colour, depth, interlaced, rng), 6)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    for kind, data in extra:
        out += chunk(kind, data)
    pieces = [stream] if not split else [stream[i:i + split] for i in range(0, len(stream), split)]
    for i, piece in enumerate(pieces):
        # Uneven splits: every other piece is cut once more.
        if split and i % 2 and len(piece) > 1:
            out += chunk(b"IDAT", piece[:1]) + chunk(b"IDAT", piece[1:])
        else:
            out += chunk(b"IDAT", piece)
    out += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(out)


def random_pixels(width, height, colour, depth, rng, keyed=False):
    channels = CHANNELS[colour]
    top = (1 << depth) - 1

    def sample():
        if depth == 16 and keyed:
            # Low byte equal to the high byte, so a key on the high byte and one on the
            # whole sample pick the same pixels.
            return rng.randrange(4) * 0x5555
        if keyed:
            return rng.choice((0, top, top // 3 if top > 1 else 0))
        return rng.randrange(top + 1)

    return [[tuple(sample() for _ in range(channels)) for _ in range(width)] for _ in range(height)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--convert", help="ImageMagick's convert, for its files; none without it")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rng = random.Random(72)
    sizes = [(13, 11), (1, 1), (9, 2)]
    for colour, depths in DEPTHS.items():
        for depth in depths:
            for interlaced in (False, True):
                for width, height in sizes:
                    name = f"c{colour}_d{depth}_{'i' if interlaced else 'n'}_{width}x{height}"
                    extra = []
                    palette_size = min(1 << depth, 200)
                    if colour == 3:
                        extra.append((b"PLTE", bytes(rng.randrange(256) for _ in range(3 * palette_size))))
                    pixels = [[(rng.randrange(palette_size),) for _ in range(width)] for _ in range(height)] \
                        if colour == 3 else random_pixels(width, height, colour, depth, rng)
                    write_png(os.path.join(args.out, name + ".png"), width, height, colour, depth, interlaced,
                              pixels, rng, extra)
                # Transparency: a short and a full palette alpha table, and colour keys.
                width, height = 15, 7
                if colour == 3:
                    palette_size = min(1 << depth, 200)
                    for label, count in (("short", palette_size // 2 or 1), ("full", palette_size)):
                        extra = [(b"PLTE", bytes(rng.randrange(256) for _ in range(3 * palette_size))),
                                 (b"tRNS", bytes(rng.randrange(256) for _ in range(count)))]
                        pixels = [[(rng.randrange(palette_size),) for _ in range(width)] for _ in range(height)]
                        write_png(os.path.join(args.out, f"c3_d{depth}_{'i' if interlaced else 'n'}_trns_{label}.png"),
                                  width, height, colour, depth, interlaced, pixels, rng, extra)
                elif colour in (0, 2):
                    pixels = random_pixels(width, height, colour, depth, rng, keyed=True)
                    key = pixels[0][0]
                    extra = [(b"gAMA", struct.pack(">I", 45455)), (b"tRNS", b"".join(struct.pack(">H", s) for s in key))]
                    write_png(os.path.join(args.out, f"c{colour}_d{depth}_{'i' if interlaced else 'n'}_key.png"),
                              width, height, colour, depth, interlaced, pixels, rng, extra)
    # One image whose stream is cut into IDAT chunks of a few bytes.
    pixels = random_pixels(31, 9, 6, 8, rng)
    write_png(os.path.join(args.out, "c6_d8_n_split.png"), 31, 9, 6, 8, False, pixels, rng, split=3)
    pixels = random_pixels(17, 12, 2, 16, rng)
    write_png(os.path.join(args.out, "c2_d16_i_split.png"), 17, 12, 2, 16, True, pixels, rng, split=5)
    if args.convert:
        made = [
            ("magick_gradient_rgb.png", ["-size", "40x24", "gradient:#ff2000-#0030ff", "-interlace", "PNG"]),
            ("magick_rgba16.png", ["-size", "33x21", "gradient:#10203080-#f0e0d0ff", "-depth", "16"]),
            ("magick_palette.png", ["-seed", "7", "-size", "26x19", "plasma:red-blue", "-colors", "12",
                                    "PNG8:-"]),
            ("magick_gray4.png", ["-size", "29x7", "gradient:", "-depth", "4", "-define",
                                  "png:color-type=0"]),
        ]
        for name, command in made:
            target = os.path.join(args.out, name)
            if command[-1] == "PNG8:-":
                command = command[:-1] + ["PNG8:" + target]
            else:
                command = command + [target]
            subprocess.run([args.convert] + command, check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
