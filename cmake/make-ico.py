"""Packs PNG pictures into one Windows icon file (.ico), each kept as PNG, as Windows
Vista and later read them: make-ico.py OUT.ico IN.png..."""
import struct
import sys


def main():
    out, pictures = sys.argv[1], sys.argv[2:]
    images = []
    for path in pictures:
        with open(path, "rb") as png:
            data = png.read()
        if data[:8] != b"\x89PNG\r\n\x1a\n":
            sys.exit(f"{path} is no PNG")
        width, height = struct.unpack(">II", data[16:24])
        images.append((width, height, data))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = b"", b""
    for width, height, data in images:
        # 256 is written as 0.
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    with open(out, "wb") as ico:
        ico.write(header + entries + blobs)


main()
