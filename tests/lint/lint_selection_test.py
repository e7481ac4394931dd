#!/usr/bin/env python3
"""The lint checks the same files wherever the checkout lives: its selection (scripts/lint_selection.py,
as scripts/lint.sh runs it) is tried on one small checkout placed under folders named like the
project's own (src, wire, base, tools), under folders whose names hold regular-expression characters
and under a plain one, and must pick the same files, by their path inside the checkout, each time.
A second check holds the selection to the real tree: every folder of C++ sources is linted unless
it is named as not linted here.

Usage: lint_selection_test.py <source root>"""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", ".."))
SELECTION = os.path.join(ROOT, "scripts", "lint_selection.py")

# The top-level folders of C++ sources that are not linted, and why.
NOT_LINTED = {
    "tests": "the GoogleTest suites and their fakes",
    "bench": "the benchmark programs",
    "fuzz": "the fuzzing entry points",
}

# A checkout in miniature: one source in every own folder, with a header beside it, and the sources
# that are not linted.
CHECKOUT = [
    "base/utf8.cpp", "base/utf8.h",
    "wire/codec.cpp", "wire/codec.h",
    "device-library/orvek/devices/serial_port.cpp", "device-library/orvek/devices/serial_port.h",
    "src/main.cpp",
    "src/config/application_config.cpp", "src/config/application_config.h",
    "src/shell/desktop/desktop.cpp", "src/shell/desktop/desktop.h",
    "tools/bindings_generator/main.cpp",
    "tests/wire/codec_test.cpp", "tests/support/simulated_port.h",
    "bench/position_pipeline.cpp",
    "fuzz/page_messages.cpp",
]
# What a build compiles besides: batch files of own and of test targets, and a generated source.
BUILD = [
    "base/CMakeFiles/tabulon_base.dir/Unity/unity_0_cxx.cxx",
    "src/CMakeFiles/tabulon_config.dir/Unity/unity_0_cxx.cxx",
    "src/shell/CMakeFiles/tabulon_shell.dir/Unity/unity_3_cxx.cxx",
    "tools/bindings_generator/CMakeFiles/bindings_generator.dir/Unity/unity_0_cxx.cxx",
    "tests/CMakeFiles/test_wire.dir/Unity/unity_0_cxx.cxx",
    "bench/CMakeFiles/bench_position_pipeline.dir/Unity/unity_0_cxx.cxx",
    "src/shell/generated/embedded_assets.cpp",
]
LINTED_MAIN_FILES = {
    "base/utf8.cpp", "wire/codec.cpp", "device-library/orvek/devices/serial_port.cpp", "src/main.cpp",
    "src/config/application_config.cpp", "src/shell/desktop/desktop.cpp", "tools/bindings_generator/main.cpp",
    "build/base/CMakeFiles/tabulon_base.dir/Unity/unity_0_cxx.cxx",
    "build/src/CMakeFiles/tabulon_config.dir/Unity/unity_0_cxx.cxx",
    "build/src/shell/CMakeFiles/tabulon_shell.dir/Unity/unity_3_cxx.cxx",
    "build/tools/bindings_generator/CMakeFiles/bindings_generator.dir/Unity/unity_0_cxx.cxx",
}
REPORTED_ON = {path for path in CHECKOUT if path.split("/", 1)[0] not in NOT_LINTED}


def make_checkout(parent, build_outside=False):
    """Writes the miniature checkout under `parent` with its build tree and compile database; returns
    the checkout's root and build folder."""
    root = os.path.join(parent, "tabulon")
    build = os.path.join(parent, "build-tabulon") if build_outside else os.path.join(root, "build")
    for path in [os.path.join(root, p) for p in CHECKOUT] + [os.path.join(build, p) for p in BUILD]:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "w", encoding="utf-8").close()
    compiled = [os.path.join(root, p) for p in CHECKOUT if p.endswith(".cpp")] + [os.path.join(build, p) for p in BUILD]
    entries = [{"directory": build, "file": path, "command": "c++ -c " + path} for path in compiled]
    with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(entries, f)
    return root, build


def run_selection(*arguments):
    done = subprocess.run([sys.executable, SELECTION, *arguments], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise AssertionError(f"lint_selection.py {' '.join(arguments)} failed: {done.stderr}")
    return done.stdout


def linted(root, build):
    """The files clang-tidy would run on and the files it would report on, both relative to the
    checkout's parent (so that a build tree beside the checkout compares too)."""
    parent = os.path.dirname(root)
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        database = [entry["file"] for entry in json.load(f)]
    # As run-clang-tidy takes the patterns: one expression, searched in each database entry.
    chosen = re.compile("|".join(run_selection("files", root, build).splitlines()))
    main_files = {os.path.relpath(path, parent) for path in database if chosen.search(path)}
    # As clang-tidy applies the header filter: to the path of every file a translation unit reads.
    header_filter = re.compile(run_selection("header-filter", root).strip())
    everything = [os.path.join(root, p) for p in CHECKOUT] + [os.path.join(build, p) for p in BUILD]
    reported = {os.path.relpath(path, parent) for path in everything if header_filter.search(path)}
    return main_files, reported


def in_checkout(paths):
    return {"tabulon/" + path for path in paths}


class TheSameFilesWhereverTheCheckoutLives(unittest.TestCase):
    PARENTS = [
        "home/ana/src",
        "srv/wire/base",
        "opt/tools",
        "data/device-library",
        "work/c++ (copy)/src",
        "work/checkouts",
    ]

    def test_every_place_lints_the_own_sources_and_nothing_else(self):
        with tempfile.TemporaryDirectory() as scratch:
            for parent in self.PARENTS:
                with self.subTest(parent=parent):
                    root, build = make_checkout(os.path.join(scratch, parent))
                    main_files, reported = linted(root, build)
                    self.assertEqual(main_files, in_checkout(LINTED_MAIN_FILES))
                    self.assertEqual(reported, in_checkout(REPORTED_ON))

    def test_a_build_tree_beside_the_checkout_lints_the_same_sources(self):
        with tempfile.TemporaryDirectory() as scratch:
            root, build = make_checkout(os.path.join(scratch, "home", "ana", "src"), build_outside=True)
            main_files, reported = linted(root, build)
            expected = {("build-tabulon" + p[len("build"):]) if p.startswith("build/") else "tabulon/" + p
                        for p in LINTED_MAIN_FILES}
            self.assertEqual(main_files, expected)
            self.assertEqual(reported, in_checkout(REPORTED_ON))

    def test_a_database_without_own_sources_is_an_error_not_an_empty_lint(self):
        with tempfile.TemporaryDirectory() as scratch:
            root, build = make_checkout(os.path.join(scratch, "src"))
            with open(os.path.join(build, "compile_commands.json"), "w", encoding="utf-8") as f:
                json.dump([{"directory": build, "file": os.path.join(root, "tests/wire/codec_test.cpp")}], f)
            done = subprocess.run([sys.executable, SELECTION, "files", root, build], capture_output=True,
                                  text=True, check=False)
            self.assertNotEqual(done.returncode, 0)


class EveryFolderOfSourcesIsLinted(unittest.TestCase):
    def test_each_top_level_folder_of_cpp_sources_is_own_or_named_as_not_linted(self):
        sys.path.insert(0, os.path.dirname(SELECTION))
        import lint_selection  # pylint: disable=import-outside-toplevel

        left_out = []
        for folder in sorted(os.listdir(ROOT)):
            path = os.path.join(ROOT, folder)
            if folder.startswith((".", "build")) or not os.path.isdir(path) or folder in ("ui", "artifacts"):
                continue
            if folder in lint_selection.OWN_FOLDERS or folder in NOT_LINTED:
                continue
            for _, _, files in os.walk(path):
                if any(name.endswith(lint_selection.SOURCE_SUFFIXES) for name in files):
                    left_out.append(folder)
                    break
        self.assertEqual(left_out, [], "folders of C++ sources that the lint never reads")


if __name__ == "__main__":
    unittest.main()
