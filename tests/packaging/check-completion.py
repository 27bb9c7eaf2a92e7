#!/usr/bin/env python3
"""Completes command lines of orelode in a real shell, with the completion
that is installed for it, in a folder of a few files, and checks what the
shell offers.

    check-completion.py bash BASH_HELPERS orelode.bash
    check-completion.py zsh _orelode
"""

import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from completion import complete  # noqa: E402

FILES = ["chapter1.txt", "notes.txt", "novel.txt", "words.list", "-dash.txt"]
FOLDERS = ["nested"]
FORMATS = ["text", "tsv", "csv", "json"]

# A line as typed before Tab, and exactly the matches the shell must offer.
CASES = [
    ("orelode --v", ["--version"]),
    ("orelode --help-", ["--help-all"]),
    ("orelode c", ["count", "chapter1.txt"]),
    ("orelode nov", ["novel.txt"]),
    ("orelode ne", ["nested"]),
    ("orelode novel.txt ", []),  # the window opens one file
    ("orelode count --fo", ["--format"]),
    ("orelode count --str", ["--string", "--strings"]),
    ("orelode count --p", ["--positions"]),
    ("orelode count --format ", FORMATS),
    ("orelode count --format=", FORMATS),
    ("orelode count --format t", ["text", "tsv"]),
    ("orelode count --format=j", ["json"]),
    ("orelode count --strings wo", ["words.list"]),
    ("orelode count --strings=n", ["notes.txt", "novel.txt", "nested"]),
    ("orelode count -s ", []),  # any string: nothing to offer
    ("orelode count --context ", []),
    ("orelode count -s whale no", ["notes.txt", "novel.txt"]),
    ("orelode count --positions --context 5 -s whale notes.txt ch", ["chapter1.txt"]),
    ("orelode count -s x -- -", ["-dash.txt"]),
]


def main():
    shell = sys.argv[1]
    if shell == "bash":
        helpers, completion = sys.argv[2:]
        check = ["bash", "-n", completion]
    else:
        helpers, completion = None, sys.argv[2]
        check = ["zsh", "-n", completion]
    syntax = subprocess.run(check, capture_output=True, text=True)
    if syntax.returncode != 0 or syntax.stderr:
        print(f"{completion} is not valid {shell}:\n{syntax.stderr}")
        return 1

    with tempfile.TemporaryDirectory() as folder:
        for name in FILES:
            (Path(folder) / name).write_text("text\n")
        for name in FOLDERS:
            (Path(folder) / name).mkdir()
        offered = complete(shell, completion, [line for line, _ in CASES], folder, helpers)

    failures = [f"{line!r}<Tab>: expected {sorted(expected)}, {shell} offers {sorted(offered[line])}"
                for line, expected in CASES if sorted(offered[line]) != sorted(expected)]
    if failures:
        print("\n".join(failures))
        return 1
    print(f"{shell} completes all {len(CASES)} command lines as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
