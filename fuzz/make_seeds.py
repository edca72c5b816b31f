#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets into corpus/<target>/.

Seeds are small: a few dozen files of at most a few KB. Run it again after
changing a target's input format; the fuzzers grow their own corpora from
these in their working folders, which are not kept.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def u16(v):
    return struct.pack("<H", v & 0xFFFF)


def u32(v):
    return struct.pack("<I", v & 0xFFFFFFFF)


def chunk(tag, body, length=None):
    return tag + u32(len(body) if length is None else length) + body


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def chunk_seeds():
    # Even first byte: the rest is the buffer as it stands.
    raw = {
        "disk-only": chunk(b"DISK", b"A\0\0\0\xff"),
        "preview-then-disk": chunk(b"PRVW", bytes(40)) + chunk(b"DISK", b"A\0\0\0\xff"),
        "disk-length-past-end": chunk(b"DISK", b"A\0\0\0", 1000),
        "disk-header-only": b"DISK" + u32(5),
        "other-length-wraps": chunk(b"PRVW", b"xx", 0xFFFFFFF8) + chunk(b"DISK", b"\xff"),
        "lower-case-tag": chunk(b"disk", b"A\0\0\0\xff") + chunk(b"DISK", b"\x01"),
        "short-tail": chunk(b"PRVW", b"abc") + b"DISK\x01\x00",
        "empty-chunks": chunk(b"ABCD", b"") * 5 + chunk(b"DISK", b"", 0) + b"z",
    }
    for name, buf in raw.items():
        write("chunk", "raw-" + name, b"\x00" + buf)
    # Odd first byte: ops of the generator (see chunk_target.cpp).
    gen = {
        "matching-lengths": bytes([0x02, 10, 0x0B, 3, 0x01, 7]),
        "long-bodies": bytes([0x12, 0x00, 0x08, 0x10, 0x34, 0x12]),
        "near-4g": bytes([0x22, 3, 0x20, 5, 9, 0x00, 0]),
        "cut-header": bytes([0x02, 1, 0x28, 5, 1, 2, 3, 4]),
        "cut-end": bytes([0x02, 200, 0x00, 5, 0x30, 0x50, 0x00]),
        "raw-tags": bytes([0x07, 1, 2, 3, 4, 2, 0x00, 3]),
    }
    for name, ops in gen.items():
        write("chunk", "gen-" + name, b"\x01" + ops)


def main():
    chunk_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
