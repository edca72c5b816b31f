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


def pattern(size, seed):
    out = bytearray(size)
    x = (seed * 2654435761 + 1) & 0xFFFFFFFF
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


SIZES = [128, 256, 512, 1024, 4096]


def fdi(tracks, cylinders=None, heads=1, wp=0, extra=b"", data_offset=None,
        extra_length=None, signature=b"FDI"):
    """tracks: list of (sectors, reserved, track_offset or None); sectors: list of
    (c, h, r, code, sector_offset or None, data or None)."""
    headers = bytearray()
    data = bytearray()
    for sectors, reserved, track_offset in tracks:
        t_off = len(data) if track_offset is None else track_offset
        headers += u32(t_off) + u16(reserved) + bytes([len(sectors)])
        start = len(data)
        for c, h, r, code, s_off, payload in sectors:
            size = SIZES[code] if code < 5 else 0
            if payload is None:
                payload = pattern(size, c * 4096 + h * 256 + r)
            off = len(data) - start if s_off is None else s_off
            headers += bytes([c, h, r, code, (1 << code) & 0xFF]) + u16(off)
            if s_off is None:
                data += payload
    if cylinders is None:
        cylinders = len(tracks) // heads
    base = 14 + len(extra) + len(headers)
    dofs = base if data_offset is None else data_offset
    el = len(extra) if extra_length is None else extra_length
    head = signature + bytes([wp]) + u16(cylinders) + u16(heads) + u16(0) + u16(dofs) + u16(el)
    return head + extra + bytes(headers) + bytes(data)


def track(c, h, numbers, code=1):
    return ([(c, h, r, code, None, None) for r in numbers], 0, None)


def load_seeds():
    regular = [track(c, h, range(1, 5)) for c in range(2) for h in range(2)]
    raw = {
        "regular-2x2x4x256": fdi(regular, heads=2),
        "write-protected": fdi([track(0, 0, [1])], wp=0xFF),
        "size-codes-0-3": fdi([([(0, 0, r + 1, r, None, None) for r in range(4)], 0, None)]),
        "size-code-4": fdi([track(0, 0, [9], code=4)]),
        "size-code-5-skipped": fdi([([(0, 0, 1, 1, None, None), (0, 0, 2, 5, 0, b""),
                                      (0, 0, 3, 1, None, None)], 0, None)]),
        "id-cylinder-255": fdi([([(255, 0, 1, 1, None, None),
                                  (0, 0, 2, 1, None, None)], 0, None)]),
        # Side 1 with head 0 in its IDs, sectors interleaved: stays on side 1.
        "side-1-ids-head-0": fdi([track(c, 0, [1, 3, 2, 4]) for c in range(2) for _ in range(2)],
                                 heads=2),
        "id-says-other-cylinder": fdi([track(0, 0, [1]), ([(55, 1, 192, 3, None, None)], 0, None)],
                                      heads=2),
        "extra-header-16": fdi([track(0, 0, [1, 2])], extra=bytes(range(16))),
        "zero-cylinders-extra-past-end": fdi([], cylinders=0, heads=2, extra_length=0xFFFF),
        "empty-tracks": fdi([track(0, 0, []), track(1, 0, [1]), track(2, 0, [])]),
        "shared-sector-offset": fdi([([(0, 0, 1, 1, 0, None), (0, 0, 2, 1, 0, None)], 0, 0)])
        + pattern(256, 5),
        "reserved-in-third-track": fdi([track(0, 0, [1]), track(1, 0, [1]),
                                        ([(2, 0, 1, 1, None, None)], 1, None)]),
        "data-straddles-end": fdi([track(0, 0, [1, 2])])[:-100],
        # Wrapped to 32 bits the position would be 28, inside the image.
        "offset-wraps-32-bits": fdi([([(0, 0, 1, 1, 0x20, b"")], 0, 0xFFFFFFF0)]) + bytes(300),
        # Size code 5 has no data, so that nothing fails before the cut header.
        "truncated-sector-header": fdi([track(0, 0, [1, 2], code=5)])[:14 + 7 + 7 + 3],
        "truncated-track-header": fdi([track(0, 0, [1], code=5)], cylinders=3)[:14 + 7 + 7 + 4],
        "short-header": b"FDI\x00\x02\x00\x01\x00\x00",
        "three-bytes": b"FDI",
        "duplicate-places": fdi([track(0, 0, [1, 2]), track(0, 0, [2, 3])]),
        "head-2": fdi([track(0, 2, [1]), track(0, 0, [1])], heads=1),
        "sector-numbers-0-255": fdi([track(0, 0, [255, 0, 7])]),
    }
    for name, image in raw.items():
        assert image[0] == ord("F")
        write("load", name + ".fdi", image)
    # Descriptions for the generator: flags, heads, sectors per track, size
    # code, variations, [extra length], cylinders, then XOR patches.
    gen = {
        "regular-80x2x16x256": [0x00, 1, 16, 1, 0x00, 80],
        "42x2x1x128": [0x00, 1, 1, 0, 0x00, 42],
        "random-numbers-codes": [0x00, 0, 9, 1, 0x03, 3] + list(range(60)),
        "random-places": [0x01, 1, 4, 2, 0x04, 2] + [7, 0, 1, 1, 255, 0, 2, 2] * 4,
        "shared-data-reversed": [0x00, 1, 5, 1, 0x18, 2],
        "long-track": [0x00, 0, 0x80 | 100, 0, 0x00, 1],
        "extra-and-cut": [0x06, 0, 3, 1, 0x00, 20, 2, 40],
        "patched": [0x00, 1, 2, 1, 0x00, 3, 30, 0, 0xFF, 14, 0, 0x80],
    }
    for name, desc in gen.items():
        write("load", "gen-" + name, bytes([0x80 | desc[0]]) + bytes(desc[1:]))


def record(c, h, r, length, id_head=None, seed=0, data=None):
    if data is None:
        data = pattern(length, seed or (c * 4096 + h * 256 + r))
    ih = h if id_head is None else id_head
    return bytes([c, h, c, ih, r, 1]) + u16(0x1234) + u16(length) + data


def save_seeds():
    hdr = b"A\x00\x00\x00"
    raw = {
        "header-only": chunk(b"DISK", hdr),
        "header-and-end": chunk(b"DISK", hdr + b"\xff"),
        "write-protect-bit": chunk(b"DISK", b"A\x03\x01\x00\xff"),
        "sectors-3-1-2": chunk(b"DISK", hdr + record(0, 0, 3, 256) + record(0, 0, 1, 256)
                               + record(0, 0, 2, 256) + b"\xff"),
        "duplicate-sector": chunk(b"DISK", hdr + record(1, 0, 1, 128, seed=1)
                                  + record(1, 0, 1, 128, seed=2) + b"\xff"),
        "lengths-0-200-1500": chunk(b"DISK", hdr + record(0, 0, 1, 0) + record(0, 0, 2, 200)
                                    + record(0, 0, 3, 1500) + b"\xff"),
        "id-head-1-on-head-0": chunk(b"DISK", hdr + record(5, 0, 1, 128, id_head=1) + b"\xff"),
        "phys-head-2": chunk(b"DISK", hdr + record(3, 2, 1, 128) + record(3, 0, 1, 128) + b"\xff"),
        "cylinders-83-then-50": chunk(b"DISK", hdr + record(83, 0, 1, 128)
                                      + record(50, 1, 1, 128) + b"\xff"),
        "end-marker-early": chunk(b"DISK", hdr + record(0, 0, 1, 128) + b"\xff"
                                  + record(0, 0, 2, 128)),
        "cut-in-fixed-bytes": chunk(b"DISK", hdr + record(0, 0, 1, 128) + record(0, 0, 2, 128)[:7]),
        "data-cut-short": chunk(b"DISK", hdr + record(0, 0, 1, 512)[:300]),
        "body-shorter-than-header": chunk(b"DISK", b"A\x01"),
        "length-past-buffer": chunk(b"DISK", hdr + record(0, 0, 1, 128), length=0xFFFFFFF0),
        "preview-first": chunk(b"PRVW", bytes(30)) + chunk(b"DISK", hdr + record(0, 1, 1, 256)
                                                           + b"\xff"),
        "sector-255-on-cylinder-254": chunk(b"DISK", hdr + record(254, 1, 255, 128) + b"\xff"),
    }
    for name, buf in raw.items():
        write("save", name, buf)
    # Descriptions for the generator: flags, DiskHeader, then ops; 0xFF starts a
    # run: cylinder, head, first sector, count - 1, length kind.
    gen = {
        "all-256-numbers": [0x00, 0x41, 0, 0, 0, 0xFF, 7, 0, 0, 255, 1],
        "255-numbers": [0x00, 0x41, 0, 0, 0, 0xFF, 7, 1, 1, 254, 1],
        "track-past-64k": [0x00, 0x41, 0, 0, 0, 0xFF, 2, 0, 1, 16, 4],
        "track-at-64k": [0x00, 0x41, 0, 0, 0, 0xFF, 2, 0, 1, 15, 4],
        "heads-256": [0x00, 0x41, 0, 0, 0, 0x0C, 1, 255, 1],
        "many-tracks": [0x00, 0x41, 0, 0, 0, 0x0E, 254, 36, 1],
        "length-5000": [0x00, 0x41, 1, 0, 0, 0xE0, 3, 1, 0x88, 0x13],
        "mixed": [0x1D, 9, 0x41, 1, 0, 0, 0x31, 60, 2, 0x02, 200, 3, 0x5B, 1, 4, 2, 0x12, 4],
    }
    for name, desc in gen.items():
        assert not (ord("A") <= desc[0] <= ord("Z"))
        write("save", "gen-" + name, bytes(desc))


def main():
    chunk_seeds()
    load_seeds()
    save_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
