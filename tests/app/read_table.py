#!/usr/bin/env python3
"""Reads an `orelode count --format csv|json` table from standard input with
Python's own csv or json module and writes it back as a JSON list of rows,
the header first, each cell the hex of its bytes. Hex keeps every byte of a
CSV cell exactly as it was written, whatever its encoding."""

import csv
import io
import json
import sys


def csv_rows(data):
    # surrogateescape carries bytes that are not UTF-8 through unchanged;
    # newline='' leaves line breaks inside quoted cells to the csv module.
    text = io.StringIO(data.decode("utf-8", "surrogateescape"), newline="")
    return [[cell.encode("utf-8", "surrogateescape") for cell in row]
            for row in csv.reader(text, strict=True)]


def json_rows(data):
    table = json.loads(data.decode("utf-8"))  # JSON must be UTF-8: no errors allowed

    def cell(value):
        return b"" if value is None else str(value).encode("utf-8")

    rows = [[b"string"] + [cell(name) for name in table["files"]]]
    for row in table["strings"]:
        rows.append([cell(row["string"])] + [cell(n) for n in row["counts"]])
    return rows


def positions_rows(data, context=False):
    """`--positions --format json` as the rows CSV gives: a file at a time,
    in it a string at a time, each occurrence's offset (and with `context`
    the characters around it); the file column always. Each file's count
    must be its number of offsets."""
    table = json.loads(data.decode("utf-8"))
    rows = []
    for f, name in enumerate(table["files"]):
        for slot, entry in enumerate(table["strings"], 1):
            offsets = entry["offsets"][f]
            assert (offsets is None) == (entry["counts"][f] is None), "a count without offsets"
            if offsets is None:
                continue
            assert entry["counts"][f] == len(offsets), "a count that is not the number of offsets"
            for at in offsets:
                row = [name, str(slot), entry["string"]]
                if context:
                    row += [str(at["offset"]), at["before"], at["after"]]
                else:
                    row.append(str(at))
                rows.append([cell.encode("utf-8") for cell in row])
    header = [b"file", b"slot", b"string", b"offset"] + ([b"before", b"after"] if context else [])
    return [header] + rows


def main():
    fmt = sys.argv[1]
    rows = {"csv": csv_rows, "json": json_rows, "positions-json": positions_rows,
            "positions-json-context": lambda data: positions_rows(data, True)}[fmt](sys.stdin.buffer.read())
    json.dump([[cell.hex() for cell in row] for row in rows], sys.stdout)


if __name__ == "__main__":
    main()
