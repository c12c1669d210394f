#!/usr/bin/env python3
"""Writes the JPEG XR test corpus: source pictures in PNM form, each encoded by the
reference encoder (JxrEncApp) with one set of options and decoded again by the
reference decoder (JxrDecApp). manifest.txt names, per line, the coded file, the
reference decoder's output and the options used."""

import os
import random
import shutil
import struct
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


def write_bmp32(path, width, height, pixel):
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b, a = pixel(x, y)
            row.extend((b, g, r, a))
        rows.append(bytes(row))
    body = b"".join(rows)
    header = b"BM" + struct.pack("<IHHI", 54 + len(body), 0, 0, 54)
    header += struct.pack("<IiiHHIIiiII", 40, width, height, 1, 32, 0, len(body), 2835, 2835, 0, 0)
    with open(path, "wb") as out:
        out.write(header + body)


def write_tiff(path, width, height, samples_per_pixel, bits, sample_format, photometric, extra, body):
    """An uncompressed little-endian TIFF of one strip; sample_format 1 unsigned, 2
    signed, 3 floating point; extra 2 marks the last sample as straight alpha."""
    entries = [(256, 4, 1, width), (257, 4, 1, height), (258, 3, samples_per_pixel, bits), (259, 3, 1, 1),
               (262, 3, 1, photometric), (273, 4, 1, 0), (277, 3, 1, samples_per_pixel), (278, 4, 1, height),
               (279, 4, 1, len(body)), (284, 3, 1, 1)]
    if extra:
        entries.append((338, 3, 1, extra))
    entries.append((339, 3, samples_per_pixel, sample_format))
    after = 8 + 2 + len(entries) * 12 + 4
    arrays = b""
    fields = []
    for tag, kind, count, value in entries:
        if kind == 3 and count > 2:
            fields.append((tag, kind, count, struct.pack("<I", after + len(arrays))))
            arrays += struct.pack("<%dH" % count, *([value] * count))
        elif kind == 3:
            fields.append((tag, kind, count, struct.pack("<%dH" % count, *([value] * count)).ljust(4, b"\0")))
        else:
            fields.append((tag, kind, count, struct.pack("<I", value)))
    data_offset = after + len(arrays)
    ifd = b"".join(struct.pack("<HHI", tag, kind, count) +
                   (struct.pack("<I", data_offset) if tag == 273 else value)
                   for tag, kind, count, value in fields)
    with open(path, "wb") as out:
        out.write(b"II*\0" + struct.pack("<IH", 8, len(entries)) + ifd + struct.pack("<I", 0) + arrays + body)


def wide_samples(width, height, samples_per_pixel, kind, rng):
    """Smooth samples with noise, spread over the range of each sample kind."""
    packing = {"u8": "<B", "u16": "<H", "i16": "<h", "i32": "<i", "f16": "<e", "f32": "<f"}[kind]
    body = bytearray()
    for y in range(height):
        for x in range(width):
            for c in range(samples_per_pixel):
                t = x * 0.7 + y * 0.45 + c * 3.1 + rng.random() * 2
                value = {"u8": lambda: int(t * 8) & 255, "u16": lambda: int(t * 2100) & 65535,
                         "i16": lambda: int((t - 12) * 700), "i32": lambda: int((t - 12) * 90000),
                         "f16": lambda: (t - 10) * 0.2, "f32": lambda: (t - 10) * 0.2}[kind]()
                body += struct.pack(packing, value)
    return bytes(body)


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

    # name: width, height, channels, the encoder's pixel format, the file
    sources = {
        "gray": (37, 21, 1, "2", "gray.pgm"),
        "rgb": (37, 21, 3, "9", "rgb.pnm"),
        "wide": (70, 40, 3, "9", "wide.pnm"),
        "bgra": (21, 19, 4, "22", "bgra.bmp"),
        "square": (64, 64, 3, "9", "square.pnm"),
        "blocks": (80, 48, 3, "9", "blocks.pnm"),
        "dim": (37, 21, 3, "9", "dim.pnm"),
    }
    for name in ("gray", "rgb", "wide", "square"):
        width, height, channels, _, file = sources[name]
        write_pnm(os.path.join(out, file), width, height, channels, smooth(channels))
    # Flat macroblocks of unrelated colours: strong chroma steps at every border.
    colours = [(rng.randint(0, 255), rng.randint(0, 255), rng.randint(0, 255)) for _ in range(15)]
    write_pnm(os.path.join(out, "blocks.pnm"), 80, 48, 3, lambda x, y: colours[(y // 16) * 5 + x // 16])
    # Samples of 0 to 31 (the range of the 5-bit formats, coded as 8-bit ones).
    write_pnm(os.path.join(out, "dim.pnm"), 37, 21, 3, lambda x, y: [v >> 3 for v in smooth(3)(x, y)])
    write_bmp32(os.path.join(out, "bgra.bmp"), 21, 19,
                lambda x, y: (((x * 7 + y) & 255), ((x * 3 + y * 5) & 255), ((x + y * 9) & 255),
                              ((x * 11 + y * 13 + noise[x * 19 + y]) & 255)))

    # The DC band alone, without overlap: each 8-bit pixel format, spatial and
    # frequency order, lossless and quantised, tiled; the alpha in the codestream and as
    # the container's second codestream.
    dc_only = ["-s", "3", "-l", "0"]
    cases = []
    for source in ("gray", "rgb"):
        for order in ([], ["-f"]):
            cases.append((source, dc_only + order))
        cases.append((source, dc_only + ["-q", "20"]))
    cases.append(("rgb", dc_only + ["-q", "60", "-f"]))
    cases.append(("wide", dc_only + ["-U", "2", "2"]))
    cases.append(("wide", dc_only + ["-f", "-V", "2", "3", "-H", "1"]))
    cases.append(("wide", dc_only + ["-q", "30", "-U", "3", "2"]))
    # 4:2:0 and 4:2:2 chroma, upsampled for RGB.
    for chroma in ("1", "2"):
        cases.append(("wide", dc_only + ["-d", chroma]))
        cases.append(("wide", dc_only + ["-d", chroma, "-q", "40", "-f", "-U", "2", "2"]))
    for order in ([], ["-f"]):
        cases.append(("bgra", dc_only + ["-a", "3"] + order))
    cases.append(("bgra", dc_only + ["-a", "3", "-q", "10", "-Q", "40"]))
    cases.append(("bgra", dc_only + ["-a", "2"]))
    # Overlap filtering of one and two levels over the DC band: gray, 4:4:4, 4:2:0 and
    # 4:2:2 chroma, quantised, tiled, frequency order and alpha.
    for level in ("1", "2"):
        overlapped = ["-s", "3", "-l", level]
        cases.append(("gray", overlapped))
        cases.append(("rgb", overlapped + ["-q", "20"]))
        cases.append(("wide", overlapped + ["-d", "1", "-q", "30"]))
        cases.append(("wide", overlapped + ["-d", "2", "-f"]))
        cases.append(("wide", overlapped + ["-U", "2", "2"]))
        cases.append(("wide", overlapped + ["-f", "-V", "2", "3", "-H", "1", "-q", "40"]))
        cases.append(("bgra", overlapped + ["-a", "3"]))

    # The DC and LP bands: gray, 4:4:4, 4:2:0 and 4:2:2 chroma, each overlap mode,
    # lossless and quantised, spatial and frequency order, tiled (soft and hard) and
    # alpha in the codestream.
    lowpass = ["-s", "2"]
    for level in ("0", "1", "2"):
        cases.append(("gray", lowpass + ["-l", level]))
        cases.append(("rgb", lowpass + ["-l", level, "-q", "20", "-f"]))
    cases.append(("gray", lowpass + ["-l", "0", "-f"]))
    cases.append(("rgb", lowpass + ["-l", "0"]))
    cases.append(("rgb", lowpass + ["-l", "1", "-q", "60"]))
    cases.append(("wide", lowpass + ["-l", "1", "-d", "1", "-q", "30"]))
    cases.append(("wide", lowpass + ["-l", "2", "-d", "2", "-f"]))
    cases.append(("wide", lowpass + ["-l", "1", "-d", "2", "-q", "10"]))
    cases.append(("wide", lowpass + ["-l", "0", "-d", "1", "-f"]))
    cases.append(("wide", lowpass + ["-l", "0", "-d", "2", "-q", "60", "-U", "2", "2"]))
    cases.append(("wide", lowpass + ["-l", "1", "-U", "2", "2"]))
    cases.append(("wide", lowpass + ["-l", "2", "-f", "-V", "2", "3", "-H", "1", "-q", "40"]))
    cases.append(("bgra", lowpass + ["-l", "1", "-a", "3"]))
    cases.append(("bgra", lowpass + ["-l", "0", "-a", "3", "-f", "-q", "10", "-Q", "40"]))
    cases.append(("square", lowpass + ["-l", "2", "-U", "2", "2", "hard"]))
    cases.append(("square", lowpass + ["-l", "1", "-V", "1", "2", "-H", "1", "2", "-f", "-q", "20", "hard"]))
    cases.append(("square", lowpass + ["-l", "2", "-d", "1", "-U", "2", "2", "-q", "10", "hard"]))
    cases.append(("blocks", lowpass + ["-l", "2", "-d", "2", "-q", "40"]))

    # All bands: the highpass band with its flexbits (or without them), gray, 4:4:4,
    # 4:2:0 and 4:2:2 chroma, each overlap mode, lossless and quantised, spatial and
    # frequency order, trimmed flexbits, soft and hard tiles, and alpha in the
    # codestream.
    for level in ("0", "1", "2"):
        cases.append(("gray", ["-l", level]))
        cases.append(("gray", ["-l", level, "-q", "20", "-f"]))
        cases.append(("rgb", ["-l", level, "-q", "10"]))
        cases.append(("wide", ["-l", level, "-d", "1", "-q", "30", "-f"]))
        cases.append(("wide", ["-l", level, "-d", "2", "-q", "20"]))
    for chroma in ("1", "2", "3"):
        cases.append(("wide", ["-d", chroma, "-f"]))
        cases.append(("wide", ["-s", "1", "-d", chroma, "-q", "40"]))
        cases.append(("blocks", ["-d", chroma, "-q", "8", "-F", "3", "-f"]))
    cases.append(("rgb", ["-s", "1", "-l", "0", "-f"]))
    cases.append(("wide", ["-F", "15", "-q", "4"]))
    cases.append(("wide", ["-U", "2", "2", "-q", "12"]))
    cases.append(("wide", ["-V", "2", "3", "-H", "1", "-q", "50", "-f", "-d", "2"]))
    cases.append(("bgra", ["-a", "3", "-q", "10", "-Q", "30"]))
    cases.append(("bgra", ["-a", "3", "-f"]))
    cases.append(("square", ["-U", "2", "2", "-q", "6", "-l", "2", "hard"]))
    cases.append(("square", ["-V", "1", "2", "-H", "1", "2", "-d", "1", "-q", "20", "-f", "hard"]))

    # The other bit depths, each as a TIFF source and a TIFF reference: 16-bit, signed
    # fixed point of 16 and 32 bits, half and single floats, gray, RGB, RGBA and CMYKA.
    # format code: samples per pixel, bits, TIFF sample format, kind, photometric, extra
    deep = {"3": (1, 16, 1, "u16", 1, 0), "4": (1, 16, 2, "i16", 1, 0), "5": (1, 16, 3, "f16", 1, 0),
            "7": (1, 32, 2, "i32", 1, 0), "8": (1, 32, 3, "f32", 1, 0), "10": (3, 16, 1, "u16", 2, 0),
            "11": (3, 16, 2, "i16", 2, 0), "12": (3, 16, 3, "f16", 2, 0), "14": (3, 32, 2, "i32", 2, 0),
            "23": (4, 16, 1, "u16", 2, 2), "24": (4, 16, 2, "i16", 2, 2), "25": (4, 16, 3, "f16", 2, 2),
            "27": (4, 32, 2, "i32", 2, 2), "28": (4, 32, 3, "f32", 2, 2), "32": (5, 8, 1, "u8", 5, 2)}
    deep_rng = random.Random(114)
    for code, (spp, bits, sample_format, kind, photometric, extra) in deep.items():
        name = "deep" + code
        file = name + ".tif"
        write_tiff(os.path.join(out, file), 23, 19, spp, bits, sample_format, photometric, extra,
                   wide_samples(23, 19, spp, kind, deep_rng))
        sources[name] = (23, 19, spp, code, file)
        alpha = ["-a", "3"] if extra else []
        cases.append((name, ["-s", "3", "-l", "1"] + alpha))
        if code in ("4", "8", "12", "25"):
            cases.append((name, ["-s", "3", "-l", "2", "-q", "30"] + alpha))
            cases.append((name, ["-s", "3", "-l", "0", "-f"] + alpha))

    # RGBE: a flat Radiance source and the reference's Radiance output.
    rgbe = bytearray()
    for y in range(19):
        for x in range(23):
            rgbe += bytes([(x * 9 + deep_rng.randint(0, 50)) & 255 | 128, (y * 11 + deep_rng.randint(0, 50)) & 255 | 128,
                           (x * 3 + y * 5) & 255 | 128, 128 + (x + y) % 6])
    with open(os.path.join(out, "rgbe.hdr"), "wb") as hdr:
        hdr.write(b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 19 +X 23\n" + bytes(rgbe))
    sources["rgbe"] = (23, 19, 3, "16", "rgbe.hdr")
    for options in (["-s", "3", "-l", "1"], ["-s", "3", "-l", "2", "-q", "20"], ["-s", "3", "-l", "0", "-f"]):
        cases.append(("rgbe", options))

    # Hard tiles: the encoder's tiled files with HARD_TILING_FLAG set afterwards, each
    # tile filtered as an image of its own. The tilings are the same across and down:
    # the reference decoder filters hard tiles of other tilings along its tile rows as
    # if they were columns.
    # Two overlap levels with subsampled chroma, lossless and tiled, where the corners of
    # the chroma DC values follow their neighbours along the border.
    for chroma in ("1", "2"):
        cases.append(("blocks", ["-s", "3", "-l", "2", "-d", chroma]))
        cases.append(("blocks", ["-s", "3", "-l", "2", "-d", chroma, "-U", "2", "2", "-f"]))
        cases.append(("square", ["-s", "3", "-l", "2", "-d", chroma, "-U", "2", "2", "-q", "10", "hard"]))
    for level in ("1", "2"):
        cases.append(("square", ["-s", "3", "-l", level, "-U", "2", "2", "hard"]))
        cases.append(("square", ["-s", "3", "-l", level, "-V", "1", "2", "-H", "1", "2", "-f", "-q", "20",
                                 "hard"]))

    # Dim pictures for the packed formats below.
    for options in (dc_only, dc_only + ["-q", "10", "-f"], ["-s", "3", "-l", "1"],
                    ["-s", "3", "-l", "2", "-U", "2", "2"], dc_only + ["-d", "2"]):
        cases.append(("dim", options))

    lines = []
    for index, (source, options) in enumerate(cases):
        width, height, channels, format_code, file = sources[source]
        coded = "case%02d.jxr" % index
        extension = file[-3:] if file.endswith((".tif", ".hdr")) else "bmp" if channels == 4 else "pnm"
        reference = "case%02d.%s" % (index, extension)
        hard = options[-1:] == ["hard"]
        subprocess.run([encoder, "-i", os.path.join(out, file), "-o", os.path.join(out, coded),
                        "-c", format_code] + [o for o in options if o != "hard"], check=True,
                       stdout=subprocess.DEVNULL)
        if hard:
            with open(os.path.join(out, coded), "rb") as original:
                data = bytearray(original.read())
            data[data.index(b"WMPHOTO\0") + 8] |= 0x08
            with open(os.path.join(out, coded), "wb") as flagged:
                flagged.write(bytes(data))
        subprocess.run([decoder, "-i", os.path.join(out, coded), "-o", os.path.join(out, reference)],
                       check=True, stdout=subprocess.DEVNULL)
        lines.append("%s %s %s\n" % (coded, reference, " ".join(options)))
        # Files other tests take by names of their own: the one the image tag tests draw,
        # and two that the damage tests cut.
        named = {("bgra", tuple(dc_only + ["-a", "3"])): "alpha-plane.jxr",
                 ("square", ("-s", "3", "-l", "2", "-U", "2", "2", "hard")): "hard-tiles.jxr",
                 ("deep8", ("-s", "3", "-l", "2", "-q", "30")): "float-overlap.jxr",
                 ("bgra", tuple(lowpass + ["-l", "0", "-a", "3", "-f", "-q", "10", "-Q", "40"])): "lowpass-alpha.jxr",
                 ("square", tuple(lowpass + ["-l", "2", "-U", "2", "2", "hard"])): "lowpass-tiles.jxr",
                 ("rgb", tuple(lowpass + ["-l", "1", "-q", "60"])): "lowpass-spatial.jxr",
                 ("blocks", ("-d", "2", "-q", "8", "-F", "3", "-f")): "highpass-spatial.jxr",
                 ("bgra", ("-a", "3", "-q", "10", "-Q", "30")): "highpass-alpha.jxr",
                 ("square", ("-U", "2", "2", "-q", "6", "-l", "2", "hard")): "highpass-tiles.jxr"}
        if (source, tuple(options)) in named:
            shutil.copyfile(os.path.join(out, coded), os.path.join(out, named[(source, tuple(options))]))
    # The packed formats (RGB555, RGB565 and RGB101010), which the reference encoder
    # takes no source for: 24-bit RGB files of the cases above with the output depth
    # of the image header (BD5, BD565, BD10) and the container's pixel format changed,
    # decoded by the reference decoder into BMP files with bit fields. The codestream's
    # samples stay as coded; only the last scaling differs, so the dim pictures serve
    # the 5-bit formats and the others the 10-bit one.
    guid_prefix = bytes([0x24, 0xC3, 0xDD, 0x6F, 0x03, 0x4E, 0xFE, 0x4B, 0xB1, 0x85, 0x3D, 0x77, 0x76, 0x8D, 0xC9])
    for index, (source, options) in enumerate(cases):
        if source not in ("dim", "rgb", "wide", "square") or options[-1:] == ["hard"]:
            continue
        with open(os.path.join(out, "case%02d.jxr" % index), "rb") as original:
            data = bytes(original.read())
        guid, header = data.index(guid_prefix), data.index(b"WMPHOTO\0") + 11
        # Only files of 8-bit RGB output.
        if data[guid + 15] not in (0x0C, 0x0D) or data[header] != 0x71:
            continue
        for format_byte, depth in ([(0x09, 8), (0x0A, 10)] if source == "dim" else [(0x14, 9)]):
            changed = bytearray(data)
            changed[guid + 15] = format_byte
            changed[header] = 0x70 | depth
            coded, reference = "packed%02d-%d.jxr" % (index, depth), "packed%02d-%d.bmp" % (index, depth)
            with open(os.path.join(out, coded), "wb") as written:
                written.write(bytes(changed))
            subprocess.run([decoder, "-i", os.path.join(out, coded), "-o", os.path.join(out, reference)],
                           check=True, stdout=subprocess.DEVNULL)
            lines.append("%s %s %s depth %d\n" % (coded, reference, " ".join(options), depth))
    with open(os.path.join(out, "manifest.txt"), "w") as manifest:
        manifest.writelines(lines)


if __name__ == "__main__":
    main()
