#!/usr/bin/env python3
"""Seeds of the targets whose inputs are files of a container format, written into
<seeds>/<target>: ID3 tags (fuzz_id3), database files made by the sqlite3 module
(fuzz_sql_connection), and, from fuzz_movie's seed movies, their font tags' bodies
(fuzz_movie_font), the movies under declared lengths (fuzz_declared_load), and FLV and
MP4 files made by ffmpeg when it is there (fuzz_flv_reader, fuzz_mp4_boxes), beside a
few made here."""
import os
import shutil
import subprocess
import sqlite3
import struct
import sys
import tempfile
import zlib


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data)


def id3_frame(frame_id, body):
    return frame_id.encode() + struct.pack(">IH", len(body), 0) + body


def id3v2(major, frames):
    body = b"".join(frames)
    size = bytes((len(body) >> shift) & 0x7F for shift in (21, 14, 7, 0))
    return b"ID3" + bytes((major, 0, 0)) + size + body


def id3_seeds(folder):
    frames = [id3_frame("TIT2", b"\x00Caf\xe9"), id3_frame("TPE1", b"\x01\xff\xfeA\x00\x3d\xd8\x00\xde"),
              id3_frame("TALB", b"\x02\x00A\x00B"), id3_frame("TYER", b"\x031999\x00x"),
              id3_frame("COMM", b"\x00engdesc\x00comment"), id3_frame("COMM", b"\x01eng\xff\xfe\x00\x00\xff\xfec\x00")]
    frame_header = b"\xff\xfb\x90\x00" + bytes(413)
    version1 = b"TAG" + b"Title".ljust(30, b"\0") + b"Artist".ljust(30, b"\0") + b"Album".ljust(30, b"\0")
    version1 += b"2001" + b"Comment".ljust(28, b"\0") + b"\x00\x07\x0c"
    write(folder, "v23-complete", b"\x01" + id3v2(3, frames) + frame_header + version1)
    write(folder, "v24-start", b"\x00" + id3v2(4, frames[:3]) + frame_header)
    write(folder, "v1-only", b"\x01" + frame_header + version1)


def database(path, statements, journal_mode=None):
    connection = sqlite3.connect(path)
    if journal_mode:
        connection.execute("pragma journal_mode = " + journal_mode)
    connection.executescript(statements)
    connection.commit()
    connection.close()
    with open(path, "rb") as made:
        return made.read()


def sql_seeds(folder):
    tables = ("create table t(id integer primary key, name text, blob blob, n real);"
              "create index t_name on t(name);"
              "create view v as select name from t;"
              "create trigger g after insert on t begin update t set n = 1 where id = new.id; end;"
              "insert into t values (1, 'one', x'00ff', 1.5), (2, 'two', zeroblob(700), null);")
    with tempfile.TemporaryDirectory() as scratch:
        write(folder, "tables", database(os.path.join(scratch, "a.db"), tables))
        write(folder, "wal", database(os.path.join(scratch, "b.db"), tables, "wal"))
        write(folder, "utf16", database(os.path.join(scratch, "c.db"), "pragma encoding = 'UTF-16le';" + tables))
        write(folder, "auto-vacuum", database(os.path.join(scratch, "d.db"),
                                              "pragma page_size = 512; pragma auto_vacuum = 1;" + tables))


def movie_tags(movie):
    """The tags (code, body) of a movie file in the plain or zlib container."""
    if movie[:3] == b"CWS":
        body = zlib.decompressobj().decompress(movie[8:])
    elif movie[:3] == b"FWS":
        body = movie[8:]
    else:
        return
    if not body:
        return
    at = (5 + 4 * (body[0] >> 3) + 7) // 8 + 4
    while at + 2 <= len(body):
        header = struct.unpack_from("<H", body, at)[0]
        code, length = header >> 6, header & 0x3F
        at += 2
        if length == 0x3F:
            if at + 4 > len(body):
                return
            length = struct.unpack_from("<I", body, at)[0]
            at += 4
        yield code, body[at:at + length]
        at += length
        if code == 0:
            return


def movie_seeds(movie_folder, font_folder, load_folder):
    kinds = {10: 0, 48: 1, 75: 2, 91: 3}
    for name in sorted(os.listdir(movie_folder)):
        with open(os.path.join(movie_folder, name), "rb") as seed:
            movie = seed.read()[1:]
        for index, (code, body) in enumerate(movie_tags(movie)):
            if code in kinds and len(body) > 2:
                write(font_folder, "%s-%d" % (name, index), bytes((kinds[code],)) + body[2:])
        # The movie as a load, declared as its length, as none and as 2 GB.
        for switches, declared in ((0x08, len(movie)), (0x14, 0xFFFFFFFF), (0x0C, 1 << 31)):
            write(load_folder, "%s-%x" % (name, declared), bytes((switches,)) + struct.pack("<I", declared) + movie)


def flv_tag(kind, timestamp, payload):
    return (bytes((kind,)) + struct.pack(">I", len(payload))[1:] + struct.pack(">I", timestamp & 0xFFFFFF)[1:] +
            bytes((timestamp >> 24, 0, 0, 0)) + payload + struct.pack(">I", len(payload) + 11))


def box(kind, body):
    return struct.pack(">I", len(body) + 8) + kind + body


def ffmpeg_file(arguments, suffix):
    """The bytes of a file ffmpeg makes from lavfi sources, or None without ffmpeg."""
    if not shutil.which("ffmpeg"):
        return None
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "out" + suffix)
        command = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=32x16:rate=5", "-f", "lavfi",
                   "-i", "sine=sample_rate=11025", "-t", "0.6"] + arguments + [path]
        if subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            return None
        with open(path, "rb") as made:
            return made.read()


def flv_seeds(folder):
    # The first byte is where the target cuts the file in two.
    header = b"FLV\x01\x05" + struct.pack(">I", 9) + struct.pack(">I", 0)
    tags = (flv_tag(18, 0, b"\x02\x00\x0aonMetaData\x08\x00\x00\x00\x00\x00\x00\x09") +
            flv_tag(8, 0, b"\xaf\x00\x12\x10") + flv_tag(9, 0, b"\x17\x00\x00\x00\x00\x01\x64") +
            flv_tag(9, 40, b"\x17\x01\x00\x00\x00\xaa") + flv_tag(8, 0x01000023, b"\xaf\x01\x21"))
    write(folder, "every-kind", b"\x80" + header + tags)
    for name, arguments in (("spark-aac", ["-c:v", "flv", "-c:a", "aac"]),
                            ("avc-mp3", ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "libmp3lame"])):
        made = ffmpeg_file(arguments + ["-f", "flv"], ".flv")
        if made:
            write(folder, name, b"\x40" + made)


def mp4_seeds(folder):
    for name, arguments in (("avc-aac", ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-bf", "2", "-c:a", "aac",
                                         "-metadata", "title=t", "-metadata", "track=1/2", "-movflags", "+faststart"]),
                            ("avc-aac-moov-last", ["-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"])):
        made = ffmpeg_file(arguments, ".mp4")
        if made:
            write(folder, name, made)
    write(folder, "empty-movie", box(b"ftyp", b"isom\x00\x00\x02\x00") + box(b"moov", box(b"trak", b"")))


def main():
    seeds = sys.argv[1]
    id3_seeds(os.path.join(seeds, "fuzz_id3"))
    sql_seeds(os.path.join(seeds, "fuzz_sql_connection"))
    movie_seeds(os.path.join(seeds, "fuzz_movie"), os.path.join(seeds, "fuzz_movie_font"),
                os.path.join(seeds, "fuzz_declared_load"))
    flv_seeds(os.path.join(seeds, "fuzz_flv_reader"))
    mp4_seeds(os.path.join(seeds, "fuzz_mp4_boxes"))


if __name__ == "__main__":
    main()
