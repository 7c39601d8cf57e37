#!/usr/bin/python3
"""Prints the top-level atoms of an MP4 file, one "type size" line each,
reading only their headers (32-bit sizes, 64-bit ones, and 0 for "to the
end of the file"). Exits 1 when an atom runs past the end."""
import os
import struct
import sys


def atoms(path):
    end = os.path.getsize(path)
    with open(path, "rb") as f:
        at = 0
        while at < end:
            f.seek(at)
            head = f.read(8)
            if len(head) < 8:
                raise ValueError(f"a short atom header at {at}")
            size, kind = struct.unpack(">I4s", head)
            if size == 1:
                (size,) = struct.unpack(">Q", f.read(8))
            elif size == 0:
                size = end - at
            if size < 8 or at + size > end:
                raise ValueError(f"atom {kind!r} at {at} of {size} bytes runs past {end}")
            yield kind.decode("latin-1"), size
            at += size


if __name__ == "__main__":
    try:
        for kind, size in atoms(sys.argv[1]):
            print(kind, size)
    except ValueError as error:
        print(error, file=sys.stderr)
        sys.exit(1)
