#!/usr/bin/env python3
"""Writes the small damaged TIFF, BMP, GIF, JPEG and WebP files of this folder.

Each file shows one fault a decoder once had; the name says which. Run it from anywhere:
    python3 kiv-core/tests/regress/make_files.py
It rewrites only the files it knows. Standard library only, except that the JPEG files cut from
real encoder output need cjpeg (Debian package libjpeg-turbo-progs) on the PATH; without it they
are left as they are, and the GIF files made from a noise GIF need Pillow (python3-pil; run the
script with /usr/bin/python3 where another python3 comes first on the PATH). The tests read the
committed files, never this script. With --memory-files DIR it writes instead, into DIR, the
large hostile TIFF files of the memory figures (sparse where they can be; the tests make their
own, smaller or sparse, in a temporary folder).

The JPEG-compressed tiff-jpeg-*-strip-ends-early.tif files are not made here: each is a 64 x 64
gradient that libtiff wrote in strips of 16 rows (JPEG, photometric YCbCr or RGB), its IFD moved
before the strips and the second strip's byte count cut to 60 %.
"""
import importlib.util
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


def lzw_literals(pixels, min_code, end=True):
    """LZW data that sends every pixel as a literal, clearing before the code width grows; with
    end, the end code last."""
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
    if end:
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
        # A 7 x 2 frame whose data gives 13 of its 14 pixels in whole bytes, then the length of
        # one more sub-block of one byte, where the file ends: the pixel that byte would bring
        # is missing.
        "gif-cut-after-the-length-of-its-last-block.gif":
            gif(7, 2, 3, lzw_literals([1, 0] * 6 + [1], 3, end=False), screen=(7, 2),
                trailer=False)[:-1] + b"\x01",
    }



def lzw_pixels(data, min_code):
    """How many pixels the LZW data yields before it runs out or reaches its end code."""
    clear, eoi = 1 << min_code, (1 << min_code) + 1
    lengths = {}  # the string length of each table entry beyond the end code
    length = lambda code: 1 if code < clear else lengths[code]
    width, next_code, prev, pixels = min_code + 1, eoi + 1, None, 0
    acc = nbits = pos = 0
    while True:
        while nbits < width:
            if pos == len(data):
                return pixels
            acc |= data[pos] << nbits
            pos, nbits = pos + 1, nbits + 8
        code, acc, nbits = acc & ((1 << width) - 1), acc >> width, nbits - width
        if code == clear:
            width, next_code, prev = min_code + 1, eoi + 1, None
            continue
        if code == eoi:
            return pixels
        n = length(code) if code < next_code else length(prev) + 1
        pixels += n
        if prev is not None and next_code < 4096:
            lengths[next_code] = length(prev) + 1
            next_code += 1
            if next_code == 1 << width and width < 12:
                width += 1
        prev = code


def gif_image_blocks(data):
    """The first image's LZW minimum code size and the (offset, size) of each of its data
    sub-blocks, in a GIF made by Pillow."""
    pos = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
    while data[pos] == 0x21:  # extensions: label, then sub-blocks
        pos += 2
        while data[pos]:
            pos += 1 + data[pos]
        pos += 1
    assert data[pos] == 0x2C, pos
    flags = data[pos + 9]
    pos += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    min_code, pos, blocks = data[pos], pos + 1, []
    while data[pos]:
        blocks.append((pos + 1, data[pos]))
        pos += 1 + data[pos]
    return min_code, blocks


def noise_gif(width, height):
    """A GIF of random indices into 256 colours, written by Pillow: data LZW cannot shorten."""
    from PIL import Image
    import io
    import random
    rng = random.Random(38)
    image = Image.new("P", (width, height))
    image.putpalette(bytes(rng.randrange(256) for _ in range(768)))
    image.putdata([rng.randrange(256) for _ in range(width * height)])
    out = io.BytesIO()
    image.save(out, format="GIF")
    return out.getvalue()


def gif_last_row_files():
    """Frames whose LZW data ends inside their last row, and a complete one without its
    trailer. giflib reads a data sub-block whole, so the noise GIF is cut in the first
    sub-block that starts inside the last row: every pixel before it decodes."""
    w, h = 400, 4
    noise = noise_gif(w, h)
    min_code, blocks = gif_image_blocks(noise)
    lzw = b"".join(noise[o:o + n] for o, n in blocks)
    kept, cut_block = 0, None
    for o, n in blocks:
        if (h - 1) * w <= lzw_pixels(lzw[:kept], min_code) < w * h:
            cut_block = (o, n)
            break
        kept += n
    assert cut_block, "no sub-block starts inside the last row"
    o, n = cut_block
    assert noise.endswith(b"\0;")
    one_row = lambda data: gif(300, 1, 2, data, screen=(300, 1))
    pixels = [1, 0, 0, 1] * 4
    return {
        "gif-noise-cut-in-last-row.gif": noise[:o + n // 2],
        # The same data ended by its block terminator and the trailer where the cut was.
        "gif-noise-data-ends-in-last-row.gif": noise[:o - 1] + b"\0;",
        "gif-one-row-no-pixel-data.gif": one_row(b""),
        "gif-one-row-1-of-300-pixels.gif": one_row(lzw_literals([1], 2)),
        "gif-end-code-one-pixel-early.gif": gif(4, 4, 2, lzw_literals(pixels[:-1], 2)),
        "gif-noise-without-trailer.gif": noise[:-1],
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


# ---- TIFF holding JPEG data ----

def jpeg_frame(jpeg):
    """(width, height, components) of the frame header of a JPEG stream."""
    for marker, start, _ in jpeg_segments(jpeg):
        if marker in (0xC0, 0xC1, 0xC2, 0xC9, 0xCA):
            _, height, width, components = struct.unpack(">BHHB", jpeg[start + 4:start + 10])
            return width, height, components
    raise ValueError("no frame header")


def jpeg_in_tiff(jpeg, photometric=2):
    """A TIFF of one strip holding a whole JPEG stream, tables and all (compression 7), as RGB
    (2) or YCbCr (6)."""
    width, height, components = jpeg_frame(jpeg)
    entries = [(258, SHORT, [8] * components), (259, SHORT, [7]), (262, SHORT, [photometric]),
               (277, SHORT, [components]), (278, LONG, [height])]
    return tiff(width, height, entries, [jpeg])[0]


def first_strip(data):
    """Offset and byte count of the first strip of a little-endian TIFF."""
    ifd = struct.unpack("<I", data[4:8])[0]
    found = {}
    for i in range(struct.unpack("<H", data[ifd:ifd + 2])[0]):
        tag, ty, count, field = struct.unpack("<HHII", data[ifd + 2 + 12 * i:ifd + 14 + 12 * i])
        if tag in (273, 279):
            # One value sits in the field; more are found where it points.
            found[tag] = field if count == 1 else struct.unpack(
                "<H" if ty == SHORT else "<I", data[field:field + (2 if ty == SHORT else 4)])[0]
    return found[273], found[279]


def tiffcp_jpeg(scheme):
    """The picture of the JPEG files as a one-strip TIFF that tiffcp compressed with -c scheme."""
    import subprocess
    import tempfile
    ppm = picture_ppm()
    width, height = 64, 48
    pixels = ppm[ppm.index(b"255\n") + 4:]
    entries = [(258, SHORT, [8, 8, 8]), (259, SHORT, [1]), (262, SHORT, [2]), (277, SHORT, [3]),
               (278, LONG, [height])]
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.tif"), os.path.join(tmp, "out.tif")
        with open(src, "wb") as f:
            f.write(tiff(width, height, entries, [pixels])[0])
        subprocess.run(["tiffcp", "-c", scheme, "-r", str(height), src, dst], check=True)
        with open(dst, "rb") as f:
            return f.read()


def end_marker_in_strip_scan(data):
    """The TIFF with FF D9 written over the middle of its first strip's entropy-coded data."""
    offset, count = first_strip(data)
    start, end = scan_data(data[offset:offset + count])
    middle = offset + (start + end) // 2
    return data[:middle] + EOI + data[middle + 2:]


def tiff_jpeg_files():
    rgb = cjpeg("-rgb")
    start, end = scan_data(rgb)
    bad_codes = bytearray(rgb)
    bad_codes[(start + end) // 2:(start + end) // 2 + 8] = b"\xff\x00" * 4  # codes of all ones
    restarts = cjpeg("-rgb", "-restart", "1")
    second_rst = restarts.index(b"\xff\xd1", scan_data(restarts)[0])
    return {
        "tiff-jpeg-bad-huffman-code.tif": jpeg_in_tiff(bytes(bad_codes)),
        "tiff-jpeg-restart-marker-missing.tif":
            jpeg_in_tiff(restarts[:second_rst] + restarts[second_rst + 2:]),
    }


def tiffcp_files():
    return {
        "tiff-jpeg-ycbcr-scan-stops-at-end-marker.tif":
            end_marker_in_strip_scan(tiffcp_jpeg("jpeg:90")),
        "tiff-jpeg-rgb-scan-stops-at-end-marker.tif":
            end_marker_in_strip_scan(tiffcp_jpeg("jpeg:r:90")),
    }


# ---- Hostile TIFF files of the memory figures: large, written to a folder of their own ----

UNDEFINED = 7


def bare_ifd(entries):
    """The header and IFD0 of a little-endian TIFF of (tag, type, count, value) entries, each
    value in its field as its type wants; nothing follows."""
    out = bytearray(b"II*\0" + struct.pack("<IH", 8, len(entries)))
    for tag, ty, count, value in sorted(entries):
        if ty == SHORT and count == 1:
            out += struct.pack("<HHIHH", tag, ty, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, ty, count, value)
    return bytes(out + b"\0\0\0\0")


def write_sparse(path, width, height, entries, data_bytes, data=b""):
    """A file whose IFD0 is followed at a 4 KiB boundary by data_bytes of pixel data (data, then a
    hole of zeros); StripOffsets or TileOffsets, named in entries with the value None, point
    there."""
    at = (8 + 2 + 12 * (len(entries) + 2) + 4 + 4095) // 4096 * 4096
    entries = [(t, ty, n, at if v is None else v) for t, ty, n, v in entries]
    head = bare_ifd([(256, LONG, 1, width), (257, LONG, 1, height)] + entries)
    with open(path, "wb") as f:
        f.write(head.ljust(at, b"\0") + data)
        f.truncate(at + data_bytes)


def zeros_deflated(count):
    packer = zlib.compressobj(9)
    chunk = bytes(1 << 20)
    out = bytearray()
    for _ in range(count >> 20):
        out += packer.compress(chunk)
    return bytes(out + packer.compress(bytes(count & ((1 << 20) - 1))) + packer.flush())


def progressive_jpeg_tiff(side):
    """cjpeg -rgb -progressive of a side x side gradient, as the one strip of a TIFF."""
    import subprocess
    rows = [bytes(v for x in range(side) for v in ((x + y) & 255, (x >> 4) & 255, y * 4 & 255))
            for y in range(64)]
    ppm = b"P6 %d %d 255\n" % (side, side) + b"".join(rows[y % 64] for y in range(side))
    jpeg = subprocess.run(["cjpeg", "-rgb", "-progressive", "-quality", "90"], input=ppm,
                          check=True, stdout=subprocess.PIPE).stdout
    return jpeg_in_tiff(jpeg)


def memory_files(folder):
    os.makedirs(folder, exist_ok=True)
    grey = [(258, SHORT, 1, 8), (259, SHORT, 1, 1), (277, SHORT, 1, 1)]
    one_strip = [(273, LONG, 1, None), (278, LONG, 1, 1 << 30)]

    def named(name):
        print(name)
        return os.path.join(folder, name)

    # 4,000 private tags, each holding the same 1 MiB of the file.
    tags = [(60000 + i, UNDEFINED, 1, 1 << 20, None) for i in range(4000)]
    write_sparse(named("tiff-1x1-4000-tags-of-1-mib.tif"), 1, 1,
                 grey + one_strip + [(262, SHORT, 1, 1), (279, LONG, 1, 1)] +
                 [(t, ty, n, v) for t, ty, _, n, v in tags], 1 << 20)
    side = 11584
    write_sparse(named("tiff-1x1-rgba-in-one-11584x11584-tile.tif"), 1, 1,
                 [(258, SHORT, 1, 8), (259, SHORT, 1, 1), (262, SHORT, 1, 2), (277, SHORT, 1, 4),
                  (338, SHORT, 1, 2), (322, LONG, 1, side), (323, LONG, 1, side),
                  (324, LONG, 1, None), (325, LONG, 1, side * side * 4)], side * side * 4)
    side = 13376
    write_sparse(named("tiff-13376x13376-rgb-in-one-tile.tif"), side, side,
                 [(258, SHORT, 1, 8), (259, SHORT, 1, 1), (262, SHORT, 1, 2), (277, SHORT, 1, 3),
                  (322, LONG, 1, side), (323, LONG, 1, side), (324, LONG, 1, None),
                  (325, LONG, 1, side * side * 3)], side * side * 3)
    # Deflated, since libtiff reads one uncompressed strip in pieces of its own.
    side = 23168
    strip = zeros_deflated(side * side)
    write_sparse(named("tiff-23168x23168-min-is-white-one-deflated-strip.tif"), side, side,
                 [(258, SHORT, 1, 8), (259, SHORT, 1, 8), (262, SHORT, 1, 0), (277, SHORT, 1, 1),
                  (279, LONG, 1, len(strip))] + one_strip, len(strip), strip)
    side = 9400
    strip = zeros_deflated(side * side * 8)
    write_sparse(named("tiff-9400x9400-cmyk16-one-deflated-strip.tif"), side, side,
                 [(258, SHORT, 1, 16), (259, SHORT, 1, 8), (262, SHORT, 1, 5), (277, SHORT, 1, 4),
                  (279, LONG, 1, len(strip))] + one_strip, len(strip), strip)
    if shutil.which("cjpeg"):
        for side in (10000, 13376):
            with open(named(f"tiff-{side}x{side}-rgb-progressive-jpeg-strip.tif"), "wb") as f:
                f.write(progressive_jpeg_tiff(side))


def riff_webp(*chunks):
    """A RIFF WebP file of the given (fourcc, payload) chunks, each padded to an even size."""
    body = b"".join(tag + struct.pack("<I", len(data)) + data + b"\0" * (len(data) % 2)
                    for tag, data in chunks)
    return b"RIFF" + struct.pack("<I", 4 + len(body)) + b"WEBP" + body


def vp8x(width, height, flags):
    """The extended header: flags (0x20 ICC profile, 0x10 alpha, 0x02 animation) and the canvas."""
    return b"VP8X", bytes((flags, 0, 0, 0)) + (width - 1).to_bytes(3, "little") + \
        (height - 1).to_bytes(3, "little")


def one_symbol_code(symbol):
    """A simple prefix code of one symbol: it costs no bits where it is used."""
    if symbol < 2:
        return [(1, 1), (0, 1), (0, 1), (symbol, 1)]
    return [(1, 1), (0, 1), (1, 1), (symbol, 8)]


def complete_lengths(symbols):
    """Code lengths that make a complete prefix code of the given symbols: as even as they can
    be, the first symbols one bit shorter than the others where their count is not a power of
    two. One symbol gets length 1 (a code of one symbol, read with no bits)."""
    n = len(symbols)
    if n == 1:
        return {symbols[0]: 1}
    m = n.bit_length() - 1
    short = (1 << (m + 1)) - n if n != 1 << m else n
    return {s: (m if i < short else m + 1) for i, s in enumerate(symbols)}


def canonical(lengths):
    """The canonical codes of a {symbol: length} map, as (code, length) written first bit
    first."""
    codes, code, prev = {}, 0, 0
    for s, ln in sorted(lengths.items(), key=lambda item: (item[1], item[0])):
        code <<= ln - prev
        prev = ln
        codes[s] = (code, ln)
        code += 1
    return codes


def code_bits(code):
    value, length = code
    return [((value >> (length - 1 - i)) & 1, 1) for i in range(length)]


CODE_LENGTH_ORDER = (17, 18, 0, 1, 2, 3, 4, 5, 16, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15)


def normal_code(lengths, alphabet):
    """A prefix code over `alphabet` symbols given by its {symbol: length} map, its code lengths
    sent one by one with a code-length code (of no bits a length when all are the same)."""
    per_symbol = [lengths.get(s, 0) for s in range(alphabet)]
    used = sorted(set(per_symbol))
    length_code = complete_lengths(used)
    length_codes = canonical(length_code) if len(used) > 1 else {used[0]: (0, 0)}
    count = max(4, max(CODE_LENGTH_ORDER.index(s) for s in used) + 1)
    fields = [(0, 1), (count - 4, 4)]
    fields += [(length_code.get(s, 0), 3) for s in CODE_LENGTH_ORDER[:count]]
    fields.append((0, 1))  # every symbol of the alphabet has its length sent
    for ln in per_symbol:
        fields += code_bits(length_codes[ln])
    return fields


def copy_prefix(value):
    """The prefix symbol and extra bits of a copy length or distance code of `value` (1 up)."""
    v = value - 1
    if v < 4:
        return v, 0, 0
    high = v.bit_length() - 1
    second = (v >> (high - 1)) & 1
    extra_bits = high - 1
    return 2 * high + second, extra_bits, v & ((1 << extra_bits) - 1)


def lossless_header(width, height):
    return [(0x2F, 8), (width - 1, 14), (height - 1, 14), (0, 1), (0, 3)]


def entropy_image(pixels, groups):
    """An entropy image of `pixels` pixels naming groups 0 .. groups - 1 in its first pixels,
    then copying the last of them to its end (copies of distance 1, at most 4096 pixels each).
    The group of a pixel is its red and green bytes."""
    green_alphabet = 256 + 24
    green = {s: ln for s, ln in complete_lengths(list(range(green_alphabet))).items()}
    greens = canonical(green)
    reds = range((groups + 255) // 256)
    fields = [(0, 1)]  # no colour cache
    fields += normal_code(green, green_alphabet)
    red_lengths = complete_lengths(list(reds))
    fields += normal_code(red_lengths, 256) if len(red_lengths) > 1 else one_symbol_code(0)
    red_codes = canonical(red_lengths) if len(red_lengths) > 1 else None
    fields += one_symbol_code(0) + one_symbol_code(0)  # blue, alpha
    fields += one_symbol_code(1)  # distance code 2: the pixel before
    for g in range(groups):
        fields += code_bits(greens[g & 255])
        if red_codes:
            fields += code_bits(red_codes[g >> 8])
    left = pixels - groups
    while left > 0:
        n = min(left, 4096)
        symbol, extra_bits, extra = copy_prefix(n)
        fields += code_bits(greens[256 + symbol])
        if extra_bits:
            fields.append((extra, extra_bits))
        left -= n
    return fields


def lossless_webp_prefix_code_groups(width, height, groups, cache_bits=0):
    """A lossless WebP whose entropy image (one pixel for every 4 x 4 block) names `groups`
    prefix-code groups, each of five one-symbol codes: libwebp allocates the tables of every
    group, though each pixel then costs no bits."""
    blocks = ((width + 3) // 4) * ((height + 3) // 4)
    assert groups <= min(blocks, 65536)
    fields = lossless_header(width, height) + [(0, 1)]  # no transform
    fields += [(1, 1), (cache_bits, 4)] if cache_bits else [(0, 1)]
    fields += [(1, 1), (0, 3)]  # an entropy image, 2^2 pixels a side per group pixel
    fields += entropy_image(blocks, groups)
    for _ in range(groups):
        for _ in range(5):
            fields += one_symbol_code(0)
    return riff_webp((b"VP8L", bits_lsb(fields)))


def one_colour_stream(width, height):
    """The lossless stream of lossless_webp_one_colour, without its container."""
    fields = lossless_header(width, height) + [(0, 1), (0, 1), (0, 1)]
    for _ in range(5):
        fields += one_symbol_code(0)
    return bits_lsb(fields)


def one_colour_alpha_stream():
    """Lossless-compressed alpha (method 1) whose every value comes from one-symbol codes."""
    fields = [(0, 1), (0, 1), (0, 1)]  # no transform, no colour cache, no entropy image
    fields += one_symbol_code(0) + one_symbol_code(0) + one_symbol_code(0)
    fields += one_symbol_code(0) + one_symbol_code(0)
    return bytes((1,)) + bits_lsb(fields)


def lossy_frame_header(width, height, size=32):
    """A VP8 key frame's header and `size` - 10 bytes of zeros: enough for its size to be read,
    not for its picture to be decoded."""
    tag = 0 | (0 << 1) | (1 << 4) | (1 << 5)  # key frame, version 0, shown, first partition 1
    return struct.pack("<I", tag)[:3] + b"\x9d\x01\x2a" + struct.pack("<HH", width, height) + \
        bytes(size - 10)


def webp_files():
    return {
        # An ICC profile larger than the 8 KiB the header was first read in: the lossless image
        # behind it was taken for an image of no known kind, whose ARGB copy counted nothing.
        "webp-lossless-13000x13000-one-colour-behind-9-kib-icc-profile.webp": riff_webp(
            vp8x(13000, 13000, 0x20), (b"ICCP", bytes(9 * 1024)),
            (b"VP8L", one_colour_stream(13000, 13000))),
        "webp-lossless-8000x8000-4400-prefix-code-groups.webp":
            lossless_webp_prefix_code_groups(8000, 8000, 4400, cache_bits=11),
        # Only the header of the lossy picture: its alpha plane was never counted.
        "webp-lossy-11500x11500-with-alpha.webp": riff_webp(
            vp8x(11500, 11500, 0x10), (b"ALPH", one_colour_alpha_stream()),
            (b"VP8 ", lossy_frame_header(11500, 11500))),
    }


# ---- PNG ----

def png_header_only(width, height, colour_type, depth):
    """The signature, an IHDR chunk and a few bytes of image data: enough for the image's size
    and layout to be read, not for its rows."""
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data))
    ihdr = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(b"\0" * 64))


def png_files():
    return {
        # libpng keeps two buffers of a row beside the image: three times the picture's bytes.
        "png-grey-200000000x1-row-buffers.png": png_header_only(200000000, 1, 0, 8),
    }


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
    files["tiff-jpeg-progressive-10000x10000-rgb-dc-scan-only.tif"] = jpeg_in_tiff(
        huge_progressive_jpeg(10000, 10000, 3))
    if importlib.util.find_spec("PIL"):
        files.update(gif_last_row_files())
    else:
        print("Pillow not found: the GIF files made from its noise GIF are left as they are")
    files.update(webp_files())
    files.update(png_files())
    if shutil.which("cjpeg"):
        files.update(jpeg_files())
        files.update(tiff_jpeg_files())
    else:
        print("cjpeg not found: the JPEG files cut from encoder output are left as they are")
    if shutil.which("tiffcp"):
        files.update(tiffcp_files())
    else:
        print("tiffcp not found: the TIFF files it compresses are left as they are")
    for name, data in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    import sys
    if len(sys.argv) == 3 and sys.argv[1] == "--memory-files":
        memory_files(sys.argv[2])
    else:
        main()
