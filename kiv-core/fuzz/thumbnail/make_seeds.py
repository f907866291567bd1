#!/usr/bin/env python3
"""Writes this target's seeds: small files declaring images near the decoding limit. Each seed
is one byte choosing the extension (its value % 6: jpg png webp gif bmp tif), then the file.
Standard library only: python3 kiv-core/fuzz/thumbnail/make_seeds.py"""
import os
import struct
import zlib

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def png(w, h, colour_type, channels):
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    row = b"\0" * (1 + w * channels)
    z = zlib.compressobj(9)
    data = b"".join(z.compress(row) for _ in range(h)) + z.flush()
    ihdr = struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", data) + chunk(b"IEND", b"")


def bmp_rle8(w, h):
    palette = b"\0\0\0\0" * 2
    pixels = b"\0\1"  # end of bitmap at once: every pixel stays black
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 1, len(pixels), 0, 0, 2, 0)
    off = 14 + 40 + len(palette)
    return struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off) + info + palette + pixels


def gif_screen(w, h):
    head = b"GIF89a" + struct.pack("<HHBBB", w, h, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    frame = b"," + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\0;"
    return head + frame


def tiff_grey_one_strip(w, h):
    data = zlib.compress(b"\0" * (w * h), 9)
    entries = [(256, 4, w), (257, 4, h), (258, 3, 8), (259, 3, 8), (262, 3, 1), (273, 4, 0),
               (277, 3, 1), (278, 4, h), (279, 4, len(data))]
    ifd_size = 2 + 12 * len(entries) + 4
    data_at = 8 + ifd_size
    out = b"II*\0" + struct.pack("<I", 8) + struct.pack("<H", len(entries))
    for tag, ty, v in entries:
        v = data_at if tag == 273 else v
        out += struct.pack("<HHI", tag, ty, 1) + (struct.pack("<HH", v, 0) if ty == 3 else struct.pack("<I", v))
    return out + b"\0\0\0\0" + data


def main():
    os.makedirs(HERE, exist_ok=True)
    seeds = {
        "png-grey-8192x8192": bytes((1,)) + png(8192, 8192, 0, 1),
        "bmp-rle8-12000x12000": bytes((4,)) + bmp_rle8(12000, 12000),
        "gif-screen-11000x11000": bytes((3,)) + gif_screen(11000, 11000),
        "tif-grey-one-strip-8192x8192": bytes((5,)) + tiff_grey_one_strip(8192, 8192),
    }
    for name, data in seeds.items():
        with open(os.path.join(HERE, name + ".bin"), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
