#!/usr/bin/env python3
"""Writes a copy of a TrueType font whose only family name is the given one.

usage: RenameFont.py SOURCE.ttf TARGET.ttf FAMILY WEIGHT

The family, full and PostScript names become FAMILY; the typographic family and subfamily
entries are dropped, so the face is the single face of its own family. WEIGHT is the OS/2 weight
class the face must already carry; any other value stops the build.
"""
import sys

from fontTools.ttLib import TTFont


def main() -> int:
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    source, target, family, weight = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    font = TTFont(source)
    actual = font["OS/2"].usWeightClass
    if actual != weight:
        print(f"{source}: weight class {actual}, expected {weight}", file=sys.stderr)
        return 1
    names = font["name"]
    names.names = [n for n in names.names if n.nameID not in (16, 17, 21, 22)]
    subfamily = "Bold" if weight >= 700 else "Regular"
    for name_id, value in ((1, family), (2, subfamily), (4, family), (6, family)):
        names.removeNames(nameID=name_id)
        names.setName(value, name_id, 3, 1, 0x409)
        names.setName(value, name_id, 1, 0, 0)
    font.save(target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
