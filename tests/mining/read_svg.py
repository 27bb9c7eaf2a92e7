#!/usr/bin/env python3
"""Reads an SVG image from standard input with Python's own XML parser and
writes what a plot test checks as JSON: the image's width and height, the
text of every text element (hex of its UTF-8 bytes, its title left out), and
for every group with an id the x and width of its filled rectangles, each
with its colour."""

import json
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"


def main():
    root = ET.fromstring(sys.stdin.buffer.read())  # raises on a malformed file
    if root.tag != SVG + "svg":
        sys.exit("not an SVG image: " + root.tag)
    texts = []
    for text in root.iter(SVG + "text"):
        own = (text.text or "") + "".join((child.tail or "") for child in text)
        texts.append(own.encode("utf-8").hex())
    groups = {}
    for group in root.iter(SVG + "g"):
        if "id" in group.attrib:
            groups[group.attrib["id"]] = [
                [int(r.attrib["x"]), int(r.attrib["width"]), int(r.attrib["y"]),
                 int(r.attrib["height"]), r.attrib["fill"]]
                for r in group.iter(SVG + "rect")]
    json.dump({"width": int(root.attrib["width"]), "height": int(root.attrib["height"]),
               "texts": texts, "groups": groups}, sys.stdout)


if __name__ == "__main__":
    main()
