#!/usr/bin/env python3
"""Which files clang-tidy checks, decided by their path inside the repository alone, so that a
checkout under ~/src/, /srv/wire/ or any other folder lints exactly what any other checkout lints.

  lint_selection.py header-filter <source root>
      the regular expression for clang-tidy's -header-filter: the project's own sources, under this
      checkout's root, whatever folders lie above it
  lint_selection.py files <source root> <build dir>
      the compile database's entries to lint, one anchored regular expression a line, as
      run-clang-tidy takes them: the own sources, or the batch files a batched build compiles
      them in (those include the sources, which the header filter then reports on)

Own sources: the C++ files under OWN_FOLDERS. Not linted: the tests, the benchmarks, the fuzzers,
the build tree (the generated pages table among it) and third-party code."""

import json
import os
import re
import sys

OWN_FOLDERS = ("base", "wire", "device-library", "src", "tools")
SOURCE_SUFFIXES = (".cpp", ".h")
BATCH_FILE = re.compile(r"^(?:[^/]+/)*CMakeFiles/[^/]+\.dir/Unity/unity_[0-9]+_cxx\.cxx$")


def _spellings(folder):
    """The folder as given and with its links resolved: a compiler may name a file either way."""
    given = os.path.abspath(folder)
    return sorted({given, os.path.realpath(given)})


def _inside(path, folder):
    """The path relative to the folder, or None when it lies outside it."""
    path = os.path.abspath(path)
    for spelling in _spellings(folder):
        relative = os.path.relpath(path, spelling)
        if relative != os.curdir and not relative.startswith(os.pardir + os.sep) and relative != os.pardir:
            return relative.replace(os.sep, "/")
    return None


def is_own_source(relative):
    """Whether a path inside the repository is one of the project's own C++ sources."""
    return relative.split("/", 1)[0] in OWN_FOLDERS and relative.endswith(SOURCE_SUFFIXES)


def ere_escape(text):
    """The text as a literal in a POSIX extended regular expression, which clang-tidy's filters are
    (and which Python's re reads the same way)."""
    return re.sub(r"([.\[\]()*+?{}|^$\\])", r"\\\1", text)


def header_filter(root):
    roots = "|".join(ere_escape(spelling) for spelling in _spellings(root))
    folders = "|".join(ere_escape(folder) for folder in OWN_FOLDERS)
    return f"^({roots})/({folders})/"


def lints(path, root, build_dir):
    """Whether clang-tidy runs on this compile-database entry."""
    # The build tree first: it may lie inside the checkout, and nothing generated is linted.
    in_build = _inside(path, build_dir)
    if in_build is not None:
        return in_build.split("/", 1)[0] in OWN_FOLDERS and BATCH_FILE.match(in_build) is not None
    in_root = _inside(path, root)
    return in_root is not None and is_own_source(in_root) and in_root.endswith(".cpp")


def database_files(build_dir):
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    return sorted({os.path.normpath(os.path.join(e["directory"], e["file"])) for e in entries})


def selected_files(root, build_dir):
    return [path for path in database_files(build_dir) if lints(path, root, build_dir)]


def main(argv):
    if len(argv) == 3 and argv[1] == "header-filter":
        print(header_filter(argv[2]))
        return 0
    if len(argv) == 4 and argv[1] == "files":
        files = selected_files(argv[2], argv[3])
        if not files:
            print(f"lint_selection.py: no own sources in {argv[3]}/compile_commands.json", file=sys.stderr)
            return 1
        for path in files:
            print("^" + re.escape(path) + "$")
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
