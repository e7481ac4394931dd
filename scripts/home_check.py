#!/usr/bin/env python3
"""Whether a run left the home folder as it was: `snapshot <file>` writes the paths under $HOME (a
few levels deep) to <file>; `compare <file>` lists the paths that are new since, and fails if there
are any. The package managers' own caches are left out: installing the packages fills them.
Usage: home_check.py snapshot|compare <file>"""

import os
import sys

DEPTH = 3
# The package managers' caches, which the package phases fill (npm's, and the build tools npm runs).
PACKAGE_CACHES = (".npm", ".cache/node-gyp", ".cache/pip")


def paths_under(home):
    found = set()
    for folder, dirs, files in os.walk(home):
        relative = os.path.relpath(folder, home)
        depth = 0 if relative == "." else relative.count(os.sep) + 1
        dirs[:] = [d for d in dirs if os.path.normpath(os.path.join(relative, d)) not in PACKAGE_CACHES]
        for name in dirs + files:
            found.add(os.path.normpath(os.path.join(relative, name)))
        if depth >= DEPTH - 1:
            dirs[:] = []
    return found


def main(argv):
    if len(argv) != 3 or argv[1] not in ("snapshot", "compare"):
        print(__doc__, file=sys.stderr)
        return 2
    home = os.path.expanduser("~")
    if argv[1] == "snapshot":
        with open(argv[2], "w", encoding="utf-8") as f:
            f.write("\n".join(sorted(paths_under(home))))
        return 0
    with open(argv[2], encoding="utf-8") as f:
        before = set(f.read().splitlines())
    new = sorted(paths_under(home) - before)
    if new:
        print(f"the run wrote into the home folder {home}:")
        for path in new[:50]:
            print(f"  {path}")
        return 1
    print(f"the home folder {home} is as it was")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
