#!/usr/bin/env python3
"""Holds the code to the layers of docs/architecture.md: a library may include only its own headers
and those of the libraries it links, directly or through them, as the map's table says; the build
files link each library to exactly the ones the table lists; and every C++ file under the layers'
folders belongs to one of them. It also holds the documents of docs/ to the code, so that the map
cannot drift from what it maps: every backticked path in them (a text with a slash, or a file
name) names a file or folder of the checkout (or one a build makes), and every backticked name of
the code (a text with an underscore, a scope or a capital inside a word, such as
`PageEventHost::deliver_to_pages` or `setSettingsOpen`) is a word of the code.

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


# The documents and the code they name.
DOC_FOLDER = "docs"
# Where the names the documents use are looked for: the code, the tests, the scripts, the build files.
CODE_FOLDERS = ("base", "wire", "device-library", "src", "tools", "ui/src", "ui/e2e", "tests", "scripts", "bench",
                "fuzz", "cmake")
CODE_FILES = ("CMakeLists.txt", "ui/vitest.config.ts", "ui/vite.config.ts", "ui/build.sh", "ui/test.sh")
CODE_SUFFIXES = (".h", ".cpp", ".ts", ".tsx", ".py", ".sh", ".cmake", ".txt", ".json", ".js", ".html", ".css", ".sql")
# A path in a document is read from the checkout's root or, as the map writes the back end's files,
# from src/ or device-library/.
PATH_ROOTS = ("", "src", "device-library")
# Made by a build, so not in a fresh checkout.
GENERATED = ("build/", "artifacts/", "ui/dist/", "ui/src/bindings/generated.ts")
FILE_NAME = re.compile(r"^[\w.@+-]+\.(h|cpp|ts|tsx|py|sh|md|json|txt|cmake|js|html|css|sql)$")
BACKTICKED = re.compile(r"`([^`\n]+)`")
# `test_<folder>`, `<id>`: a pattern, not a name.
PLACEHOLDER = re.compile(r"<[a-z_ ]+>")
# A name of the code with its scopes (`a::b`, `a.b`), template arguments and call parentheses.
SYMBOL = re.compile(r"^[A-Za-z_~][\w~]*(?:(?:::|\.|->)[A-Za-z_~][\w~]*)*(?:<[\w:, ]+>)?(?:\([\w, ]*\))?$")
WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


def looks_like_path(token):
    if " " in token or token.startswith(("plugin:", "http")) or "*" in token or PLACEHOLDER.search(token):
        return False
    return "/" in token or FILE_NAME.match(token) is not None


def looks_like_code_name(word):
    """A word of a backticked name that only the code can have: with an underscore, or a capital
    inside it (`WebWindow`, `setSettingsOpen`); not a plain word, a JSON key or an SQL keyword."""
    if word.isupper() and "_" not in word:
        return False
    return "_" in word or re.search(r"[a-z][A-Z]", word) is not None


def code_words(root):
    """Every word of the code's files, and the names of its files."""
    words, names = set(), set()
    paths = [os.path.join(root, f) for f in CODE_FILES]
    for top in CODE_FOLDERS:
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders[:] = [d for d in subfolders if d not in ("node_modules", "dist")]
            paths += [os.path.join(folder, n) for n in files]
    for path in paths:
        names.add(os.path.basename(path))
        if not path.endswith(CODE_SUFFIXES) or not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            words.update(WORD.findall(f.read()))
    return words, names


def path_exists(root, path, names):
    path = re.sub(r":\d+(-\d+)?$", "", path)  # a line of the file
    if path.startswith(GENERATED):
        return True
    # A file's name alone names a file of that name anywhere in the code.
    if "/" not in path.rstrip("/") and path.rstrip("/") in names:
        return True
    return any(os.path.exists(os.path.join(root, base, path)) for base in PATH_ROOTS)


def doc_findings(root):
    folder = os.path.join(root, DOC_FOLDER)
    if not os.path.isdir(folder):
        return []
    words, names = code_words(root)
    findings = []
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".md"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            lines = f.read().splitlines()
        fenced = False
        for number, line in enumerate(lines, start=1):
            if line.startswith("```"):
                fenced = not fenced
            if fenced or line.startswith("```"):
                continue
            for token in BACKTICKED.findall(line):
                where = f"{DOC_FOLDER}/{name}:{number}"
                if looks_like_path(token):
                    if not path_exists(root, token, names):
                        findings.append(f"{where}: `{token}` names no file or folder")
                elif SYMBOL.match(token) and not PLACEHOLDER.search(token):
                    missing = [w for w in WORD.findall(token) if looks_like_code_name(w) and w not in words]
                    if missing:
                        findings.append(f"{where}: `{token}` names {', '.join(missing)}, which the code does not")
    return findings


def check(root):
    layers = Layers(read_map(root))
    return link_findings(root, layers) + include_findings(root, layers) + doc_findings(root)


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
