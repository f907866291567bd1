#!/usr/bin/env python3
"""Writes the seeds of the fuzz_limit_FORMAT targets: small files declaring large images, whose
decoders' codec libraries once allocated far more than the image beside it. Each file is made by
the maker of its regression file (kiv-core/tests/regress/make_files.py), some smaller here:
    python3 kiv-core/fuzz/decode/make_limit_seeds.py
The seeds of the decode targets (corpus/FORMAT) and the regression files of the format are
given to these targets too (scripts/fuzz)."""
import os
import pathlib
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "regress"))
import make_files as m  # noqa: E402

GIB = 1 << 30


def claiming_chunk_after(chunks, claimed):
    """A RIFF file of the chunks and then the header of an unknown chunk of `claimed` bytes,
    the RIFF header counting it, the file ending after its header."""
    body = b"".join(tag + struct.pack("<I", len(data)) + data + b"\0" * (len(data) % 2)
                    for tag, data in chunks)
    return b"RIFF" + struct.pack("<I", 4 + len(body) + 8 + claimed) + b"WEBP" + body + \
        b"ZZZZ" + struct.pack("<I", claimed)


def frame(width, height, stream):
    vp8l = b"VP8L" + struct.pack("<I", len(stream)) + stream + b"\0" * (len(stream) % 2)
    head = b"".join((v).to_bytes(3, "little") for v in (0, 0, width - 1, height - 1, 100)) + b"\0"
    return b"ANMF", head + vp8l


def seeds():
    one_pixel = m.one_colour_stream(1, 1)
    return {
        "webp": {
            "lossless-13000x13000-one-colour-behind-9-kib-icc-profile.webp": m.riff_webp(
                m.vp8x(13000, 13000, 0x20), (b"ICCP", bytes(9 * 1024)),
                (b"VP8L", m.one_colour_stream(13000, 13000))),
            "lossless-1x1-then-a-chunk-claiming-1-gib.webp":
                claiming_chunk_after([(b"VP8L", one_pixel)], GIB),
            "animated-1x1-then-a-chunk-claiming-1-gib.webp": claiming_chunk_after(
                [m.vp8x(1, 1, 0x02), (b"ANIM", bytes(6)), frame(1, 1, one_pixel)], GIB),
            "lossless-256x256-a-prefix-code-group-per-entropy-pixel.webp":
                m.lossless_webp_prefix_code_groups(256, 256, 4096),
            "lossless-8000x8000-4400-prefix-code-groups.webp":
                m.lossless_webp_prefix_code_groups(8000, 8000, 4400, cache_bits=11),
            "lossy-11500x11500-with-alpha.webp": m.riff_webp(
                m.vp8x(11500, 11500, 0x10), (b"ALPH", m.one_colour_alpha_stream()),
                (b"VP8 ", m.lossy_frame_header(11500, 11500))),
        },
        "png": {
            "grey-200000000x1-row-buffers.png": m.png_header_only(200000000, 1, 0, 8),
        },
    }


def main():
    for fmt, files in seeds().items():
        folder = pathlib.Path(HERE, "limit-corpus", fmt)
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in files.items():
            print(f"{fmt}/{name}: {(folder / name).write_bytes(data)} bytes")


if __name__ == "__main__":
    main()
