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
    step = bits_per_pixel // 8
    if step not in (3, 4) or bytes_per_line < width * step:
        sys.exit(f"xwd-to-png: {bits_per_pixel} bits a pixel, only 24 and 32 are read")
    pixels = data[header_size + colours * 12:]
    rows = []
    for y in range(height):
        row = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        out = bytearray(width * 3)
    
        if byte_order == 0:
            out[0::3], out[1::3], out[2::3] = row[2::step], row[1::step], row[0::step]
        else:
            out[0::3], out[1::3], out[2::3] = row[step - 3::step], row[step - 2::step], row[step - 1::step]
        rows.append(b"\0" + bytes(out))

    def chunk(kind: bytes, body: bytes) -> bytes:
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
