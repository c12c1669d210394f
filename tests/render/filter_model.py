"""An independent numpy model of the colour-matrix and convolution filters: runs the
render tests' case writer, recomputes every case from its source and parameters and
compares the result bytes."""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pixel_model import Tally, load, report, written_cases  # noqa: E402


def unpremultiply(p):
    """Red, green and blue through 65280 / alpha; 0 and opaque words as they are."""
    a = p >> 24
    t = np.where(a == 0, 0, 65280 // np.maximum(a, 1))
    out = p & 0xFF000000
    for shift in (16, 8, 0):
        out = out | ((((p >> shift) & 255) * t + 127) >> 8) << shift
    return np.where((p == 0) | (a == 255), p, out)


def scale(p, f):
    """Each of the four bytes times f / 255, rounded; f 0 gives 0 and 255 the word."""
    out = np.zeros_like(p)
    for shift in (24, 16, 8, 0):
        v = ((p >> shift) & 255) * f
        out = out | (((v + ((v + 127) >> 8) + 128) >> 8) << shift)
    return np.where(f == 0, 0, np.where(f == 255, p, out))


def readable(p, kind):
    return unpremultiply(p) if kind == 2 else p | 0xFF000000


def write(rgb_alpha, kind):
    r, g, b, a = rgb_alpha
    colour = 0xFF000000 | (r << 16) | (g << 8) | b
    return scale(colour, a) if kind == 2 else colour


def model_matrix(src, src_kind, dst_kind, m):
    m32 = np.array(m, dtype=np.float32)
    alpha_only = (m32[0] == 1 and m32[6] == 1 and m32[12] == 1 and 0 <= m32[18] <= 1 and
                  all(m32[i] == 0 for i in range(20) if i not in (0, 6, 12, 18)))
    if alpha_only:
        f = int(np.trunc(np.float64(m32[18]) * 256))
        return (((src & 0x00FF00FF) * f >> 8) & 0x00FF00FF) | ((((src >> 8) & 0x00FF00FF) * f) & 0xFF00FF00)
    fixed = True
    for row in range(4):
        multipliers = m32[row * 5:row * 5 + 4].astype(np.float64)
        offset = np.float64(m32[row * 5 + 4])
        pos = 2048 * multipliers[multipliers > 0].sum() + 4 * max(offset, 0)
        neg = 2048 * multipliers[multipliers < 0].sum() + 4 * min(offset, 0)
        if pos > 32000 or neg < -32000:
            fixed = False
    p = readable(src, src_kind)
    a, r, g, b = [(p >> s) & 255 for s in (24, 16, 8, 0)]
    channels = []
    for row in range(4):
        if fixed:
            f = [int(np.rint(np.float32(m32[row * 5 + i]) * np.float32(2048))) for i in range(5)]
            v = (f[0] * r + f[1] * g + f[2] * b + f[3] * a + f[4]) >> 11
        else:
            e = [np.float64(m32[row * 5 + i]) for i in range(5)]
            v = np.rint(e[0] * r + e[1] * g + e[2] * b + e[3] * a + e[4]).astype(np.int64)
        channels.append(np.clip(v, 0, 255))
    nr, ng, nb, na = channels
    out = write((nr, ng, nb, na), dst_kind)
    zr, zg, zb, za = [int(np.clip(np.rint(np.float64(m32[i])), 0, 255)) for i in (4, 9, 14, 19)]
    z = 0xFF000000 | (zr << 16) | (zg << 8) | zb
    if dst_kind == 2:
        z = int(scale(np.array([z], dtype=np.int64), za)[0])
    return np.where(p == 0, z, out)


def channel(value):
    """lrintf of a float, 0 for anything not above 0, 255 from 255 on."""
    rounded = np.rint(value).astype(np.int64)
    return np.where(~(value > 0), 0, np.where(value >= 255, 255, rounded))


def model_convolution(src, src_kind, dst_kind, columns, rows, divisor, bias, clamp, preserve, colour, kernel):
    h, w = src.shape
    p = readable(src, src_kind)
    inverse = np.float32(1) if divisor == 0 else np.float32(1) / np.float32(divisor)
    b = np.float32(bias) - np.float32(0.499)
    ys, xs = np.mgrid[0:h, 0:w]
    sums = [np.zeros((h, w), dtype=np.float32) for _ in range(4)]

    def sample(sx, sy):
        if clamp:
            return p[np.clip(sy, 0, h - 1), np.clip(sx, 0, w - 1)]
        inside = (sx >= 0) & (sy >= 0) & (sx < w) & (sy < h)
        return np.where(inside, p[np.clip(sy, 0, h - 1), np.clip(sx, 0, w - 1)], colour)

    for j in range(rows):
        for i in range(columns):
            k = np.float32(kernel[j * columns + i])
            if k == 0:
                continue
            tap = sample(xs - columns // 2 + i, ys - rows // 2 + j)
            for c, shift in enumerate((24, 16, 8, 0)):
                sums[c] = sums[c] + ((tap >> shift) & 255).astype(np.float32) * k
    sa, sr, sg, sb = [b + inverse * s for s in sums]
    r, g, bl = channel(sr), channel(sg), channel(sb)
    if dst_kind != 2:
        return 0xFF000000 | (r << 16) | (g << 8) | bl
    alpha = (sample(xs, ys) >> 24) if preserve else channel(sa)
    return scale(0xFF000000 | (r << 16) | (g << 8) | bl, alpha)


def main():
    tally = Tally()
    with written_cases("FILTER_MODEL_DIR", "FilterModel.*") as (folder, lines):
        for fields in lines:
            name, w, h, src_kind, dst_kind, kind = fields[0], int(fields[1]), int(fields[2]), \
                int(fields[3]), int(fields[4]), fields[5]
            src = load(folder, name + ".source", w, h)
            if kind == "matrix":
                want = model_matrix(src, src_kind, dst_kind, [float(v) for v in fields[6:26]])
            else:
                columns, rows = int(fields[6]), int(fields[7])
                divisor, bias = float(fields[8]), float(fields[9])
                clamp, preserve, colour = fields[10] == "1", fields[11] == "1", int(fields[12])
                kernel = [float(v) for v in fields[13:]]
                want = model_convolution(src, src_kind, dst_kind, columns, rows, divisor, bias, clamp, preserve,
                                         colour, kernel)
            tally.add(report(f"{name} ({' '.join(fields[5:12])})", load(folder, name + ".result", w, h), want))
    return tally.exit_code()


if __name__ == "__main__":
    sys.exit(main())
