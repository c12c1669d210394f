"""An independent numpy model of the bitmap copies and colour transforms: runs the
render tests' case writer, recomputes every case from its inputs and compares the
result bytes."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pixel_model import Tally, load, report, written_cases  # noqa: E402


def channels(p):
    return [(p >> s) & 255 for s in (24, 16, 8, 0)]


def pack(a, r, g, b):
    return (a << 24) | (r << 16) | (g << 8) | b


def over(src, dst):
    """Premultiplied source-over with the two-lane rounding."""
    a = src >> 24
    keep = 256 - a
    low, high = dst & 0x00FF00FF, (dst >> 8) & 0x00FF00FF
    mixed = ((((low * keep) >> 8) & 0x00FF00FF) + (src & 0x00FF00FF)) | (((high * keep) & 0xFF00FF00) + (src & 0xFF00FF00))
    return np.where(a == 0, dst, np.where(a == 255, src, mixed))


def scale_lanes(p, m):
    return ((((p & 0x00FF00FF) * m) >> 8) & 0x00FF00FF) | ((((p >> 8) & 0x00FF00FF) * m) & 0xFF00FF00)


def model_copy(d, s, al, dst_kind, src_kind, rect, point, use_alpha, alpha_point, merge):
    out = d.copy()
    x0, x1 = sorted(rect[0:2])
    y0, y1 = sorted(rect[2:4])
    sh, sw = s.shape
    dh, dw = d.shape
    ah, aw = al.shape
    for y in range(max(y0, 0), min(y1, sh)):
        for x in range(max(x0, 0), min(x1, sw)):
            tx, ty = x - x0 + point[0], y - y0 + point[1]
            if not (0 <= tx < dw and 0 <= ty < dh):
                continue
            p = int(s[y, x])
            if src_kind == 1:
                p |= 0xFF000000
            if use_alpha:
                axx, ayy = x - x0 + alpha_point[0], y - y0 + alpha_point[1]
                if not (0 <= axx < aw and 0 <= ayy < ah):
                    continue
                a = int(al[ayy, axx]) >> 24
                p = 0 if a == 0 else p if a == 255 else int(scale_lanes(np.int64(p), a))
            replace = not merge and dst_kind == 2 and (src_kind == 2 or use_alpha)
            if replace:
                out[ty, tx] = p
            elif src_kind == 1 and not use_alpha:
                out[ty, tx] = p
            else:
                out[ty, tx] = int(over(np.int64(p), np.int64(out[ty, tx])))
    return out


def channel_table(multiplier, offset):
    i = np.arange(256, dtype=np.int64)
    return np.clip((offset * 256 + i * multiplier) >> 8, 0, 255)


def model_transform(d, kind, rect, mults, offsets):
    out = d.copy()
    h, w = d.shape
    x0, x1, y0, y1 = max(rect[0], 0), min(rect[1], w), max(rect[2], 0), min(rect[3], h)
    if x0 >= x1 or y0 >= y1:
        return out
    block = d[y0:y1, x0:x1]
    am, rm, gm, bm = mults
    ao, ro, go, bo = offsets
    forced = 0xFF000000 if kind == 1 else 0
    if (rm, gm, bm) == (256, 256, 256) and offsets == (0, 0, 0, 0):
        out[y0:y1, x0:x1] = scale_lanes(block, int(np.clip(am, 0, 256))) | forced
        return out
    tables = [channel_table(m, o) for m, o in zip(mults, offsets)]
    a, r, g, b = channels(block)
    if am < 256 or ao < 0 or kind == 2:
        reciprocal = np.array([0] + [65280 // v for v in range(1, 256)], dtype=np.int64)
        new_alpha = tables[0][a]

        def recolour(table, c):
            straight = np.where(a >= 255, c, (c * reciprocal[a] >> 8) & 255)
            return table[straight] * (new_alpha + 1) >> 8

        result = pack(new_alpha, recolour(tables[1], r), recolour(tables[2], g), recolour(tables[3], b))
        result = np.where(new_alpha == 0, 0, result)
    else:
        result = pack(tables[0][a], tables[1][r], tables[2][g], tables[3][b])
    out[y0:y1, x0:x1] = result | forced
    return out


def premultiply(argb):
    """scaleColorARGB(argb | 0xFF000000, alpha): every channel times alpha / 255, rounded."""
    a = argb >> 24
    out = np.zeros_like(argb)
    for shift in (0, 8, 16, 24):
        c = 255 if shift == 24 else (argb >> shift) & 255
        out |= ((2 * c * a + 255) // 510) << shift
    return out


def unpremultiply(p):
    a = p >> 24
    t = np.where(a == 0, 0, 65280 // np.maximum(a, 1))
    out = p & 0xFF000000
    for shift in (0, 8, 16):
        out |= ((((p >> shift) & 255) * t + 127) >> 8) << shift
    return np.where((p == 0) | (a == 255), p, out)


def readable(p, kind):
    return unpremultiply(p) if kind == 2 else p | 0xFF000000


def stored(v, kind):
    return premultiply(v & 0xFFFFFFFF) if kind == 2 else (v | 0xFF000000) & 0xFFFFFFFF


def copy_spans(rect, point, source_shape, destination_shape):
    """The source and destination slices of a clipped copy, or None."""
    x0, x1 = sorted(rect[0:2])
    y0, y1 = sorted(rect[2:4])
    (sh, sw), (dh, dw) = source_shape, destination_shape
    dx, dy = point[0] - x0, point[1] - y0
    x0, x1 = max(x0, 0, -dx), min(x1, sw, dw - dx)
    y0, y1 = max(y0, 0, -dy), min(y1, sh, dh - dy)
    if x0 >= x1 or y0 >= y1:
        return None
    return (slice(y0, y1), slice(x0, x1)), (slice(y0 + dy, y1 + dy), slice(x0 + dx, x1 + dx))


TESTS = [np.less, np.greater, np.equal, np.not_equal, np.less_equal, np.greater_equal]
CHANNEL_SHIFTS = {1: 16, 2: 8, 4: 0, 8: 24}


def model_channel_operation(op, d, s, dk, sk, rect, point, n, tables):
    """The expected destination and, for threshold, the count of pixels that passed."""
    out = d.copy()
    spans = copy_spans(rect, point, s.shape, d.shape)
    if spans is None:
        return out, 0
    src, dst = s[spans[0]], out[spans[1]]
    forced = 0 if dk == 2 else 0xFF000000
    count = 0
    if op == "threshold":
        against, colour, mask, test, copy_source = n[1], n[2], n[3], n[4], n[5]
        hit = TESTS[test](src & mask, against & mask)
        count = int(hit.sum())
        result = np.where(hit, colour | forced, (src | forced) if copy_source else dst)
    elif op == "palette":
        p = readable(src, sk)
        present = n[0]
        parts = []
        for i, (shift, keep) in enumerate(((16, 0xFF0000), (8, 0xFF00), (0, 0xFF), (24, 0xFF000000))):
            parts.append(tables[i][(p >> shift) & 255] if present & (1 << i) else p & keep)
        result = stored(sum(parts) & 0xFFFFFFFF, dk)
    elif op == "merge":
        sp, dp = readable(src, sk), readable(dst, dk)
        mults = {16: n[0], 8: n[1], 0: n[2], 24: n[3]}
        v = 0
        for shift, m in mults.items():
            mixed = (((sp >> shift) & 255) * m + ((dp >> shift) & 255) * (256 - m)) >> 8 & 255
            v = v | ((mixed if dk == 2 or shift != 24 else 255) << shift)
        result = stored(v, dk)
    else:
        source_channel, destination_channel = n[0], n[1]
        sp, dp = readable(src, sk), readable(dst, dk)
        value = (sp >> CHANNEL_SHIFTS[source_channel]) & 255 if source_channel in CHANNEL_SHIFTS else 0 * sp
        if destination_channel in CHANNEL_SHIFTS:
            shift = CHANNEL_SHIFTS[destination_channel]
            dp = (dp & ~(255 << shift) & 0xFFFFFFFF) | (value << shift)
        result = stored(dp, dk)
    out[spans[1]] = result
    return out, count


def model_compare(a, b, ka, kb):
    pa_stored = a if ka == 2 else a | 0xFF000000
    pb_stored = b if kb == 2 else b | 0xFF000000
    if (pa_stored == pb_stored).all():
        return None
    pa, pb = readable(a, ka), readable(b, kb)
    colour = 0xFF000000
    for shift in (16, 8, 0):
        colour = colour | ((((pa >> shift) & 255) - ((pb >> shift) & 255)) & 255) << shift
    alpha_only = ((((pa >> 24) - (pb >> 24)) & 255) << 24) | 0xFFFFFF
    difference = np.where((pa & 0xFFFFFF) != (pb & 0xFFFFFF), colour, alpha_only)
    return np.where(pa_stored == pb_stored, 0, premultiply(difference))


def main():
    tally = Tally()
    with written_cases("BITMAPDATA_MODEL_DIR", "BitmapDataModel.*") as (folder, lines):
        tables = np.fromfile(os.path.join(folder, "tables"), dtype="<u4").astype(np.int64).reshape(4, 256)
        for f in lines:
            if f[0] == "copy":
                name = f[1]
                dw, dh, dk, sw, shh, sk, aw, ah, _ = map(int, f[2:11])
                after = f[11]
                n = list(map(int, f[12:]))
                d = load(folder, name + ".before", dw, dh)
                s = load(folder, name + ".source", sw, shh)
                al = load(folder, name + ".alpha", aw, ah)
                expected = model_copy(d, s, al, dk, sk, n[0:4], n[4:6], n[6] == 1, n[7:9], n[9] == 1)
            elif f[0] == "compare":
                name = f[1]
                w, h, ka, kb = map(int, f[2:6])
                a, b = load(folder, f[6], w, h), load(folder, f[7], w, h)
                model = model_compare(a, b, ka, kb)
                if (model is None) != (f[8] == "-"):
                    print(f"compare {name}: a result where the model has {'none' if model is None else 'one'}")
                    tally.add(False)
                    continue
                if model is None:
                    tally.add(True)
                    continue
                expected, after, dw, dh = model, f[8], w, h
            elif f[0] in ("threshold", "palette", "merge", "channel"):
                name = f[1]
                dw, dh, dk, sw, shh, sk = map(int, f[2:8])
                after = f[8]
                n = list(map(int, f[9:]))
                d = load(folder, name + ".before", dw, dh)
                s = load(folder, name + ".source", sw, shh)
                expected, count = model_channel_operation(f[0], d, s, dk, sk, n[0:4], n[4:6], n[6:], tables)
                if f[0] == "threshold" and count != n[6]:
                    print(f"threshold {name}: counted {n[6]}, model {count}")
                    tally.add(False)
                    continue
            else:
                name = f[1]
                w, h, k = map(int, f[2:5])
                after = f[5]
                n = list(map(int, f[6:]))
                d = load(folder, name + ".before", w, h)
                expected = model_transform(d, k, n[0:4], tuple(n[4:8]), tuple(n[8:12]))
                dw, dh = w, h
            tally.add(report(' '.join(f[:2]), load(folder, after, dw, dh), expected))
    return tally.exit_code()


if __name__ == "__main__":
    sys.exit(main())
