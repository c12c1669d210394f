#!/usr/bin/env python3
"""Seeds of the video frame targets, written into <seeds>/<target>: a few pictures of
ffmpeg's moving test pattern encoded as Spark (fuzz_spark_frame) and as both screen video
versions (fuzz_screen_video_frame), framed as the targets read them. Writes nothing when
ffmpeg is absent."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile


def flv_video_payloads(data):
    at = struct.unpack(">I", data[5:9])[0] + 4
    while at + 11 <= len(data):
        size = int.from_bytes(data[at + 1:at + 4], "big")
        if data[at] == 9 and size:
            yield data[at + 11:at + 11 + size]
        at += 11 + size + 4


def encode(folder, codec, size, frames, options):
    path = os.path.join(folder, "seed.flv")
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                    "testsrc2=size=%s:rate=25" % size, "-frames:v", str(frames), "-an", "-c:v", codec]
                   + options + [path], check=True)
    with open(path, "rb") as flv:
        return list(flv_video_payloads(flv.read()))


def framed(pictures):
    return b"".join(struct.pack(">H", len(p)) + p for p in pictures)


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def main():
    seeds = sys.argv[1]
    if not shutil.which("ffmpeg"):
        return
    with tempfile.TemporaryDirectory() as work:
        for name, size, options in [("qcif", "176x144", ["-q:v", "6", "-g", "3"]),
                                    ("small", "48x32", ["-q:v", "2", "-g", "2", "-flags", "+mv4"])]:
            width, height = (int(v) for v in size.split("x"))
            payloads = encode(work, "flv", size, 4, options)
            # Spark pictures start after the frame type and codec byte.
            header = bytes((0, (width - 1) & 255, (height - 1) & 255))
            write(os.path.join(seeds, "fuzz_spark_frame"), name, header + framed(p[1:] for p in payloads))
        for name, codec in (("screen1", "flashsv"), ("screen2", "flashsv2")):
            payloads = encode(work, codec, "64x48", 3, ["-g", "2"])
            write(os.path.join(seeds, "fuzz_screen_video_frame"), name, framed(payloads))


if __name__ == "__main__":
    main()
