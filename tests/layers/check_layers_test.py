#!/usr/bin/env python3
"""The layering check (scripts/check_layers.py) on a small repository of its own: a map of four
libraries, their build files and a few sources, each case changing one thing that the check must
find, or must let pass.

Usage: check_layers_test.py <source root>"""

import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
CHECK = os.path.join(ROOT, "scripts", "check_layers.py")

MAP = """\
# The map

## Layers

| target | folder | links | what it is |
|---|---|---|---|
| `tabulon_base` | `base/` | — | helpers |
| `tabulon_low` | `src/low/` | base, nlohmann-json | the lower library |
| `tabulon_side` | `src/side/` | base | beside the lower one |
| `tabulon_both` | (interface) | low, side | both of them |
| `tabulon_top` | `src/top/` | both, GTK 3 | on top |
| `tabulon` | `src/main.cpp` | top | the program |

## Threads

| thread | started in |
|---|---|
| `main` | `src/main.cpp` |
"""

CMAKE = {
    "CMakeLists.txt": "add_subdirectory(base)\nadd_subdirectory(src)\n",
    "base/CMakeLists.txt": "tabulon_library(tabulon_base DIRS ${CMAKE_CURRENT_SOURCE_DIR} INCLUDE ${PROJECT_SOURCE_DIR})\n",
    "src/CMakeLists.txt": textwrap.dedent("""\
        # Lowest first.
        tabulon_library(tabulon_low DIRS ${src}/low INCLUDE ${src} DEPS tabulon_base nlohmann_json::nlohmann_json)
        tabulon_library(tabulon_side DIRS ${src}/side INCLUDE ${src}
          DEPS tabulon_base)
        add_library(tabulon_both INTERFACE)
        target_link_libraries(tabulon_both INTERFACE tabulon_low tabulon_side)
        tabulon_library(tabulon_top DIRS ${src}/top INCLUDE ${src} DEPS tabulon_both PkgConfig::GTK)
        add_executable(tabulon main.cpp)
        target_link_libraries(tabulon PRIVATE tabulon_top)
        """),
}

SOURCES = {
    "base/text.h": "#pragma once\n#include <string>\n",
    "src/low/low.h": '#pragma once\n#include "base/text.h"\n',
    "src/low/low.cpp": '#include "low/low.h"\n#include "low_detail.h"\n',
    "src/low/low_detail.h": "#pragma once\n",
    "src/side/side.h": '#pragma once\n#include "base/text.h"\n',
    "src/top/top.cpp": '#include "top/top.h"\n#include "low/low.h"\n#include "side/side.h"\n#include "base/text.h"\n',
    "src/top/top.h": '#pragma once\n#include <gtk/gtk.h>\n#include "generated/pages.h"\n',
    "src/main.cpp": '#include "top/top.h"\n',
}


def write_repository(folder, changes):
    files = {"docs/architecture.md": MAP, **CMAKE, **SOURCES}
    for path, text in changes.items():
        if text is None:
            files.pop(path)
        else:
            files[path] = text
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
        with open(os.path.join(folder, path), "w", encoding="utf-8") as f:
            f.write(text)


def run_check(changes):
    with tempfile.TemporaryDirectory() as folder:
        write_repository(folder, changes)
        done = subprocess.run([sys.executable, CHECK, folder], capture_output=True, text=True, check=False)
    return done.returncode, done.stdout + done.stderr


class LayeringCheckTest(unittest.TestCase):
    def test_a_tree_that_keeps_its_layers_passes(self):
        status, output = run_check({})
        self.assertEqual(status, 0, output)
        self.assertIn("0 findings", output)

    def test_what_the_check_finds(self):
        cases = [
            ("a lower layer includes a higher one",
             {"src/low/low.h": '#pragma once\n#include "top/top.h"\n'},
             "src/low/low.h:2: includes top/top.h of tabulon_top"),
            ("an include by a path relative to the file reaches upward too",
             {"src/low/low.cpp": '#include "../top/top.h"\n'},
             "src/low/low.cpp:1: includes ../top/top.h of tabulon_top"),
            ("a layer includes one beside it that it does not link",
             {"src/side/side.h": '#pragma once\n  #  include "low/low.h"\n'},
             "src/side/side.h:2: includes low/low.h of tabulon_low, which tabulon_side does not stand on"),
            ("a library reaches the program",
             {"src/top/top.cpp": '#include "main.cpp"\n'},
             "includes main.cpp of tabulon"),
            ("a folder of sources that the map does not name",
             {"src/extra/extra.cpp": '#include "low/low.h"\n'},
             "src/extra/extra.cpp: belongs to no layer"),
            ("the build links what the map does not list",
             {"src/CMakeLists.txt": CMAKE["src/CMakeLists.txt"].replace("DEPS tabulon_base)", "DEPS tabulon_base tabulon_low)")},
             "tabulon_side links tabulon_base, tabulon_low in the build, tabulon_base in"),
            ("the map lists a link the build does not make",
             {"docs/architecture.md": MAP.replace("| top | the program |", "| top, low | the program |")},
             "tabulon links tabulon_top in the build, tabulon_low, tabulon_top in"),
            ("the map names a library the build does not have",
             {"docs/architecture.md": MAP.replace("| `tabulon_both` | (interface)", "| `tabulon_all` | (interface)")
                                         .replace("| both, GTK 3 |", "| all, GTK 3 |")},
             "tabulon_all is not a library of the build"),
            ("the map's layers link in a circle",
             {"docs/architecture.md": MAP.replace("| base, nlohmann-json |", "| base, top |")},
             "link in a circle"),
            ("a document names a file the checkout does not have",
             {"docs/guide.md": "The entry is `src/top/entry.cpp`.\n"},
             "docs/guide.md:1: `src/top/entry.cpp` names no file or folder"),
            ("a document names a file by a name no file has",
             {"docs/guide.md": "Start in\n`top_main.cpp`.\n"},
             "docs/guide.md:2: `top_main.cpp` names no file or folder"),
            ("a document names a name of the code that the code does not have",
             {"docs/guide.md": "The store's `freeMeasurements` and `Top::draw_all`.\n"},
             "docs/guide.md:1: `freeMeasurements` names freeMeasurements, which the code does not"),
            ("a scoped name one of whose parts has gone",
             {"docs/guide.md": "`LowThing::draw_all`\n", "src/low/low.h": "#pragma once\nstruct LowThing {};\n"},
             "`LowThing::draw_all` names draw_all, which the code does not"),
        ]
        for what, changes, finding in cases:
            with self.subTest(what):
                status, output = run_check(changes)
                self.assertNotEqual(status, 0, output)
                self.assertIn(finding, output)

    def test_what_the_check_lets_pass(self):
        cases = [
            ("a header beside the file, by its bare name", {"src/low/low.cpp": '#include "low_detail.h"\n'}),
            ("a layer linked only through an interface library", {"src/top/top.h": '#pragma once\n#include "side/side.h"\n'}),
            ("a layer two links down", {"src/main.cpp": '#include "base/text.h"\n'}),
            ("a header in none of the include roots (generated, or of the system)",
             {"src/low/low.h": '#pragma once\n#include "pages_table.h"\n#include <top/top.h>\n'}),
            ("a document naming files and names the code has, from the root, from src/ and by a bare name",
             {"docs/guide.md": "`src/low/low.h`, `low/low.cpp:2`, `low_detail.h`, `src/side/`, `LowThing::draw`,"
                               " `low_thing()`, `build/generated/pages.h`\n",
              "src/low/low.h": "#pragma once\nstruct LowThing { void draw(); };\nint low_thing();\n"}),
            ("what only looks like a path or a name: words, keys, keywords, patterns, commands, a fenced block",
             {"docs/guide.md": "`name`, `ok`, `UNIQUE`, `plugin:window|center`, `test_<folder>`, `ui/**/*.ts`,"
                               " `sqlite3 <file> .schema`, `{\"kind\": k}`\n```\n`no/such/file.h`\n```\n"}),
        ]
        for what, changes in cases:
            with self.subTest(what):
                status, output = run_check(changes)
                self.assertEqual(status, 0, output)


if __name__ == "__main__":
    unittest.main()
