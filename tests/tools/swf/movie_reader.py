"""An independent reader of movie files for the writer's tests: the header,
the three containers, the frame header and the tag stream, written from the
file format and sharing nothing with the writer."""

import lzma
import struct
import zlib


class BitReader:
    """MSB-first bit fields over bytes, from a byte position."""

    def __init__(self, data, pos=0):
        self.data, self.pos, self.bit = data, pos, 0

    def ub(self, n):
        value = 0
        for _ in range(n):
            byte = self.data[self.pos]
            value = (value << 1) | ((byte >> (7 - self.bit)) & 1)
            self.bit += 1
            if self.bit == 8:
                self.bit, self.pos = 0, self.pos + 1
        return value

    def sb(self, n):
        value = self.ub(n)
        if n and value & (1 << (n - 1)):
            value -= 1 << n
        return value

    def align(self):
        if self.bit:
            self.bit, self.pos = 0, self.pos + 1
        return self.pos


def read_rect(data, pos):
    bits = BitReader(data, pos)
    n = bits.ub(5)
    rect = tuple(bits.sb(n) for _ in range(4))
    return rect, bits.align()


class Header:
    def __init__(self, data):
        self.signature = data[:3]
        self.version = data[3]
        self.file_length = struct.unpack_from("<I", data, 4)[0]


def uncompressed(data):
    """The whole file as it would be stored uncompressed: FWS header bytes and
    the body, decompressed with zlib or a raw LZMA1 stream."""
    signature = data[:3].upper()
    if signature == b"FWS":
        return data
    if signature == b"CWS":
        return data[:8] + zlib.decompressobj().decompress(data[8:])
    compressed_length = struct.unpack_from("<I", data, 8)[0]
    properties = data[12]
    dict_size = struct.unpack_from("<I", data, 13)[0]
    lc, rest = properties % 9, properties // 9
    lp, pb = rest % 5, rest // 5
    decoder = lzma.LZMADecompressor(
        format=lzma.FORMAT_RAW,
        filters=[{"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": lc, "lp": lp, "pb": pb}])
    return data[:8] + decoder.decompress(data[17:17 + compressed_length])


class Tag:
    def __init__(self, code, length, header_pos, body_pos, long_form, data):
        self.code, self.length, self.long_form = code, length, long_form
        self.header_pos, self.body_pos = header_pos, body_pos
        self.body = data[body_pos:body_pos + length]
        self.cut = body_pos + length > len(data)
        self.children = []

    def __repr__(self):
        return "Tag(%d, %d)" % (self.code, self.length)


def walk_tags(data, pos, end=None):
    """The tags from pos up to the End tag, the end of the data, or a header
    that cannot be followed (a length with bit 31 set, a cut body). A sprite's
    own tags are its children."""
    end = len(data) if end is None else end
    tags = []
    while pos + 2 <= end:
        header_pos = pos
        code_and_length = struct.unpack_from("<H", data, pos)[0]
        pos += 2
        code, length, long_form = code_and_length >> 6, code_and_length & 0x3F, False
        if length == 0x3F:
            if pos + 4 > end:
                break
            length, long_form = struct.unpack_from("<I", data, pos)[0], True
            pos += 4
        tag = Tag(code, length, header_pos, pos, long_form, data[:end])
        tags.append(tag)
        if length & 0x80000000 or tag.cut:
            break
        if code == 39:
            tag.children = walk_tags(data, pos + 4, pos + length)
        pos += length
        if code == 0:
            break
    return tags


class Movie:
    def __init__(self, data):
        self.data = data
        self.header = Header(data)
        self.body = uncompressed(data)
        self.frame_size, pos = read_rect(self.body, 8)
        self.frame_rate, self.frame_count = struct.unpack_from("<HH", self.body, pos)
        self.first_tag = pos + 4
        self.tags = walk_tags(self.body, self.first_tag)

    def codes(self):
        def flat(tags):
            out = []
            for tag in tags:
                out.append(tag.code)
                if tag.children:
                    out.append([child.code for child in tag.children])
            return out
        return flat(self.tags)

    def find(self, code):
        return [tag for tag in self.tags if tag.code == code]


def c_string(data, pos):
    end = data.index(b"\0", pos)
    return data[pos:end].decode("utf-8"), end + 1


def encoded_u32(data, pos):
    value, shift = 0, 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80 or shift == 35:
            return value, pos


def style_change_flags(bits):
    """A non-edge shape record's five flags (0 for the end record), its move read."""
    flags = bits.ub(5)
    if flags & 1:
        n = bits.ub(5)
        bits.sb(n), bits.sb(n)
    return flags


def first_style_selection(shape_tag):
    """For a DefineShape (1-3) tag: the count of its fill styles and lines
    and the first style index its records select, as (kind, index, count)."""
    body = shape_tag.body
    version = {2: 1, 22: 2, 32: 3}[shape_tag.code]
    _, pos = read_rect(body, 2)
    color_size = 4 if version >= 3 else 3
    fills = body[pos]
    pos += 1
    for _ in range(fills):
        kind = body[pos]
        pos += 1
        if kind != 0:
            raise ValueError("this reader knows solid fills only")
        pos += color_size
    lines = body[pos]
    pos += 1 + lines * (2 + color_size)
    bits = BitReader(body, pos)
    fill_bits, line_bits = bits.ub(4), bits.ub(4)
    while True:
        if bits.ub(1):
            raise ValueError("an edge before any style selection")
        flags = style_change_flags(bits)
        if flags == 0:
            return None
        if flags & 2:
            return ("fill0", bits.ub(fill_bits), fills)
        if flags & 4:
            return ("fill1", bits.ub(fill_bits), fills)
        if flags & 8:
            return ("line", bits.ub(line_bits), lines)
