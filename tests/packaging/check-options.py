#!/usr/bin/env python3
"""The options have one source: what `orelode --help` and `orelode count
--help` print. Each must have a term in the manual page, in the section of
its command and with the value it takes, and the bash and zsh completions
must offer exactly these options, no more.

    check-options.py ORELODE MANUAL_SOURCE BASH_HELPERS BASH_COMPLETION ZSH_COMPLETION
"""

import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from completion import complete  # noqa: E402


def help_options(orelode, *arguments):
    """{option: value name or None} from the "Options:" block of the help."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    text = subprocess.run([orelode, *arguments, "--help"], env=env, capture_output=True, text=True,
                          check=True, timeout=60).stdout
    block = text.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    options = {}
    for line in block.splitlines():
        # "  -s, --string <STRING>  Count STRING..."; descriptions that wrap
        # go on after blanks only.
        m = re.match(r"\s+(-\S.*?)(?:\s{2,}|$)", line)
        if not m:
            continue
        value = re.search(r"<(\w+)>", m.group(1))
        for name in re.findall(r"(?<!\S)--?[\w-]+", m.group(1)):
            options[name] = value.group(1) if value else None
    if not options:
        raise SystemExit(f"no options found in the help of orelode {' '.join(arguments)}:\n{text}")
    return options


def manual_terms(source):
    """{section: {option: value name or None}} from the page's terms: the
    lines of a section that start with a bold option and go on in an indented
    description."""
    sections = {}
    section = None
    lines = Path(source).read_text(encoding="utf-8").splitlines()
    for line, after in zip(lines, lines[1:] + [""]):
        if line.startswith("# "):
            section = sections.setdefault(line[2:], {})
        elif section is not None and line.startswith("*-") and after.startswith("\t"):
            value = re.search(r"_(\w+)_", line)
            for name in re.findall(r"\*(--?[\w-]+)\*", line):
                section[name] = value.group(1) if value else None
    return sections


def main():
    orelode, source, bash_helpers, bash_completion, zsh_completion = sys.argv[1:]
    failures = []
    commands = {
        "orelode": (help_options(orelode), "OPTIONS", "orelode -"),
        "orelode count": (help_options(orelode, "count"), "THE COUNT COMMAND", "orelode count -"),
    }

    terms = manual_terms(source)
    for command, (options, section, _) in commands.items():
        documented = terms.get(section)
        if documented is None:
            failures.append(f"the manual page has no section {section}")
            continue
        for name, value in sorted(options.items()):
            if name not in documented:
                failures.append(f"{command} {name} is not in the manual page's {section}")
            elif documented[name] != value:
                failures.append(f"{command} {name} takes {value or 'no value'}, "
                                f"the manual page says {documented[name] or 'no value'}")
        for name in sorted(set(documented) - set(options)):
            failures.append(f"the manual page's {section} has {name}, which {command} does not have")

    with tempfile.TemporaryDirectory() as folder:
        for shell, completion in (("bash", bash_completion), ("zsh", zsh_completion)):
            lines = [line for _, _, line in commands.values()]
            offered = complete(shell, completion, lines, folder, bash_helpers)
            for command, (options, _, line) in commands.items():
                for name in sorted(set(options) - set(offered[line])):
                    failures.append(f"{shell} does not complete {command} {name}")
                for name in sorted(set(offered[line]) - set(options)):
                    failures.append(f"{shell} completes {command} {name}, which {command} does not have")

    if failures:
        print("\n".join(failures))
        return 1
    print("the manual page and both completions have every option, and only those:",
          ", ".join(f"{c} {' '.join(sorted(o))}" for c, (o, _, _) in commands.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
