#!/usr/bin/env python3
"""The README's table of environment settings and the settings the program reads name the same
variables, so that neither can change without the other.

What the program reads: every string literal in its sources (src/, device-library/) that is an
environment variable's whole name of the kinds it uses: TABULON_*, XDG_*_HOME, HOME, NO_COLOR.
What the README lists: the first column of the table under "Settings from the environment".
Usage: environment_settings_test.py <source root>"""

import os
import re
import sys

NAME = r"(?:TABULON_[A-Z0-9_]+|XDG_[A-Z]+_HOME|HOME|NO_COLOR)"
LITERAL = re.compile(r'"(' + NAME + r')"')
TABLE_ROW = re.compile(r"^\|\s*`(" + NAME + r")(?:=[^`]*)?`\s*\|")
SOURCE_FOLDERS = ("src", "device-library")
SECTION = "## Settings from the environment"


def read_by_program(root):
    names = {}
    for folder in SOURCE_FOLDERS:
        for path, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                file = os.path.join(path, name)
                with open(file, encoding="utf-8") as f:
                    for variable in LITERAL.findall(f.read()):
                        names.setdefault(variable, os.path.relpath(file, root))
    return names


def listed_in_readme(root):
    with open(os.path.join(root, "README.md"), encoding="utf-8") as f:
        text = f.read()
    if SECTION not in text:
        raise SystemExit(f"README.md has no section {SECTION!r}")
    section = text.split(SECTION, 1)[1].split("\n## ", 1)[0]
    return {m.group(1) for line in section.splitlines() if (m := TABLE_ROW.match(line))}


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
    read = read_by_program(root)
    listed = listed_in_readme(root)
    failures = [f"{name} is read by {read[name]} but not listed in README.md" for name in sorted(set(read) - listed)]
    failures += [f"{name} is listed in README.md but read nowhere in the sources" for name in sorted(listed - set(read))]
    for failure in failures:
        print(failure)
    if not read or not listed:
        failures.append("nothing found")
        print("found no settings: the patterns no longer match the sources or the README")
    print(f"environment settings: {len(read)} read, {len(listed)} listed, {len(failures)} differences")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
