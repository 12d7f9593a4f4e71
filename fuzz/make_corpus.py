#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/.

The seeds are small hand-made inputs (and the library's own embedded STL
grammar); run this again after changing a target's input layout."""
import os
import re
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "fuzz", "corpus")


def write(target, name, data):
    folder = os.path.join(OUT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode("latin-1"))


def facet(n, a, b, c, attribute=0):
    return struct.pack("<12fH", *n, *a, *b, *c, attribute)


def binary_stl(header, facets, count=None):
    head = header.encode("latin-1")[:80].ljust(80, b"\0")
    return head + struct.pack("<I", len(facets) if count is None else count) + b"".join(facets)


SQUARE = [facet((0, 0, 1), (0, 0, 0), (1, 0, 0), (1, 1, 0)),
          facet((0, 0, 1), (0, 0, 0), (1, 1, 0), (0, 1, 0))]
ASCII = ("solid square\n"
         "  facet normal 0 0 1\n    outer loop\n      vertex 0 0 0\n      vertex 1 0 0\n"
         "      vertex 1 1 0\n    endloop\n  endfacet\n"
         "  facet normal 0 0 0\n    outer loop\n      vertex 0 0 0\n      vertex 1.5e0 1 -0\n"
         "      vertex +0 .25 0\n    endloop\n  endfacet\n"
         "endsolid square\n")


def stl_seeds():
    files = {
        "square": binary_stl("binary square", SQUARE),
        "colour": binary_stl("COLOR=\x10\x20\x30\x40,MATERIAL=0123456789AB", SQUARE[:1]),
        "short_count": binary_stl("count 2, one facet", SQUARE[:1], 2),
        "no_facets": binary_stl("count 100, none", [], 100),
        "max_count": binary_stl("as many as 32-bit indices hold", [], 0xFFFFFFFF // 3),
        "huge_count": binary_stl("more than 32-bit indices hold", [], 0xFFFFFFFF // 3 + 1),
        "half_facet": binary_stl("half a facet", SQUARE)[:84 + 75],
        "header_only": b"h" * 83,
        "empty": b"",
        "degenerate": binary_stl("", [facet((0, 0, 0), (1, 1, 1), (1, 1, 1), (2, 2, 2)),
                                      facet((0, 0, 0), (3e38, 0, 0), (0, 1, 0), (0, 0, 1))]),
        "ascii": ASCII,
    }
    for road in range(6):
        for name, data in files.items():
            if name == "ascii" and road < 4:
                continue
            flags = road | (0x30 if road % 2 else 0x10) | (8 if road in (1, 4) else 0)
            write("binary_stl", "%s_%d" % (name, road), bytes([flags]) + (data if isinstance(data, bytes) else data.encode()))
    for road in range(4):
        write("ascii_stl", "square_%d" % road, bytes([road | (0x18 if road == 1 else 0)]) + ASCII.encode())
    write("ascii_stl", "two_solids", b"\x00" + (ASCII + ASCII.replace("square", "again")).encode())
    write("ascii_stl", "crlf_upper", b"\x03" + ASCII.upper().replace("\n", "\r\n").encode())
    write("ascii_stl", "syntax_error", b"\x01solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 q\n")
    write("ascii_stl", "truncated", b"\x02" + ASCII[:120].encode())
    write("ascii_stl", "wide", b"\x0b" + ASCII.encode("utf-16-le"))
    write("ascii_stl", "end_of_file", b"\x00" + ASCII.encode() + b"\x1a\x00tail")


def names(count):
    return b"".join(struct.pack("<I", len(n)) + n for n in count)


def fsm_seeds():
    # Plain: two states, start 0, second 1, default 1; 'a' loops in state 0.
    cells = [(0 * 256 + ord("a"), 0), (0 * 256 + ord("b"), 0)]
    plain = struct.pack("<IHHHI", 2, 0, 1, 1, len(cells)) + b"".join(struct.pack("<IH", i, t) for i, t in cells)
    plain += names([b"start", b"fail"]) + names([bytes([c]) if 32 < c < 127 else b"" for c in range(256)])
    outputs = struct.pack("<I", 2) + struct.pack("<IB", ord("a"), 2) + b"\x00\x01" + struct.pack("<IB", ord("b"), 1) + b"\x01"
    outputs += struct.pack("<I", 2) + names([b"{Push}", b"{Emit}"])
    # Class-compressed: class 256 = digits.
    digits = b"0123456789"
    compressed = struct.pack("<IHHH", 3, 0, 2, 2) + struct.pack("<I", 1) + struct.pack("<I", len(digits)) + digits
    triples = [(0, 256, 1), (1, 256, 1), (1, ord(" "), 0)]
    compressed += struct.pack("<I", len(triples)) + b"".join(struct.pack("<HHH", *t) for t in triples)
    coutputs = struct.pack("<I", 1) + struct.pack("<HHB", 0, 256, 1) + b"\x00" + struct.pack("<I", 1) + b"{Digit}\x00"
    source = open(os.path.join(ROOT, "stl", "astl_grammar_data.cpp")).read()
    body = source[source.index("kGrammar["):]
    body = body[body.index("{") + 1:body.index("};")]
    grammar = bytes(int(x, 16) for x in re.findall(r"0x[0-9a-fA-F]{2}", body))
    for kind in range(5):
        write("fsm_table", "plain_%d" % kind, bytes([kind]) + plain + (outputs if kind else b""))
        write("fsm_table", "compressed_%d" % kind, bytes([kind | 8]) + compressed + (coutputs if kind else b""))
    write("fsm_table", "grammar", b"\x09" + grammar)
    write("fsm_table", "grammar_chunked", b"\x0b" + grammar)
    write("fsm_table", "grammar_machine", b"\x0e" + grammar + ASCII.encode())
    write("fsm_table", "plain_machine", b"\x06" + plain + outputs + b"aab-ab")
    write("fsm_table", "plain_truncated", b"\x01" + plain[:30])
    write("fsm_table", "names", b"\x05" + b"".join(bytes([c]) + b"\0" for c in range(256)) + struct.pack("<I", 2) + b"start\0fail\0")


def kdx_header(description, vertices, normals, polygons):
    return b"H" + description.ljust(80, b"\0") + struct.pack("<7I", 0, 0, 0, vertices, normals, polygons, 0)


def vec(x, y, z):
    return b"V" + struct.pack("<3f", x, y, z)


def poly(v, n=(0, 1, 2)):
    return b"P" + struct.pack("<6Ii", *v, *n, 0)


def kdx_seeds():
    tri = vec(0, 0, 0) + vec(1, 0, 0) + vec(0, 1, 0)
    normals = vec(0, 0, 1) + vec(0, 0.6, 0.8) + vec(0.6, 0, 0.8)
    write("kdx_import", "marker", b"\x00KDX1" + kdx_header(b"part (converted from STL) v2", 3, 3, 1) + tri + normals +
          poly((0, 1, 2), (0xFFFFFFFF,) * 3))
    write("kdx_import", "normals", b"\x01KDX1" + kdx_header(b"plain part", 3, 3, 2) + tri + normals +
          poly((0, 1, 2)) + poly((2, 1, 0), (2, 1, 0)))
    write("kdx_import", "bad_index", b"\x00KDX1" + kdx_header(b"(converted from STL)", 3, 0, 1) + tri + poly((0, 1, 3)))
    write("kdx_import", "failed_read", b"\x00KDX1" + kdx_header(b"x", 3, 0, 1) + vec(0, 0, 0) + b"F" + vec(1, 0, 0))
    write("kdx_import", "truncated", b"\x00KDX1" + kdx_header(b"x", 3, 0, 1) + tri[:20])
    write("kdx_import", "no_signature", b"\x00KDX2")


def machine_seeds():
    write("machine_stream", "requests", b"\x00mill.xml\n\x00base\n\x01table\n\x10spindle\n\x02base\n\x03junk\n\x04b1\n\x05../m/base\n\x06x\n")
    write("machine_stream", "kdx_only", b"\x00mill.xml\n\x00spindle.stl\n\x01junk\n\x00empty\n\x00short\n\x00missing\n")
    write("machine_stream", "as_given", b"\x02mill.xml\n\x00table.stl\n\x01./base.stl\n\x02table\n\x03/\n")
    write("machine_stream", "wide", b"\x01mill.xml\n\x00" + "base".encode("utf-16-le") + b"\n")


def conversion_seeds():
    def seed(name, number, precision, text, wide=False):
        write("conversion", name, bytes([1 if wide else 0]) + struct.pack("<QH", number, precision) +
              (text.encode("utf-16-le") if wide else text.encode("utf-8")))
    seed("int", 42, 3, "42")
    seed("negative", (1 << 64) - 5, 0, " -7abc")
    seed("hex", 0xFF, 8, "0x1F")
    seed("double", struct.unpack("<Q", struct.pack("<d", 2.5))[0], 3, "3.250")
    seed("big", struct.unpack("<Q", struct.pack("<d", 1e300))[0], 1000, "1e308")
    seed("zeros", 0, 2, "0000")
    seed("unicode", 1536, 17, "grüße \u20ac \U0001F600")
    seed("wide", 7, 1, "12.50", True)
    seed("empty", 0, 0, "")
    seed("scan_refuses", 0, 0, "-0xp1")
    seed("short_infinity", 0, 0, "infin")
    seed("nan_payload", 0, 0, "nan(12)")


def format_seeds():
    def seed(name, flags, fmt, *args):
        write("format", name, bytes([flags | len(args)]) + "\n".join((fmt,) + args).encode("latin-1"))
    seed("positional", 0, "%1% and %2%", "left", "right")
    seed("printf", 0, "%s-%5s|%-3s", "a", "b", "c")
    seed("narrow", 8, "[%2$s %1$s]", "x", "y")
    seed("tabs", 0, "%|10|%1$s", "t")
    seed("precision", 0, "%.2s%%", "abcdef")
    seed("plain", 0, "no directives")
    seed("too_few", 0, "%1% %2% %3%", "only")


def main():
    stl_seeds()
    fsm_seeds()
    kdx_seeds()
    machine_seeds()
    conversion_seeds()
    format_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
