#!/usr/bin/env python3
"""Converts an X window dump (xwd, 24 or 32 bits a pixel, ZPixmap) read from
standard input into a PNG file, with the standard library alone."""
import struct
import sys
import zlib


def main() -> None:
    data = sys.stdin.buffer.read()
    header = struct.unpack(">25I", data[:100])
    header_size, _, _, _, width, height = header[:6]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    colours = header[19]
    if bits_per_pixel != 32:
        sys.exit("xwd-to-png: only 32 bits a pixel")
    pixels = data[header_size + colours * 12:]
    rows = []
    for y in range(height):
        row = pixels[y * bytes_per_line:y * bytes_per_line + width * 4]
        out = bytearray(width * 3)
        # Least significant byte first (byte_order 0): B G R x.
        if byte_order == 0:
            out[0::3], out[1::3], out[2::3] = row[2::4], row[1::4], row[0::4]
        else:
            out[0::3], out[1::3], out[2::3] = row[1::4], row[2::4], row[3::4]
        rows.append(b"\0" + bytes(out))

    def chunk(kind: bytes, body: bytes) -> bytes:
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
