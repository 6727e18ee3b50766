#!/usr/bin/env python3
"""Plants faults in small trees and in a copy of the real tree, and expects
check_layers.py to name each one (and to pass the trees without them)."""

import argparse
import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402

REAL_ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")

ORDER = """# Notes

```layers
low
mid1 mid2   # peers
high
```
"""

# Files every small tree starts with; each case adds one file.
BASE_FILES = {
    "low/a.h": "",
    "low/tests/helper.h": "",
    "mid1/x.h": "",
    "mid2/y.h": "",
    "high/h.h": '#include "low/a.h"\n#include "mid1/x.h"\n',
    "tests/support/test_env.h": "",
    "stray/s.h": "",
}


def run_check(root, *extra):
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        status = check_layers.main(["--root", root, *extra])
    return status, out.getvalue() + err.getvalue()


def write_tree(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as out:
            out.write(text)


class SmallTreeTest(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.root)
        write_tree(self.root, {"docs/platform.md": ORDER, **BASE_FILES})

    def test_includes(self):
        # (file, its text, expected part of the fault or None when allowed)
        cases = [
            ("high/ok.cpp", '#include "low/a.h"\n#include "mid2/y.h"\n', None),
            ("low/up.cpp", '\n#include "high/h.h"\n', "low/up.cpp:2: includes high/h.h"),
            ("low/up2.cpp", '#  include "mid1/x.h"\n', "mid1 is in a higher layer"),
            ("mid1/side.cpp", '#include "mid2/y.h"\n', "mid2 is its peer"),
            ("low/tests/up_test.cpp", '#include "high/h.h"\n', "high is in a higher layer"),
            ("low/tests/own_test.cpp",
             '#include "low/tests/helper.h"\n#include "tests/support/test_env.h"\n', None),
            ("low/b.cpp", '#include "tests/support/test_env.h"\n', "not a test"),
            ("low/c.cpp", '#include "low/tests/helper.h"\n', "test helpers of low are for tests"),
            ("high/tests/t_test.cpp", '#include "low/tests/helper.h"\n', None),
            ("low/tests/t_test.cpp", '#include "mid2/tests/m.h"\n', "mid2 is in a higher layer"),
            ("tests/support/main.cpp", '#include "low/a.h"\n', "shared test support"),
            ("stray/s.cpp", '#include "low/a.h"\n', "stray/s.cpp is in no layer"),
            ("low/d.cpp", '#include "stray/s.h"\n', "stray/s.h, which is in no layer"),
            ("low/e.cpp", '#include "zlib.h"\n#include <high/h.h>\n// #include "high/h.h"\n', None),
        ]
        for rel, text, expected in cases:
            with self.subTest(rel):
                write_tree(self.root, {rel: text})
                try:
                    status, output = run_check(self.root)
                finally:
                    os.remove(os.path.join(self.root, rel))
                if expected is None:
                    self.assertEqual(status, 0, output)
                else:
                    self.assertEqual(status, 1, output)
                    self.assertIn(expected, output)

    def test_links(self):
        rows = [
            "lm_low\tlow\tproduct\t",
            "lm_mid2\tmid2\tproduct\t",
            "lm_high\thigh\tproduct\tlm_low;lm_mid2",
            "lumo_test_main\ttests/support\tproduct\t",
            "low_test\tlow\ttest\tlm_low;lumo_test_main",
        ]
        links = os.path.join(self.root, "links.txt")
        cases = [
            ([], None),
            (["lm_low2\tlow\tproduct\tlm_high"], "target lm_low2 links lm_high: low may not use"),
            (["lm_mid1\tmid1\tproduct\tlm_mid2"], "mid2 is its peer"),
            (["lm_x\tlow\tproduct\tlumo_test_main"], "not a test"),
            (["lm_s\tstray\tproduct\tlm_low"], "target lm_s (stray) is in no layer"),
        ]
        for extra, expected in cases:
            with self.subTest(extra):
                with open(links, "w", encoding="utf-8") as out:
                    out.write("\n".join(rows + extra) + "\n")
                status, output = run_check(self.root, "--target-links", links)
                self.assertEqual(status, 0 if expected is None else 1, output)
                if expected:
                    self.assertIn(expected, output)

    def test_unusable_order_is_a_setup_failure(self):
        for text in ["no block here\n", "```layers\nlow\n", "```layers\nlow\nlow\n```\n",
                     "```layers\n```\n"]:
            with self.subTest(text):
                write_tree(self.root, {"docs/platform.md": text})
                status, _ = run_check(self.root)
                self.assertEqual(status, 2)


class RealTreeTest(unittest.TestCase):
    """A copy of the real tree (its sources and its order) with one upward
    include planted into the bottom of the common library."""

    def test_planted_upward_include_is_named(self):
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        tree = os.path.join(root, "tree")

        def ignore(folder, names):
            skipped = set()
            for name in names:
                path = os.path.join(folder, name)
                if name.startswith(".") or os.path.exists(os.path.join(path, "CMakeCache.txt")):
                    skipped.add(name)
                elif os.path.isfile(path) and not (name.endswith(check_layers.SOURCE_SUFFIXES)
                                                   or name == "platform.md"):
                    skipped.add(name)
            return skipped

        shutil.copytree(REAL_ROOT, tree, ignore=ignore, symlinks=True)
        status, output = run_check(tree)
        self.assertEqual(status, 0, output)

        planted = os.path.join(tree, "common", "string_utils.cpp")
        with open(planted, encoding="utf-8") as source:
            lines = source.readlines()
        lines.insert(1, '#include "viewer/frame/main_frame_wnd.h"\n')
        with open(planted, "w", encoding="utf-8") as out:
            out.writelines(lines)
        status, output = run_check(tree)
        self.assertEqual(status, 1, output)
        self.assertIn("common/string_utils.cpp:2: includes viewer/frame/main_frame_wnd.h: "
                      "common may not use viewer/frame/main_frame_wnd.h: viewer/frame is in a higher layer",
                      output)
        self.assertEqual(output.count("common/string_utils.cpp"), 1, output)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=REAL_ROOT)
    args, rest = parser.parse_known_args()
    REAL_ROOT = args.root
    unittest.main(argv=[sys.argv[0], *rest])
