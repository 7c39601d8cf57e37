#!/usr/bin/python3
"""Reads a VGM file of one YM3812 as the format's description lays it out,
independently of the capture's writer: the header's fields, every command
with the sample it falls on, and the GD3 tag's eleven texts. Raises
ValueError on anything out of place. Run on a file, it prints the header's
fields and the tag."""
import struct
import sys

TAG_FIELDS = ("title", "title_jp", "game", "game_jp", "system", "system_jp",
              "author", "author_jp", "date", "creator", "notes")


class Vgm:
    pass


def read(path):
    data = open(path, "rb").read()
    if len(data) < 0x40 or data[:4] != b"Vgm ":
        raise ValueError("no VGM header")
    u32 = lambda at: struct.unpack_from("<I", data, at)[0]
    v = Vgm()
    v.size = len(data)
    v.eof = u32(0x04) + 0x04
    v.version = u32(0x08)
    v.gd3 = u32(0x14) + 0x14 if u32(0x14) else 0
    v.samples = u32(0x18)
    v.loop = u32(0x1C) + 0x1C if u32(0x1C) else 0
    v.loop_samples = u32(0x20)
    v.rate = u32(0x24)
    v.data = u32(0x34) + 0x34 if v.version >= 0x150 else 0x40
    v.ym3812 = u32(0x50) if v.data >= 0x54 else 0
    # Every other chip's clock in the header is 0.
    v.other_clocks = [u32(at) for at in (0x0C, 0x10, 0x2C, 0x30) + tuple(range(0x38, 0x50, 4)) +
                      tuple(range(0x54, min(v.data, 0x78), 4)) if at + 4 <= v.data]
    if v.eof != len(data):
        raise ValueError(f"end of file field {v.eof}, file {len(data)} bytes")
    # The commands: (sample, offset, register, value) for each write; the
    # sample at the end marker; the offset of every command.
    v.writes, v.starts = [], set()
    at, sample = v.data, 0
    end = v.gd3 or len(data)
    while True:
        if at >= end:
            raise ValueError("no end-of-data command")
        v.starts.add(at)
        cmd = data[at]
        if cmd == 0x5A:
            v.writes.append((sample, at, data[at + 1], data[at + 2]))
            at += 3
        elif cmd == 0x61:
            sample += struct.unpack_from("<H", data, at + 1)[0]
            at += 3
        elif cmd == 0x62:
            sample, at = sample + 735, at + 1
        elif cmd == 0x63:
            sample, at = sample + 882, at + 1
        elif 0x70 <= cmd <= 0x7F:
            sample, at = sample + (cmd & 0x0F) + 1, at + 1
        elif cmd == 0x66:
            at += 1
            break
        else:
            raise ValueError(f"command {cmd:#04x} at {at}")
    v.end_sample = sample
    v.data_end = at
    v.tag = {}
    if v.gd3:
        if data[v.gd3:v.gd3 + 4] != b"Gd3 ":
            raise ValueError("no GD3 tag where the header points")
        v.gd3_version, length = struct.unpack_from("<II", data, v.gd3 + 4)
        body = data[v.gd3 + 12:v.gd3 + 12 + length]
        if len(body) != length or v.gd3 + 12 + length != len(data):
            raise ValueError("the tag's length is not the rest of the file")
        texts = body.decode("utf-16-le").split("\0")
        if len(texts) != len(TAG_FIELDS) + 1 or texts[-1] != "":
            raise ValueError(f"{len(texts) - 1} texts in the tag")
        v.tag = dict(zip(TAG_FIELDS, texts))
    return v


if __name__ == "__main__":
    vgm = read(sys.argv[1])
    print(f"version {vgm.version:#x}, YM3812 {vgm.ym3812} Hz, {vgm.samples} samples, "
          f"loop at {vgm.loop} for {vgm.loop_samples} samples, {len(vgm.writes)} writes")
    for name in TAG_FIELDS:
        print(f"{name}: {vgm.tag.get(name, '')}")
