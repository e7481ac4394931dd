#!/usr/bin/env python3
"""Holds the code to the layers of docs/architecture.md: a library may include only its own headers
and those of the libraries it links, directly or through them, as the map's table says; the build
files link each library to exactly the ones the table lists; and every C++ file under the layers'
folders belongs to one of them.

  check_layers.py <source root>

The table is the one under "## Layers": its columns target, folder and links. A link that names no
target of the table (nlohmann-json, GTK 3) is a third-party library and is not looked at here. A
quoted include is looked up as the compiler does: beside the including file, then in the include
roots (the repository's root, src/, device-library/); one that is found in none of them (a system
or generated header) belongs to no layer and is not checked."""

import os
import re
import sys

MAP = "docs/architecture.md"
SECTION = "## Layers"
INCLUDE_ROOTS = ("", "src", "device-library")
# Where the layers' folders lie: each C++ file under these must belong to a layer of the map.
LAYER_FOLDERS = ("base", "wire", "device-library", "src")
SOURCE_SUFFIXES = (".cpp", ".h")

ROW = re.compile(r"^\|\s*`(?P<target>[^`]+)`\s*\|\s*(?:`(?P<folder>[^`]+)`|\(interface\))\s*\|(?P<links>[^|]*)\|")
INCLUDE = re.compile(r'^\s*#\s*include\s*"(?P<header>[^"]+)"')
CMAKE_CALL = re.compile(r"\b(?P<call>tabulon_library|target_link_libraries)\s*\((?P<arguments>[^)]*)\)", re.S)


class Layer:
    def __init__(self, target, folder, links):
        self.target = target
        self.folder = folder  # "src/model/", "src/main.cpp", or None for an interface target
        self.links = links  # the names in the links column, as written

    def holds(self, path):
        if self.folder is None:
            return False
        return path.startswith(self.folder) if self.folder.endswith("/") else path == self.folder


def read_map(root):
    """The layers of the map's table, in its order."""
    with open(os.path.join(root, MAP), encoding="utf-8") as f:
        text = f.read()
    if SECTION not in text:
        raise SystemExit(f"{MAP} has no section {SECTION!r}")
    section = text.split(SECTION, 1)[1].split("\n## ", 1)[0]
    layers = []
    for line in section.splitlines():
        if row := ROW.match(line):
            links = [name.strip() for name in row["links"].split(",") if name.strip() not in ("", "—", "-")]
            layers.append(Layer(row["target"], row["folder"], links))
    if not layers:
        raise SystemExit(f"{MAP}: no table of layers under {SECTION!r}")
    return layers


class Layers:
    def __init__(self, layers):
        self.layers = layers
        self.by_target = {layer.target: layer for layer in layers}
        self.below = {}
        for layer in layers:
            self._reach(layer.target, [])

    def target_of_link(self, name):
        """The table's target a link names ("model" is tabulon_model), or None for a third party."""
        for target in (name, "tabulon_" + name):
            if target in self.by_target:
                return target
        return None

    def linked(self, target):
        return {t for t in map(self.target_of_link, self.by_target[target].links) if t}

    def _reach(self, target, path):
        if target in self.below:
            return self.below[target]
        if target in path:
            raise SystemExit(f"{MAP}: the layers link in a circle: {' -> '.join(path + [target])}")
        reached = {target}
        for linked in self.linked(target):
            reached |= self._reach(linked, path + [target])
        self.below[target] = reached
        return reached

    def layer_of(self, path):
        """The layer whose folder holds the path; the deepest folder wins (src/shell/ over src/)."""
        holding = [layer for layer in self.layers if layer.holds(path)]
        return max(holding, key=lambda layer: len(layer.folder)) if holding else None


def source_files(root):
    for top in LAYER_FOLDERS:
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def resolve(root, including, header):
    for base in [os.path.dirname(including), *INCLUDE_ROOTS]:
        candidate = os.path.normpath(os.path.join(base, header)).replace(os.sep, "/")
        if not candidate.startswith("../") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def include_findings(root, layers):
    findings = []
    for path in source_files(root):
        layer = layers.layer_of(path)
        if layer is None:
            findings.append(f"{path}: belongs to no layer of {MAP}")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, start=1):
                included = INCLUDE.match(line)
                if not included:
                    continue
                header = resolve(root, path, included["header"])
                other = layers.layer_of(header) if header else None
                if other is not None and other.target not in layers.below[layer.target]:
                    findings.append(f"{path}:{number}: includes {included['header']} of {other.target}, "
                                    f"which {layer.target} does not stand on (it links "
                                    f"{', '.join(sorted(layers.linked(layer.target))) or 'nothing of ours'})")
    return findings


def build_links(root):
    """Each library's links to other libraries, as the build files declare them."""
    declared = {}
    for top in ("", *LAYER_FOLDERS):
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            if top == "":
                subfolders.clear()  # the top-level file alone; the folders come next
            if "CMakeLists.txt" not in files:
                continue
            with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8") as f:
                text = re.sub(r"#[^\n]*", "", f.read())
            for call in CMAKE_CALL.finditer(text):
                words = call["arguments"].split()
                if not words:
                    continue
                target, rest = words[0], words[1:]
                if call["call"] == "tabulon_library":
                    rest = rest[rest.index("DEPS") + 1:] if "DEPS" in rest else []
                    rest = [w for w in rest if w not in ("DIRS", "INCLUDE")]
                declared.setdefault(target, set()).update(w for w in rest if w not in ("PUBLIC", "PRIVATE", "INTERFACE"))
    return declared


def link_findings(root, layers):
    declared = build_links(root)
    findings = []
    for layer in layers.layers:
        in_map = layers.linked(layer.target)
        in_build = {t for t in declared.get(layer.target, set()) if t in layers.by_target}
        if layer.target not in declared:
            findings.append(f"{MAP}: {layer.target} is not a library of the build")
        elif in_map != in_build:
            findings.append(f"{layer.target} links {', '.join(sorted(in_build)) or 'nothing of ours'} in the build, "
                            f"{', '.join(sorted(in_map)) or 'nothing of ours'} in {MAP}")
    return findings


def check(root):
    layers = Layers(read_map(root))
    return link_findings(root, layers) + include_findings(root, layers)


def main(argv):
    if len(argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = os.path.abspath(argv[1])
    findings = check(root)
    for finding in findings:
        print(finding)
    checked = sum(1 for _ in source_files(root))
    print(f"layers: {checked} files checked against {MAP}, {len(findings)} findings")
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
