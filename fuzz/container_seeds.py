#!/usr/bin/env python3
"""Seeds of the targets whose inputs are files of a container format, written into
<seeds>/<target>: ID3 tags (fuzz_id3), database files made by the sqlite3 module
(fuzz_sql_connection), and, from fuzz_movie's seed movies, their font tags' bodies
(fuzz_movie_font) and the movies under declared lengths (fuzz_declared_load)."""
import os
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


def main():
    seeds = sys.argv[1]
    id3_seeds(os.path.join(seeds, "fuzz_id3"))
    sql_seeds(os.path.join(seeds, "fuzz_sql_connection"))
    movie_seeds(os.path.join(seeds, "fuzz_movie"), os.path.join(seeds, "fuzz_movie_font"),
                os.path.join(seeds, "fuzz_declared_load"))


if __name__ == "__main__":
    main()
