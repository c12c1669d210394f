"""Tests of swfwrite read back by an independent reader: the tags a scene
asks for, the three containers, one fault per switch, chunks, and the SVG
pictures rendered by rsvg-convert."""

import argparse
import base64
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from movie_reader import (BitReader, Movie, c_string, encoded_u32, first_style_selection, read_rect,  # noqa: E402
                          style_change_flags, walk_tags)

HERE = os.path.dirname(os.path.abspath(__file__))
SWFWRITE = None


def scene(name):
    return os.path.join(HERE, name)


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def write(scene_name, *arguments):
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.swf")
        subprocess.run([SWFWRITE, scene(scene_name), "-o", out, *arguments], check=True)
        return read_file(out)


class TagsOfAScene(unittest.TestCase):
    def setUp(self):
        self.movie = Movie(write("every-tag.json"))

    def test_the_header_and_frame_header_hold_the_scene_values(self):
        self.assertEqual(self.movie.header.signature, b"FWS")
        self.assertEqual(self.movie.header.version, 10)
        self.assertEqual(self.movie.header.file_length, len(self.movie.data))
        self.assertEqual(self.movie.frame_size, (0, 4000, 0, 2000))
        self.assertEqual(self.movie.frame_rate, 30 * 256)
        self.assertEqual(self.movie.frame_count, 3)

    def test_every_tag_asked_for_is_there_in_order(self):
        self.assertEqual(self.movie.codes(), [
            69, 86, 43, 9, 2, 22, 32, 83, 20, 36, 46, 84,
            39, [43, 26, 1, 26, 28, 1, 0],
            4, 26, 70, 70, 26, 94, 82, 72, 76, 1,
            26, 28, 1,
            43, 5, 9, 1,
            0])

    def test_scenes_and_labels_are_in_one_table(self):
        body = self.movie.find(86)[0].body
        pos, scenes = 0, []
        count, pos = encoded_u32(body, pos)
        for _ in range(count):
            offset, pos = encoded_u32(body, pos)
            name, pos = c_string(body, pos)
            scenes.append((offset, name))
        labels = []
        count, pos = encoded_u32(body, pos)
        for _ in range(count):
            frame, pos = encoded_u32(body, pos)
            name, pos = c_string(body, pos)
            labels.append((frame, name))
        self.assertEqual(scenes, [(0, "Intro"), (2, "Main")])
        self.assertEqual(labels, [(0, "start"), (2, "main")])
        self.assertEqual(pos, len(body))
        self.assertEqual([c_string(t.body, 0)[0] for t in self.movie.find(43)], ["start", "main"])

    def test_script_blocks_are_stubs_naming_their_record(self):
        with_flags, without = self.movie.find(82)[0].body, self.movie.find(72)[0].body
        self.assertEqual(struct.unpack_from("<I", with_flags)[0], 1)
        name, pos = c_string(with_flags, 4)
        self.assertEqual(name, "frame1")
        self.assertEqual(with_flags[pos:], b"\0\0\0\0" + bytes(range(20)))
        self.assertEqual(without, b"\0\0\0\0" + b"\xff" * 20)
        symbols = self.movie.find(76)[0].body
        self.assertEqual(symbols, b"\x02\x00" + b"\x00\x00Main\0" + b"\x07\x00Spinner\0")

    def test_a_place_object3_carries_every_field_it_was_given(self):
        place = self.movie.find(70)[0].body
        flags = struct.unpack_from("<H", place)[0]
        # character, ratio, clip depth, filters, blend mode, cache, visible, background
        self.assertEqual(flags, 0x02 | 0x10 | 0x40 | 0x100 | 0x200 | 0x400 | 0x2000 | 0x4000)
        self.assertEqual(struct.unpack_from("<HHHH", place, 2), (3, 5, 32768, 4))
        self.assertEqual(place[10], 6)  # filters
        self.assertEqual(place[11], 1)  # blur first
        self.assertEqual(struct.unpack_from("<ii", place, 12), (4 << 16, 2 << 16))
        self.assertEqual(place[20], 2 << 3)  # two passes, three reserved bits
        self.assertEqual(place[-7:], b"\x03\x01\x01\x11\x22\x33\x44")
        # the bevel last: highlight, shadow, blur, angle, distance, strength, then inner,
        # knockout, composite, on top and four bits of passes
        self.assertEqual(place[-35:-7], b"\x03" + b"\xff" * 4 + b"\x00\x00\x00\xff" +
                         struct.pack("<iiiiH", 4 << 16, 4 << 16, 0, 3 << 16, 0x100) + bytes([0b10110011]))

    def test_gradient_and_convolution_records_hold_their_stops_and_kernel(self):
        place = Movie(write("filters.json")).find(70)[0].body
        self.assertEqual(place[6], 3)  # three filters, after the flags, depth and character
        pos = 7
        # gradient glow: id, stop count, colours, ratios, blur, angle, distance, strength,
        # then inner, knockout, composite, on top and four bits of passes
        glow = bytes([4, 2]) + b"\xff\xff\xff\x00\xff\x00\xff\xff" + bytes([0, 255]) + \
            struct.pack("<iiiiH", 6 << 16, 5 << 16, round(0.5 * 65536), 3 << 16, 0x200) + bytes([0b01100010])
        self.assertEqual(place[pos:pos + len(glow)], glow)
        pos += len(glow)
        # convolution: id, columns, rows, divisor, bias, the kernel row by row, colour, then
        # clamp and preserve-alpha in the low bits
        kernel = bytes([5, 3, 2]) + struct.pack("<ff", 6, -1.5) + struct.pack("<6f", 0, 1, 0, 1, 2, 1) + \
            b"\x10\x20\x30\x40" + bytes([0b01])
        self.assertEqual(place[pos:pos + len(kernel)], kernel)
        pos += len(kernel)
        bevel = bytes([7, 3]) + b"\xff\xff\xff\xff\x80\x80\x80\x00\x00\x00\x00\xff" + bytes([0, 128, 255]) + \
            struct.pack("<iiiiH", 4 << 16, 4 << 16, 0, 3 << 16, 0x100) + bytes([0b00110001])
        self.assertEqual(place[pos:], bevel)

    def test_a_class_placement_names_the_class_instead_of_an_id(self):
        place = self.movie.find(70)[1].body
        self.assertEqual(struct.unpack_from("<H", place)[0], 0x0800 | 0x1000)
        self.assertEqual(c_string(place, 4), ("Ball", len(place)))

    def test_clip_actions_end_with_a_zero_event_word(self):
        place = [t for t in self.movie.find(26) if struct.unpack_from("<H", t.body, 1)[0] == 5][0].body
        self.assertEqual(place[0], 0x80 | 0x02)
        actions = place[5:]
        self.assertEqual(struct.unpack_from("<HI", actions), (0, 0x20001))
        self.assertEqual(struct.unpack_from("<II", actions, 6), (1, 1))
        self.assertEqual(actions[14:15], b"\x00")
        self.assertEqual(struct.unpack_from("<II", actions, 15), (0x20000, 3))
        self.assertEqual(actions[23:], b"\x0d\x07\x00" + b"\0\0\0\0")

    def test_bitmaps_take_long_headers_and_store_their_pixels_through_zlib(self):
        plain, with_alpha = self.movie.find(20)[0], self.movie.find(36)[0]
        self.assertTrue(plain.long_form and with_alpha.long_form)
        self.assertEqual(plain.body[:7], b"\x09\x00\x05\x01\x00\x01\x00")
        self.assertEqual(zlib.decompress(plain.body[7:]), b"\x00\x10\x20\x30")
        self.assertEqual(with_alpha.body[:7], b"\x0a\x00\x05\x02\x00\x01\x00")
        # premultiplied: 255 * 128 / 255 = 128
        self.assertEqual(zlib.decompress(with_alpha.body[7:]), b"\x80\x80\x00\x00" + b"\x00" * 4)

    def test_a_place_object4_ends_with_its_metadata(self):
        place = self.movie.find(94)[0].body
        self.assertEqual(place[-2:], b"\x0a\x0b")

    def test_a_morph_offset_points_at_the_end_edges(self):
        body = self.movie.find(46)[0].body
        from movie_reader import read_rect
        _, pos = read_rect(body, 2)
        _, pos = read_rect(body, pos)
        offset = struct.unpack_from("<I", body, pos)[0]
        end_shape = body[pos + 4 + offset:]
        # no index bits, then three straight edges and the end record
        self.assertEqual(end_shape[0], 0x00)
        self.assertGreater(len(end_shape), 4)


class Containers(unittest.TestCase):
    def test_compressed_bodies_decompress_to_the_stored_body(self):
        stored = write("every-tag.json", "--compression", "none")
        deflated = write("every-tag.json", "--compression", "zlib")
        packed = write("every-tag.json", "--compression", "lzma")
        self.assertEqual(deflated[:3], b"CWS")
        self.assertEqual(packed[:3], b"ZWS")
        for file in (deflated, packed):
            self.assertEqual(file[3:8], stored[3:8])  # version and uncompressed length
        self.assertEqual(zlib.decompress(deflated[8:]), stored[8:])
        compressed_length = struct.unpack_from("<I", packed, 8)[0]
        self.assertEqual(compressed_length, len(packed) - 17)
        import lzma
        properties, dict_size = packed[12], struct.unpack_from("<I", packed, 13)[0]
        lc, lp, pb = properties % 9, properties // 9 % 5, properties // 45
        raw = lzma.decompress(packed[17:], format=lzma.FORMAT_RAW, filters=[
            {"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": lc, "lp": lp, "pb": pb}])
        self.assertEqual(raw, stored[8:])

    def test_chunks_take_the_given_sizes_and_the_rest(self):
        with tempfile.TemporaryDirectory() as folder:
            out = os.path.join(folder, "out.swf")
            subprocess.run([SWFWRITE, scene("two-frames.json"), "-o", out, "--chunks", "3,5"], check=True)
            whole = read_file(out)
            chunks = [read_file(out + "." + str(i)) for i in range(3)]
            self.assertFalse(os.path.exists(out + ".3"))
            self.assertEqual([len(c) for c in chunks[:2]], [3, 5])
            self.assertEqual(b"".join(chunks), whole)
            subprocess.run([SWFWRITE, scene("two-frames.json"), "-o", out, "--chunks", "2,0"], check=True)
            count = len([name for name in os.listdir(folder) if name.startswith("out.swf.")])
            self.assertEqual(count, (len(whole) + 1) // 2)


def write_scene(description, *arguments):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "scene.json")
        with open(path, "w") as f:
            json.dump(description, f)
        out = os.path.join(folder, "out.swf")
        run = subprocess.run([SWFWRITE, path, "-o", out, *arguments], capture_output=True, text=True)
        return (read_file(out) if run.returncode == 0 else None), run.stderr


def sound_scene(sound):
    return {"version": 16, "size": [100, 100], "frames": [{"tags": [{"sound": sound}]}]}


class ToneSounds(unittest.TestCase):
    def test_a_tone_is_its_frequency_for_its_length(self):
        for tone, milliseconds in ((880, 120), (220, 400), (1000, 1)):
            with self.subTest(tone=tone, milliseconds=milliseconds):
                data, error = write_scene(sound_scene({"id": 9, "tone": tone, "milliseconds": milliseconds}))
                self.assertIsNotNone(data, error)
                body = Movie(data).find(14)[0].body
                ident, flags, count = struct.unpack_from("<HBI", body)
                self.assertEqual((ident, flags), (9, 0x3a))
                self.assertEqual(count, 22050 * milliseconds // 1000)
                samples = struct.unpack_from("<%dh" % count, body, 7)
                self.assertEqual(len(body), 7 + 2 * count)
                self.assertLessEqual(max(abs(s) for s in samples), 16383)
                if count > 1000:
                    self.assertGreater(max(samples), 16000)
                    rises = sum(1 for a, b in zip(samples, samples[1:]) if a < 0 <= b)
                    self.assertAlmostEqual(rises, tone * milliseconds / 1000, delta=1.5)

    def test_a_sound_without_a_usable_tone_or_length_is_refused(self):
        for sound, complaint in (({"id": 9, "milliseconds": 100}, "needs a tone and milliseconds"),
                                 ({"id": 9, "tone": 0, "milliseconds": 100}, "hertz above 0"),
                                 ({"id": 9, "tone": 20000, "milliseconds": 100}, "up to 11025"),
                                 ({"id": 9, "tone": 440, "milliseconds": 0}, "milliseconds"),
                                 ({"id": 9, "tone": 440, "milliseconds": 10, "loops": 2}, "unknown key")):
            with self.subTest(sound=sound):
                data, error = write_scene(sound_scene(sound))
                self.assertIsNone(data)
                self.assertIn(complaint, error)


def samples_text(samples):
    return base64.b64encode(struct.pack("<%dh" % len(samples), *samples)).decode("ascii")


class SampledSounds(unittest.TestCase):
    # Samples of every byte pattern that matters: both ends of the range, sign bits in
    # either byte, and lengths that pad the base64 with none, one and two '='.
    SAMPLES = [0, 1, -1, 255, 256, -256, 32767, -32768, 12345, -12345, 0]

    def test_the_samples_are_stored_as_given_at_their_rate(self):
        for rate, flags in ((5512, 0x32), (11025, 0x36), (22050, 0x3a), (44100, 0x3e)):
            for count in (len(self.SAMPLES), len(self.SAMPLES) - 1, len(self.SAMPLES) - 2, 1):
                samples = self.SAMPLES[:count]
                with self.subTest(rate=rate, count=count):
                    data, error = write_scene(sound_scene({"id": 9, "rate": rate,
                                                           "samples": samples_text(samples)}))
                    self.assertIsNotNone(data, error)
                    body = Movie(data).find(14)[0].body
                    self.assertEqual(struct.unpack_from("<HBI", body), (9, flags, count))
                    self.assertEqual(body[7:], struct.pack("<%dh" % count, *samples))

    def test_a_sound_with_unusable_samples_or_rate_is_refused(self):
        two = samples_text([5, -5])
        for sound, complaint in (({"id": 9, "samples": two}, "needs a rate and samples"),
                                 ({"id": 9, "rate": 8000, "samples": two}, "5512, 11025, 22050 or 44100"),
                                 ({"id": 9, "rate": 22050, "samples": ""}, "one or more 16-bit samples"),
                                 ({"id": 9, "rate": 22050, "samples": "AAAA"}, "one or more 16-bit samples"),
                                 ({"id": 9, "rate": 22050, "samples": "AAA"}, "whole groups of four"),
                                 ({"id": 9, "rate": 22050, "samples": "AA*A"}, "expected base64"),
                                 ({"id": 9, "rate": 22050, "samples": "A=AA"}, "expected base64"),
                                 ({"id": 9, "rate": 22050, "samples": two, "tone": 440}, "unknown key")):
            with self.subTest(sound=sound):
                data, error = write_scene(sound_scene(sound))
                self.assertIsNone(data)
                self.assertIn(complaint, error)


def font_scene(font):
    return {"version": 16, "size": [100, 100], "frames": [{"tags": [{"font": font}]}]}


class FaceFonts(unittest.TestCase):
    def test_a_face_becomes_a_font_of_the_characters_asked_for(self):
        for face, bold in (("DejaVuSans", False), ("DejaVuSans-Bold", True)):
            with self.subTest(face=face):
                data, error = write_scene(font_scene({"id": 4, "face": face, "characters": "A b", "bold": bold}))
                self.assertIsNotNone(data, error)
                body = Movie(data).find(75)[0].body
                ident, flags, _language, name_length = struct.unpack_from("<HBBB", body)
                self.assertEqual(ident, 4)
                self.assertEqual(body[5:5 + name_length], b"DejaVu Sans")
                self.assertEqual(bool(flags & 0x01), bold)
                self.assertTrue(flags & 0x80, "with its layout")
                glyphs = struct.unpack_from("<H", body, 5 + name_length)[0]
                self.assertEqual(glyphs, 3)

    def test_a_face_outside_the_font_folder_or_repeated_characters_are_refused(self):
        for font, complaint in (({"id": 4, "face": "../../etc/passwd", "characters": "A"}, "letters, digits"),
                                ({"id": 4, "face": "DejaVuSans/x", "characters": "A"}, "letters, digits"),
                                ({"id": 4, "face": "NoSuchFace", "characters": "A"}, "cannot read"),
                                ({"id": 4, "face": "DejaVuSans", "characters": "ABA"}, "twice"),
                                ({"id": 4, "face": "DejaVuSans", "characters": "\u00e9"}, "printable ASCII"),
                                ({"id": 4, "face": "DejaVuSans"}, "needs a face and characters")):
            with self.subTest(font=font):
                data, error = write_scene(font_scene(font))
                self.assertIsNone(data)
                self.assertIn(complaint, error)


class TextFields(unittest.TestCase):
    def write_field(self, field):
        data, error = write_scene({"version": 16, "size": [100, 100], "frames": [{"tags": [
            {"font": {"id": 7, "face": "DejaVuSans", "characters": "Hole 1"}}, {"editText": field}]}]})
        self.assertIsNotNone(data, error)
        return Movie(data).find(37)[0].body

    def test_a_field_writes_the_fields_it_was_given_and_their_bits(self):
        body = self.write_field({"id": 8, "bounds": [0, 2000, 0, 400], "flags": 0x1108, "font": [7, 240],
                                 "color": "#102030", "maxChars": 12, "variable": "score",
                                 "layout": {"align": 1, "leftMargin": 5, "rightMargin": 6, "indent": -7,
                                            "leading": 40},
                                 "text": "Hole 1"})
        self.assertEqual(struct.unpack_from("<H", body)[0], 8)
        bounds, pos = read_rect(body, 2)
        self.assertEqual(bounds, (0, 2000, 0, 400))
        flags = struct.unpack_from("<H", body, pos)[0]
        self.assertEqual(flags, 0x1108 | 0x0001 | 0x0002 | 0x0004 | 0x0080 | 0x2000)
        self.assertEqual(struct.unpack_from("<HH", body, pos + 2), (7, 240))
        self.assertEqual(body[pos + 6:pos + 10], b"\x10\x20\x30\xff")
        self.assertEqual(struct.unpack_from("<HBHHhh", body, pos + 10), (12, 1, 5, 6, -7, 40))
        self.assertEqual(body[pos + 21:], b"score\0Hole 1\0")

    def test_a_bare_field_has_no_has_bits_and_an_empty_variable(self):
        body = self.write_field({"id": 8})
        _, pos = read_rect(body, 2)
        self.assertEqual(struct.unpack_from("<H", body, pos)[0], 0)
        self.assertEqual(body[pos + 2:], b"\0")

    def test_a_field_with_an_unknown_key_or_a_bad_font_pair_is_refused(self):
        for field, complaint in (({"id": 8, "size": 3}, "unknown key"),
                                 ({"id": 8, "font": [7]}, "expected [font, height in twips]"),
                                 ({"id": 8, "layout": {"align": 4}}, "from 0 to 3")):
            with self.subTest(field=field):
                data, error = write_scene({"version": 16, "frames": [{"tags": [{"editText": field}]}]})
                self.assertIsNone(data)
                self.assertIn(complaint, error)


def tag_cut(movie):
    return any(t.cut and not t.length & 0x80000000 for t in movie.tags) and movie.tags[-1].code != 0


def morph_end_edges_cut(tag):
    """Whether a morph tag's end edges run past its body before their end record."""
    body, pos = tag.body, 2
    for _ in range(4 if tag.code == 84 else 2):
        _, pos = read_rect(body, pos)
    pos += 1 if tag.code == 84 else 0
    bits = BitReader(body, pos + 4 + struct.unpack_from("<I", body, pos)[0])
    try:
        bits.ub(8)  # the end shape's index widths, both 0
        while True:
            if bits.ub(1):
                straight, n = bits.ub(1), bits.ub(4) + 2
                fields = 4
                if straight:
                    fields = 2 if bits.ub(1) else 1
                    if fields == 1:
                        bits.ub(1)  # vertical or horizontal
                for _ in range(fields):
                    bits.sb(n)
            elif style_change_flags(bits) == 0:
                return False
    except IndexError:
        return True


def fault_checks():
    return {
        "cut-tag": lambda data, movie: tag_cut(movie) and movie.header.file_length == len(data),
        "length-with-bit-31": lambda data, movie: any(t.long_form and t.length & 0x80000000 for t in movie.tags),
        "tag-code-100": lambda data, movie: 100 in movie.codes(),
        "tag-code-254": lambda data, movie: 254 in movie.codes(),
        "lower-case-signature": lambda data, movie: data[:3] == b"fws",
        "file-length-under-8": lambda data, movie: movie.header.file_length < 8,
        "trailing-bytes": lambda data, movie: 8 <= movie.header.file_length < len(data),
        "oversized-file-length": lambda data, movie: movie.header.file_length > len(data),
        "bad-style-index": lambda data, movie: any(
            (lambda s: s[1] > s[2])(first_style_selection(shape)) for shape in movie.find(2)),
        # Id, menu flag and action offset, then the first record's flags, id and depth.
        "cut-button-record": lambda data, movie: any(len(t.body) == 10 for t in movie.find(34)),
        "cut-morph-record": lambda data, movie: any(morph_end_edges_cut(t) for t in movie.find(46) + movie.find(84)),
    }


# The scene each fault is written into: one that holds what the fault breaks.
def fault_scene(fault):
    return {"cut-button-record": "button.json", "cut-morph-record": "morph.json"}.get(fault, "two-frames.json")


class Faults(unittest.TestCase):
    def test_each_switch_gives_its_fault_and_no_other(self):
        checks = fault_checks()
        sound = write("two-frames.json")
        sound_movie = Movie(sound)
        self.assertEqual(sound_movie.codes(), [69, 2, 26, 1, 26, 1, 0])
        sound_others = [write(name) for name in ("button.json", "morph.json")]
        for name, check in checks.items():
            self.assertFalse(check(sound, sound_movie), name)
            for other in sound_others:
                self.assertFalse(check(other, Movie(other)), name)
        for fault in checks:
            data = write(fault_scene(fault), "--fault", fault)
            movie = Movie(data)
            found = [name for name, check in checks.items() if check(data, movie)]
            self.assertEqual(found, [fault])

    def test_the_usage_lists_every_fault(self):
        result = subprocess.run([SWFWRITE], capture_output=True, text=True)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(sorted(result.stderr.split("faults:")[1].split()), sorted(fault_checks()))

    def test_a_cut_tag_is_cut_inside_its_body(self):
        movie = Movie(write("two-frames.json", "--fault", "cut-tag"))
        last = movie.tags[-1]
        self.assertEqual(last.code, 26)
        self.assertGreater(len(last.body), 0)
        self.assertLess(len(last.body), last.length)


def png_pixels(path):
    """The pixels, as RGBA, of an 8-bit non-interlaced RGB or RGBA PNG."""
    data = read_file(path)
    pos, idat, width, height, channels = 8, b"", 0, 0, 4
    while pos < len(data):
        length, kind = struct.unpack_from(">I4s", data, pos)
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, color, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            assert depth == 8 and color in (2, 6) and interlace == 0
            channels = 4 if color == 6 else 3
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    raw, stride, rows = zlib.decompress(idat), width * channels, []
    previous = bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        rows.append(line)
        previous = line
    return lambda x, y: tuple(rows[y][x * channels:(x + 1) * channels]) + ((255,) if channels == 3 else ())


class Pictures(unittest.TestCase):
    def render(self, scene_name, frames):
        holder = tempfile.TemporaryDirectory()
        self.addCleanup(holder.cleanup)
        folder = holder.name
        subprocess.run([SWFWRITE, scene(scene_name), "-o", os.path.join(folder, "out.swf"), "--svg", folder],
                       check=True)
        pictures = []
        for frame in range(1, frames + 1):
            png = os.path.join(folder, "frame-%d.png" % frame)
            subprocess.run(["rsvg-convert", os.path.join(folder, "frame-%d.svg" % frame), "-o", png], check=True)
            pictures.append(png_pixels(png))
        return pictures

    def assertColor(self, actual, expected):
        self.assertEqual(actual[3], 255)
        for a, e in zip(actual[:3], expected):
            self.assertLessEqual(abs(a - e), 1, (actual, expected))

    def test_each_frame_shows_its_display_list(self):
        first, second = self.render("pixels.json", 2)
        blue, red, green, yellow = (0, 0, 255), (255, 0, 0), (0, 255, 0), (255, 255, 0)
        self.assertColor(first(30, 30), blue)
        self.assertColor(first(10, 10), red)
        self.assertColor(first(60, 10), green)      # colour transform with add terms
        self.assertColor(first(10, 70), yellow)     # inside the clip layer
        self.assertColor(first(30, 70), blue)       # outside it
        self.assertColor(first(60, 70), (127, 0, 100))  # the sprite's transform, then its placement's
        self.assertColor(first(85, 25), (255, 0, 255))  # the bitmap's pixels, colour-transformed
        self.assertColor(first(95, 25), (0, 255, 255))
        self.assertColor(first(85, 35), (255, 255, 255))
        self.assertColor(first(95, 35), blue)
        self.assertColor(first(90, 70), (128, 128, 128))  # a smoothed bitmap
        self.assertColor(second(10, 10), blue)      # removed
        self.assertColor(second(60, 10), blue)      # moved away
        self.assertColor(second(60, 55), green)     # moved, keeping its colour transform

    def test_a_morph_shows_its_shape_and_colours_at_its_ratio(self):
        start, end, middle = self.render("morph.json", 3)
        white = (255, 255, 255)
        self.assertColor(start(10, 10), (255, 0, 0))
        self.assertColor(start(25, 10), white)
        self.assertColor(end(35, 35), (0, 0, 255))
        self.assertColor(middle(25, 25), (128, 0, 127))
        self.assertColor(middle(35, 10), white)

    def test_lines_scale_with_their_matrix_unless_they_are_hairlines_or_keep_their_width(self):
        (picture,) = self.render("strokes.json", 1)
        column = [picture(40, y)[:3] for y in range(100)]
        def rows_of(color):
            return [y for y, pixel in enumerate(column) if pixel == color]
        self.assertEqual(rows_of((255, 0, 0)), list(range(15, 25)))  # 5 pixels wide, doubled
        self.assertEqual(rows_of((0, 255, 0)), list(range(45, 55)))  # 10 pixels at any scale
        self.assertEqual(rows_of((0, 0, 0)), [80])                   # one pixel at any scale


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--swfwrite", required=True)
    arguments, rest = parser.parse_known_args()
    SWFWRITE = arguments.swfwrite
    unittest.main(argv=[sys.argv[0]] + rest)
