#!/usr/bin/env python3
"""Checks that layers only call down.

The layer order is the fenced ```layers block of docs/platform.md: one layer
per line, the bottom first; folders on one line are peers of one layer. A
file belongs to the longest listed folder its path starts with.

Every #include "..." of the tree is checked:
  - a file may include its own folder and any folder of a lower layer;
  - never a folder of a higher layer, nor a peer of its own layer;
  - the headers under a folder's tests/ (test helpers) and tests/support (the
    shared test main) are for tests only; tests follow their folder's rule.
With --target-links (the file the configure writes), every link between our
own build targets is checked by the same rules.

Exit status: 0 when all is in order, 1 with one line per fault, 2 when the
check cannot run (no order, unreadable file).
"""

import argparse
import os
import re
import sys

TEST_SUPPORT = "tests/support"
# Every source of the scenario folder is a test: it drives the built programs.
SCENARIOS = "tests/scenarios"
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c", ".h.in")
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
FENCE_OPEN_RE = re.compile(r"^\s*```\s*layers\s*$")
FENCE_CLOSE_RE = re.compile(r"^\s*```\s*$")


class SetupError(Exception):
    pass


def read_order(doc_path):
    """Returns {folder: rank}, rank 0 being the bottom layer."""
    try:
        with open(doc_path, encoding="utf-8") as doc:
            lines = doc.read().splitlines()
    except OSError as error:
        raise SetupError(f"cannot read the layer order: {error}") from error
    start = next((i for i, line in enumerate(lines) if FENCE_OPEN_RE.match(line)), None)
    if start is None:
        raise SetupError(f"{doc_path}: no ```layers block")
    ranks = {}
    rank = 0
    for number, line in enumerate(lines[start + 1:], start + 2):
        if FENCE_CLOSE_RE.match(line):
            break
        folders = line.split("#", 1)[0].split()
        if not folders:
            continue
        for folder in folders:
            folder = folder.strip("/")
            if folder in ranks:
                raise SetupError(f"{doc_path}:{number}: {folder} is listed twice")
            ranks[folder] = rank
        rank += 1
    else:
        raise SetupError(f"{doc_path}: the ```layers block is not closed")
    if not ranks:
        raise SetupError(f"{doc_path}: the ```layers block is empty")
    return ranks


class Layers:
    def __init__(self, ranks):
        self.ranks = ranks
        # Longest first, so platform/win/os would win over platform/win.
        self.folders = sorted(list(ranks) + [TEST_SUPPORT], key=len, reverse=True)

    def owner(self, path):
        for folder in self.folders:
            if path == folder or path.startswith(folder + "/"):
                return folder
        return None

    @staticmethod
    def in_tests(path, folder):
        """True for files under a tests/ folder inside `folder`."""
        if folder == SCENARIOS:
            return True
        inner = path[len(folder) + 1:] if folder else path
        return "tests" in inner.split("/")[:-1]

    def fault(self, source, source_is_test, target, what):
        """Why `source` (a folder) may not use `target`, or None when it may.

        `what` names the used thing for the message."""
        if target == TEST_SUPPORT:
            if source_is_test or source == TEST_SUPPORT:
                return None
            return f"{source} is not a test and may not use the shared test support ({what})"
        if source == TEST_SUPPORT:
            return f"the shared test support may use nothing of the layers ({what})"
        if source == target:
            return None
        low, high = self.ranks[target], self.ranks[source]
        if low < high:
            return None
        if low == high:
            return f"{source} may not use {what}: {target} is its peer in the same layer"
        return f"{source} may not use {what}: {target} is in a higher layer"


def source_files(root):
    for folder, dirs, files in os.walk(root):
        # Hidden folders and build folders (they hold staged links to the
        # very headers checked here) are not part of the sources.
        dirs[:] = sorted(d for d in dirs if not d.startswith(".")
                         and not os.path.exists(os.path.join(folder, d, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, name)


def check_includes(root, layers):
    faults = []
    for path in source_files(root):
        rel = os.path.relpath(path, root).replace(os.sep, "/")
        try:
            with open(path, encoding="utf-8", errors="replace") as source:
                lines = source.readlines()
        except OSError as error:
            raise SetupError(f"cannot read {rel}: {error}") from error
        folder = layers.owner(rel)
        is_test = folder is not None and layers.in_tests(rel, folder)
        for number, line in enumerate(lines, 1):
            match = INCLUDE_RE.match(line)
            if not match:
                continue
            included = match.group(1)
            target = layers.owner(included)
            if target is None:
                # Includes of no layer are third-party headers in quotes,
                # unless the file is ours.
                if os.path.exists(os.path.join(root, included)):
                    faults.append(f"{rel}:{number}: includes {included}, which is in no layer "
                                  f"(add its folder to the layers block of docs/platform.md)")
                continue
            where = f"{rel}:{number}: includes {included}"
            if folder is None:
                faults.append(f"{where}, but {rel} is in no layer "
                              f"(add its folder to the layers block of docs/platform.md)")
                continue
            if target != TEST_SUPPORT and layers.in_tests(included, target) and not is_test:
                faults.append(f"{where}: the test helpers of {target} are for tests only")
                continue
            why = layers.fault(folder, is_test, target, included)
            if why:
                faults.append(f"{where}: {why}")
    return faults


def check_links(links_path, layers):
    """Checks the configure's list of links between our targets."""
    try:
        with open(links_path, encoding="utf-8") as listing:
            rows = [line.rstrip("\n").split("\t") for line in listing if line.strip()]
    except OSError as error:
        raise SetupError(f"cannot read the target links: {error}") from error
    folders = {}
    for row in rows:
        if len(row) != 4:
            raise SetupError(f"{links_path}: malformed line {chr(9).join(row)!r}")
        folders[row[0]] = row[1]
    faults = []
    for name, folder_path, kind, linked in rows:
        folder = layers.owner(folder_path)
        if folder is None:
            faults.append(f"target {name} ({folder_path}) is in no layer "
                          f"(add its folder to the layers block of docs/platform.md)")
            continue
        for other in filter(None, linked.split(";")):
            target = layers.owner(folders.get(other, ""))
            if target is None:
                continue
            why = layers.fault(folder, kind == "test", target, f"target {other}")
            if why:
                faults.append(f"target {name} links {other}: {why}")
    return faults


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."),
                        help="the source tree (default: this script's tree)")
    parser.add_argument("--order", help="file holding the layers block "
                        "(default: <root>/docs/platform.md)")
    parser.add_argument("--target-links", help="the links between targets written by the configure")
    args = parser.parse_args(argv)
    root = os.path.abspath(args.root)
    try:
        layers = Layers(read_order(args.order or os.path.join(root, "docs", "platform.md")))
        faults = check_includes(root, layers)
        if args.target_links:
            faults += check_links(args.target_links, layers)
    except SetupError as error:
        print(f"check_layers: {error}", file=sys.stderr)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} upward, sideways or stray uses; "
              f"the order is the layers block of docs/platform.md", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
