#!/usr/bin/env python3
"""Writes the small damaged TIFF, BMP, GIF, JPEG and WebP files of this folder.

Each file shows one fault a decoder once had; the name says which. Run it from anywhere:
    python3 kiv-core/tests/regress/make_files.py
It rewrites only the files it knows. Standard library only, except that the JPEG files cut from
real encoder output need cjpeg (Debian package libjpeg-turbo-progs) on the PATH; without it they
are left as they are. The tests read the committed files, never this script.

The JPEG-compressed tiff-jpeg-*-strip-ends-early.tif files are not made here: each is a 64 x 64
gradient that libtiff wrote in strips of 16 rows (JPEG, photometric YCbCr or RGB), its IFD moved
before the strips and the second strip's byte count cut to 60 %.
"""
import os
import shutil
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

SHORT, LONG = 3, 4


def tiff(width, height, entries, strips, ifd_last=False):
    """A little-endian TIFF: header, IFD0 and its out-of-line values, then the pixel data
    (strips in order), so that cutting the file cuts the pixel data only. entries are
    (tag, type, [values]); StripOffsets (273) and StripByteCounts (279) are filled in from the
    strips unless given. Returns (bytes, offset of the first strip). With ifd_last the pixel
    data comes first and the IFD and its values last, as many writers put them; the offset
    returned is then the IFD's."""
    tags = {t: (ty, vals) for t, ty, vals in entries}
    tags.setdefault(256, (LONG, [width]))
    tags.setdefault(257, (LONG, [height]))
    tags.setdefault(279, (LONG, [len(s) for s in strips]))
    own_offsets = 273 not in tags
    pixel_bytes = sum(len(s) for s in strips)
    ifd_start = 8 + pixel_bytes + pixel_bytes % 2 if ifd_last else 8
    data_start = 8 if ifd_last else 0
    for _ in range(2):  # the second pass knows where the pixel data starts
        if own_offsets:
            pos, offsets = data_start, []
            for s in strips:
                offsets.append(pos)
                pos += len(s)
            tags[273] = (LONG, offsets or [0])
        items = sorted(tags.items())
        value_area = ifd_start + 2 + 12 * len(items) + 4
        ifd = bytearray(struct.pack("<H", len(items)))
        values = bytearray()
        for tag, (ty, vals) in items:
            fmt = "<H" if ty == SHORT else "<I"
            raw = b"".join(struct.pack(fmt, v) for v in vals)
            if len(raw) <= 4:
                field = raw.ljust(4, b"\0")
            else:
                field = struct.pack("<I", value_area + len(values))
                values += raw
                if len(values) % 2:
                    values += b"\0"
            ifd += struct.pack("<HHI", tag, ty, len(vals)) + field
        ifd += b"\0\0\0\0"
        if ifd_last:
            pixels = b"".join(strips).ljust(ifd_start - 8, b"\0")
            return b"II*\0" + struct.pack("<I", ifd_start) + pixels + ifd + values, ifd_start
        head = b"II*\0" + struct.pack("<I", 8) + ifd + values
        data_start = len(head)
    return head + b"".join(strips), data_start


def split_rows(data, row_bytes, rows_per_strip):
    step = row_bytes * rows_per_strip
    return [data[i:i + step] for i in range(0, len(data), step)]


def palette_tiff():
    w, h, rps = 64, 64, 4
    pixels = bytes((x * 4 + y) % 256 for y in range(h) for x in range(w))
    cmap = [i * 257 for i in range(256)] + [(255 - i) * 257 for i in range(256)] + [
        (i * 7 % 256) * 257 for i in range(256)]
    entries = [(258, SHORT, [8]), (259, SHORT, [1]), (262, SHORT, [3]), (277, SHORT, [1]),
               (278, LONG, [rps]), (320, SHORT, cmap)]
    return tiff(w, h, entries, split_rows(pixels, w, rps))


def palette_tiff_ifd_last(colormap=True):
    # 16 x 16, its pixels first and the colour map last in the file.
    w, h = 16, 16
    pixels = bytes((x * 16 + y) % 256 for y in range(h) for x in range(w))
    cmap = [(255 - i) * 257 for i in range(256)] + [i * 257 for i in range(256)] * 2
    entries = [(258, SHORT, [8]), (259, SHORT, [1]), (262, SHORT, [3]), (277, SHORT, [1]),
               (278, LONG, [h])] + ([(320, SHORT, cmap)] if colormap else [])
    return tiff(w, h, entries, [pixels], ifd_last=True)[0]


def cmyk_deflate_tiff():
    w, h, rps = 64, 64, 4
    pixels = bytes(v for y in range(h) for x in range(w)
                   for v in ((x * 4) % 256, (y * 4) % 256, (x + y) % 256, 0))
    strips = [zlib.compress(s, 9) for s in split_rows(pixels, w * 4, rps)]
    entries = [(258, SHORT, [8, 8, 8, 8]), (259, SHORT, [8]), (262, SHORT, [5]),
               (277, SHORT, [4]), (278, LONG, [rps])]
    return tiff(w, h, entries, strips)


def cut(made, fraction):
    """The file with its pixel data cut at `fraction`."""
    data, first = made
    return data[:first + int((len(data) - first) * fraction)]


def rows_per_strip_absurd():
    # A writer made separate planes of one strip per row; the RowsPerStrip field says 2^31 + 1,
    # so each plane is taken to be one strip, and the second "plane" starts at the second row.
    w, h = 32, 16
    planes = [bytes((x * 8 + c * 50) % 256 for y in range(h) for x in range(w)) for c in range(3)]
    strips = [p[i:i + w] for p in planes for i in range(0, len(p), w)]
    entries = [(258, SHORT, [8, 8, 8]), (259, SHORT, [1]), (262, SHORT, [2]), (277, SHORT, [3]),
               (278, LONG, [2**31 + 1]), (284, SHORT, [2])]
    return tiff(w, h, entries, strips)[0]


def strip_missing():
    # 2048 rows of one row per strip, and a strip table of one entry.
    w, h = 4096, 2048
    row = bytes(x % 256 for x in range(w))
    cmap = [i * 257 for i in range(256)] * 3
    entries = [(258, SHORT, [8]), (259, SHORT, [1]), (262, SHORT, [3]), (277, SHORT, [1]),
               (278, LONG, [1]), (320, SHORT, cmap)]
    return tiff(w, h, entries, [row])[0]


def bmp_offset_inside_palette():
    # 40-byte header, 252 palette entries, and a pixel offset of 54 (the end of the header), as
    # some old writers put it: the pixels really start after the palette, at 1062.
    w, h, colours = 16, 8, 252
    palette = b"".join(bytes((i, 255 - i, (i * 3) % 256, 0)) for i in range(colours))
    rows = b"".join(bytes((x * 16 + y) % colours for x in range(w)) for y in range(h))
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(rows), 2835, 2835, colours, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(palette) + len(rows), 0, 0, 54)
    return head + info + palette + rows


def bmp_rle(bpp, colours=16):
    # A 32 x 32 RLE image of two-pixel runs row by row, ended by the end-of-bitmap code.
    w, h = 32, 32
    palette = b"".join(bytes((i * 16, 255 - i * 16, i * 8, 0)) for i in range(colours))
    runs = bytearray()
    for y in range(h):
        for x in range(0, w, 2):
            index = (x // 2 + y) % colours
            runs += bytes((2, index * 17 if bpp == 4 else index))
        runs += b"\0\0"
    runs += b"\0\1"
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bpp, 1 if bpp == 8 else 2, len(runs), 2835,
                       2835, colours, 0)
    offset = 14 + 40 + len(palette)
    head = struct.pack("<2sIHHI", b"BM", offset + len(runs), 0, 0, offset)
    return head + info + palette + bytes(runs), offset


def jpeg_lossless():
    # A lossless (SOF3) 8 x 8 flat grey: predictor 1, every difference 0, so every sample is the
    # one code "0" of a Huffman table holding only category 0.
    w = h = 8
    def segment(marker, body):
        return struct.pack(">BBH", 0xFF, marker, len(body) + 2) + body
    sof3 = segment(0xC3, struct.pack(">BHHB", 8, h, w, 1) + bytes((1, 0x11, 0)))
    dht = segment(0xC4, bytes((0x00, 1)) + bytes(15) + bytes((0,)))
    sos = segment(0xDA, bytes((1, 1, 0x00, 1, 0, 0)))  # predictor 1, point transform 0
    return b"\xff\xd8" + sof3 + dht + sos + bytes(w * h // 8) + b"\xff\xd9"


def gif(frame_w, frame_h, code_size, data, screen=(4, 4), trailer=True):
    head = b"GIF89a" + struct.pack("<HHBBB", screen[0], screen[1], 0x80, 0, 0)
    colours = b"\0\0\0" + b"\xff\0\0"
    desc = b"," + struct.pack("<HHHHB", 0, 0, frame_w, frame_h, 0)
    blocks = b""
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        blocks += bytes((len(chunk),)) + chunk
    return head + colours + desc + bytes((code_size,)) + blocks + b"\0" + (b";" if trailer else b"")


def lzw_pack(codes, widths):
    """Packs codes LSB first, each with its own bit width."""
    acc = nbits = 0
    out = bytearray()
    for c, w in zip(codes, widths):
        acc |= c << nbits
        nbits += w
        while nbits >= 8:
            out.append(acc & 0xff)
            acc >>= 8
            nbits -= 8
    if nbits:
        out.append(acc & 0xff)
    return bytes(out)


def lzw_literals(pixels, min_code):
    """LZW data that sends every pixel as a literal, clearing before the code width grows."""
    clear, eoi = 1 << min_code, (1 << min_code) + 1
    width = min_code + 1
    codes, widths = [clear], [width]
    next_code = eoi + 1
    for p in pixels:
        codes.append(p)
        widths.append(width)
        next_code += 1
        if next_code >= (1 << width) - 1:
            codes.append(clear)
            widths.append(width)
            next_code = eoi + 1
    codes.append(eoi)
    widths.append(width)
    return lzw_pack(codes, widths)


def gif_files():
    pixels = [1, 0, 1, 0] * 4
    good2 = lzw_literals(pixels, 2)
    return {
        "gif-cut-short.gif": gif(4, 4, 2, good2)[:-6],
        "gif-zero-size-frame.gif": gif(0, 4, 2, lzw_literals([], 2)),
        "gif-lzw-code-size-12.gif": gif(4, 4, 12, lzw_literals(pixels, 11)),
        "gif-lzw-code-size-9.gif": gif(4, 4, 9, lzw_literals(pixels, 9)),
    }


# ---- JPEG ----

def picture_ppm(w=64, h=48):
    """A colour picture with edges and gradients, so that every block has coefficients."""
    rows = bytearray()
    for y in range(h):
        for x in range(w):
            rows += bytes(((x * 4 + y * 2) % 256, (y * 5) % 256, 255 - (x * 3 + (x ^ y) % 32) % 256))
    return b"P6 %d %d 255\n" % (w, h) + bytes(rows)


def cjpeg(*args):
    import subprocess
    import tempfile
    with tempfile.NamedTemporaryFile(suffix=".ppm") as src:
        src.write(picture_ppm())
        src.flush()
        return subprocess.run(["cjpeg", "-quality", "90", *args, src.name], check=True,
                              stdout=subprocess.PIPE).stdout


def jpeg_segments(data):
    """(marker, start, end) of every marker segment, the entropy-coded data after an SOS
    counted into its segment."""
    out, pos = [], 2
    while pos + 4 <= len(data):
        assert data[pos] == 0xFF, pos
        marker = data[pos + 1]
        if marker == 0xD9:
            out.append((marker, pos, pos + 2))
            break
        end = pos + 2 + struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if marker == 0xDA:
            while not (data[end] == 0xFF and data[end + 1] not in (0, *range(0xD0, 0xD8))):
                end += 1
        out.append((marker, pos, end))
        pos = end
    return out


def scan_data(data, index=0):
    """Where the entropy-coded data of the scan `index` starts and ends."""
    scans = [(s, e) for m, s, e in jpeg_segments(data) if m == 0xDA]
    start, end = scans[index]
    return start + 2 + struct.unpack(">H", data[start + 2:start + 4])[0], end


EOI = b"\xff\xd9"


def jpeg_files():
    baseline, progressive = cjpeg(), cjpeg("-progressive")
    arith, arith_progressive = cjpeg("-arithmetic"), cjpeg("-arithmetic", "-progressive")
    start, end = scan_data(baseline)
    bad_codes = bytearray(baseline)
    # Set bits only: every code of all ones is left out of a Huffman table.
    bad_codes[(start + end) // 2:(start + end) // 2 + 8] = b"\xff\x00" * 4
    sos_end = scan_data(baseline)[0]
    restarts = cjpeg("-restart", "1")  # a restart marker after every row of blocks
    rst_start, rst_end = scan_data(restarts)
    second_rst = restarts.index(b"\xff\xd1", rst_start)
    lost_restart = restarts[:second_rst] + restarts[second_rst + 2:]
    sos = [s for m, s, e in jpeg_segments(baseline) if m == 0xDA][0]
    strays = baseline[:sos] + b"\0\0\0" + baseline[sos:]
    # The middle of the first scan whose data lies beyond 60 % of the file.
    scans = [scan_data(progressive, i) for i in range(10)]
    in_scan = next((s + e) // 2 for s, e in scans if s >= len(progressive) * 6 // 10)
    third_scan = [s for m, s, e in jpeg_segments(progressive) if m == 0xDA][2]
    assert len([m for m, s, e in jpeg_segments(progressive) if m == 0xDA]) == 10
    return {
        # Arithmetic-coded data may run into a marker legitimately, and libjpeg then decodes the
        # missing data as zeros without a warning, so data without its end marker is cut.
        "jpeg-arithmetic-cut-at-half.jpg": arith[:len(arith) // 2],
        "jpeg-arithmetic-cut-in-last-bytes.jpg": arith[:len(arith) * 99 // 100],
        "jpeg-arithmetic-progressive-cut-at-90-percent.jpg":
            arith_progressive[:len(arith_progressive) * 9 // 10],
        "jpeg-arithmetic-no-end-marker.jpg": arith[:-2],
        # Entropy-coded data that stops at a real end marker before the image is complete.
        "jpeg-scan-stops-at-end-marker-baseline.jpg": baseline[:len(baseline) // 2] + EOI,
        "jpeg-scan-stops-at-end-marker-progressive.jpg":
            progressive[:in_scan] + EOI,
        "jpeg-bad-huffman-code.jpg": bytes(bad_codes),
        "jpeg-restart-marker-missing.jpg": lost_restart,
        "jpeg-progressive-2-of-10-scans-then-end-marker.jpg": progressive[:third_scan] + EOI,
        "jpeg-header-then-end-marker.jpg": baseline[:sos_end] + EOI,
        # Damaged in ways real cameras and editors write, and still complete.
        "jpeg-no-end-marker-baseline.jpg": baseline[:-2],
        "jpeg-stray-bytes-before-scan-marker.jpg": strays,
    }


def segment(marker, body):
    return bytes((0xFF, marker)) + struct.pack(">H", len(body) + 2) + body


def huge_progressive_jpeg(width, height, components):
    """Tables, a frame of width x height and the header of a DC scan, with no data after it: the
    coefficient arrays of a progressive file are allocated for the whole image before any scan
    is decoded."""
    dqt = segment(0xDB, b"\0" + bytes([1] * 64))
    comps = b"".join(bytes((i + 1, 0x11, 0)) for i in range(components))
    sof = segment(0xC2, struct.pack(">BHHB", 8, height, width, components) + comps)
    dht = segment(0xC4, b"\0" + bytes([1] + [0] * 15) + b"\0")  # one code: DC difference 0
    sos = segment(0xDA, bytes((components,)) + b"".join(bytes((i + 1, 0)) for i in
                                                       range(components)) + b"\0\0\0")
    return b"\xff\xd8" + dqt + sof + dht + sos + b"\0" * 8 + EOI


# ---- WebP ----

def bits_lsb(fields):
    """Packs (value, width) fields LSB first."""
    acc = nbits = 0
    for value, width in fields:
        acc |= value << nbits
        nbits += width
    return acc.to_bytes((nbits + 7) // 8, "little")


def lossless_webp_one_colour(width, height):
    """A lossless WebP whose five prefix codes each have one symbol: every pixel costs no bits,
    so a few bytes declare an image of any size."""
    fields = [(0x2F, 8), (width - 1, 14), (height - 1, 14), (0, 1), (0, 3),
              (0, 1),  # no transform
              (0, 1),  # no colour cache
              (0, 1)]  # one prefix code group
    fields += [(1, 1), (0, 1), (0, 1), (0, 1)] * 5  # simple code, one 1-bit symbol: 0
    payload = bits_lsb(fields)
    chunk = b"VP8L" + struct.pack("<I", len(payload)) + payload + b"\0" * (len(payload) % 2)
    return b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"WEBP" + chunk


def main():
    files = {
        "tiff-palette-cut-short.tif": cut(palette_tiff(), 0.6),
        "tiff-cmyk-deflate-cut-short.tif": cut(cmyk_deflate_tiff(), 0.6),
        "tiff-rows-per-strip-2147483649.tif": rows_per_strip_absurd(),
        "tiff-strip-missing-from-table.tif": strip_missing(),
        # The file ends half way through the colour map, after the pixels.
        "tiff-palette-colormap-cut-short.tif": palette_tiff_ifd_last()[:-768],
        "tiff-palette-colormap-missing.tif": palette_tiff_ifd_last(colormap=False),
        "bmp-pixel-offset-inside-palette.bmp": bmp_offset_inside_palette(),
        # The same layout without the last 40 of its 128 pixel bytes.
        "bmp-pixel-offset-inside-palette-cut-short.bmp": bmp_offset_inside_palette()[:-40],
        # Cut at half their runs, with no end-of-bitmap code.
        "bmp-rle8-cut-short.bmp": cut(bmp_rle(8), 0.5),
        "bmp-rle4-cut-short.bmp": cut(bmp_rle(4), 0.5),
    }
    files["jpeg-lossless.jpg"] = jpeg_lossless()
    files.update(gif_files())
    files["jpeg-progressive-23000x23000-grey-dc-scan-only.jpg"] = huge_progressive_jpeg(23000, 23000, 1)
    files["jpeg-progressive-13000x13000-colour-dc-scan-only.jpg"] = huge_progressive_jpeg(13000, 13000, 3)
    # The image and the coefficient arrays fit the decoding limit with 116 KiB to spare, which
    # libjpeg's own tables and row buffers take and more.
    files["jpeg-progressive-13376x13376-grey-dc-scan-only.jpg"] = huge_progressive_jpeg(13376, 13376, 1)
    files["webp-lossless-13000x13000-one-colour.webp"] = lossless_webp_one_colour(13000, 13000)
    if shutil.which("cjpeg"):
        files.update(jpeg_files())
    else:
        print("cjpeg not found: the JPEG files cut from encoder output are left as they are")
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
