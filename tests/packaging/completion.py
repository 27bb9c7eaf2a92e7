"""Runs the completion drivers beside this file: the matches bash or zsh
offers for command lines typed in a folder and followed by Tab."""

import os
import subprocess
from pathlib import Path

HERE = Path(__file__).resolve().parent


def complete(shell, completion, lines, folder, bash_helpers=None):
    """{line: [matches]} for each of `lines`, completed by `shell` ("bash" or
    "zsh") with the completion file `completion`, in `folder`."""
    completion = Path(completion).resolve()
    if shell == "bash":
        command = ["bash", str(HERE / "complete.bash"), str(Path(bash_helpers).resolve()), str(completion)]
    else:
        command = ["zsh", "-f", str(HERE / "complete.zsh"), str(completion.parent)]
    env = dict(os.environ, LC_ALL="C.UTF-8", HOME=str(folder))
    env.pop("ZDOTDIR", None)
    run = subprocess.run(command + list(lines), cwd=folder, env=env, capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        raise RuntimeError(f"{shell} could not complete (status {run.returncode}):\n{run.stderr}")
    found = {}
    current = None
    for row in run.stdout.splitlines():
        if row.startswith("== "):
            current = row[3:]
            found[current] = []
        elif current is not None:
            found[current].append(row)
    missing = [line for line in lines if line not in found]
    if missing:
        raise RuntimeError(f"{shell} gave no answer for {missing}:\n{run.stdout}{run.stderr}")
    return found
