#!/usr/bin/env python3
"""Makes a setup executable for the scripted tests: the setup stub, then a small payload
archive whose records carry the setup's signatures (local 0x59DB, central 0x3E9, end 0x5DC0).

    make-setup.py STUB OUT NAME=TEXT...     (a "\\n" in TEXT is a line break, CR LF)
"""
import io
import struct
import sys
import zipfile


def main():
    stub, out = sys.argv[1], sys.argv[2]
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for arg in sys.argv[3:]:
            name, text = arg.split("=", 1)
            z.writestr(name, text.replace("\\n", "\r\n").encode("cp1252"))
    b = bytearray(buf.getvalue())
    end = b.rfind(b"PK\x05\x06")
    count = struct.unpack_from("<H", b, end + 10)[0]
    p = struct.unpack_from("<I", b, end + 16)[0]
    for _ in range(count):
        n, e, c = struct.unpack_from("<HHH", b, p + 28)
        local = struct.unpack_from("<I", b, p + 42)[0]
        struct.pack_into("<I", b, local, 0x59DB)
        struct.pack_into("<I", b, p, 0x3E9)
        p += 46 + n + e + c
    struct.pack_into("<I", b, end, 0x5DC0)
    with open(stub, "rb") as s, open(out, "wb") as o:
        o.write(s.read())
        o.write(bytes(b))


if __name__ == "__main__":
    main()
