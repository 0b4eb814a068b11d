#!/usr/bin/env python3
"""The setup's payload for the scripted tests: zip records that carry the setup's
signatures (central 0x3E9, local 0x59DB, end 0x5DC0) where a zip has "PK" ones.

    setupzip.py resign setup|zip IN OUT        re-signs every record of IN, walking the
                                               central directory (a blind replace could
                                               hit the data); OUT may have bytes in front
    setupzip.py setup STUB OUT NAME=TEXT...    the stub, then a payload of those entries
                                               (a "\\n" in TEXT is a line break, CR LF;
                                               NAME=@N is N MiB of zeros)
"""
import io
import struct
import sys
import zipfile

ZIP = (0x02014B50, 0x04034B50, 0x06054B50)  # central, local, end
SETUP = (0x3E9, 0x59DB, 0x5DC0)


def resign(data, to, frm):
    """The archive (optionally behind other bytes) with its records' signatures frm -> to."""
    b = bytearray(data)
    end = b.rfind(struct.pack("<I", frm[2]))
    if end < 0:
        raise ValueError("no end record")
    count, offset = struct.unpack_from("<H", b, end + 10)[0], struct.unpack_from("<I", b, end + 16)[0]
    # Offsets count from the archive's first byte: find it from the central directory's size.
    size = struct.unpack_from("<I", b, end + 12)[0]
    base = end - size - offset
    struct.pack_into("<I", b, end, to[2])
    p = base + offset
    for _ in range(count):
        if struct.unpack_from("<I", b, p)[0] != frm[0]:
            raise ValueError("no central header at %d" % p)
        struct.pack_into("<I", b, p, to[0])
        n, e, c = struct.unpack_from("<HHH", b, p + 28)
        local = base + struct.unpack_from("<I", b, p + 42)[0]
        if struct.unpack_from("<I", b, local)[0] != frm[1]:
            raise ValueError("no local header at %d" % local)
        struct.pack_into("<I", b, local, to[1])
        p += 46 + n + e + c
    return bytes(b)


def payload(entries):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        for arg in entries:
            name, text = arg.split("=", 1)
            if text.startswith("@"):
                with z.open(name, "w", force_zip64=False) as out:
                    block = bytes(1024 * 1024)
                    for _ in range(int(text[1:])):
                        out.write(block)
            else:
                z.writestr(name, text.replace("\\n", "\n").replace("\r\n", "\n")
                           .replace("\n", "\r\n").encode("cp1252"))
    return resign(buf.getvalue(), SETUP, ZIP)


def main(argv):
    if len(argv) >= 4 and argv[0] == "resign" and argv[1] in ("setup", "zip"):
        to, frm = (SETUP, ZIP) if argv[1] == "setup" else (ZIP, SETUP)
        with open(argv[2], "rb") as f:
            data = f.read()
        with open(argv[3], "wb") as f:
            f.write(resign(data, to, frm))
    elif len(argv) >= 3 and argv[0] == "setup":
        with open(argv[1], "rb") as s:
            stub = s.read()
        with open(argv[2], "wb") as o:
            o.write(stub)
            o.write(payload(argv[3:]))
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
