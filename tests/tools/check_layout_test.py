#!/usr/bin/env python3
"""Runs tools/check_layout.py on a small tree of its own and checks what it reports."""
import os
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_layout.py")

AREAS = """# the order of areas
src: low, core < mid, side < top

src/mid: base < base/deep < upper  # a comment after a line
src/core: data < one, two < three
"""


def tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as f:
            f.write(text)


def run(files, areas=AREAS):
    with tempfile.TemporaryDirectory() as root:
        tree(root, dict(files, **{"docs/areas.txt": areas}))
        done = subprocess.run([sys.executable, CHECKER, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


def main():
    failures = []

    def expect(name, files, code, lines):
        got_code, out = run(files)
        got = [line for line in out.splitlines() if ": include " in line or ": not in an area" in line]
        if got_code != code or got != lines:
            failures.append(f"{name}: exit {got_code}, reported {got}; expected exit {code}, {lines}")

    headers = {"src/low/a.h": "", "src/mid/base/b.h": "", "src/mid/base/deep/d.h": "", "src/mid/upper/u.h": "",
               "src/side/s.h": "", "src/top/t.h": ""}
    expect("downward includes pass", dict(headers, **{
        "src/top/t.cpp": '#include "mid/upper/u.h"\n#include "side/s.h"\n#include <vector>\n#include "zlib.h"\n',
        "src/mid/upper/u.cpp": '#include "mid/base/deep/d.h"\n#include "low/a.h"\n',
        "src/mid/base/deep/d.cpp": '#include "mid/base/b.h"\n'}), 0, [])
    expect("up, beside and unnamed areas fail with file and line", dict(headers, **{
        "src/low/a.cpp": '#include "low/a.h"\n\n#include "top/t.h"\n',
        "src/side/s.cpp": '#include "mid/base/b.h"\n',
        "src/mid/base/b.cpp": '  #  include "mid/upper/u.h"\n#include "mid/base/deep/d.h"\n',
        "src/mid/loose.h": "",
        "src/mid/upper/x.cpp": '#include "mid/loose.h"\n'}), 1, [
        'src/low/a.cpp:3: include "top/t.h" points up (area top is above area low in src)',
        "src/mid/loose.h: not in an area of src/mid",
        'src/mid/base/b.cpp:1: include "mid/upper/u.h" points up (area upper is above area base in src/mid)',
        'src/mid/base/b.cpp:2: include "mid/base/deep/d.h" points up (area base/deep is above area base in src/mid)',
        'src/mid/upper/x.cpp:1: include "mid/loose.h" points up (src/mid/loose.h is not in an area of src/mid)',
        'src/side/s.cpp:1: include "mid/base/b.h" points up (area mid is beside area side in src)'])
    # A folder with a row places every file, even one that includes nothing
    # across areas: loose in the folder, or in a sub-folder the row lacks.
    expect("files outside the areas of a row fail", dict(headers, **{
        "src/mid/loose.cpp": "", "src/mid/extra/e.h": "", "src/stray/s.h": "",
        "src/mid/base/deep/more/m.h": ""}), 1, [
        "src/mid/loose.cpp: not in an area of src/mid", "src/mid/extra/e.h: not in an area of src/mid",
        "src/stray/s.h: not in an area of src"])

    # A row of file names orders the calls between the files of one folder;
    # their includes (the records every file reads) are not checked there.
    def expect_calls(name, files, code, lines):
        got_code, out = run(files)
        got = [line for line in out.splitlines() if ": calls " in line or "not in the order" in line]
        if got_code != code or got != lines:
            failures.append(f"{name}: exit {got_code}, reported {got}; expected exit {code}, {lines}")

    core = {"src/core/data.h": "struct CoRecord { int value; };\n",
            "src/core/one.h": '#include "core/three.h"\nint CoOne_Get(void);\n', "src/core/two.h": "",
            "src/core/three.h": ""}
    expect_calls("downward calls pass, includes inside the folder are free", dict(core, **{
        "src/core/one.cpp": '#include "core/data.h"\n\nnamespace {\n\nint Helper(void) { return 1; }\n\n}  // namespace\n\n'
                            'int CoOne_Get(void) { return Helper(); }\n',
        "src/core/two.cpp": "static int Local(void) { return 2; }\nint CoTwo_Run(void) { return Local(); }\n",
        "src/core/three.cpp": "void CoThree_Top(void) {\n  CoOne_Get();\n  int (*run)(void) = CoTwo_Run;\n}\n"}), 0, [])
    expect_calls("up and beside calls fail, and a file the row does not name", dict(core, **{
        "src/core/one.cpp": "int CoOne_Get(void) {\n  // CoTwo_Run() in a comment is no call\n  CoThree_Top();\n"
                            "  return CoTwo_Run();\n}\n",
        "src/core/two.cpp": "int CoTwo_Run(void) { return 2; }\n",
        "src/core/three.cpp": "void CoThree_Top(void) {}\n",
        "src/core/loose.cpp": "void CoLoose(void) { CoOne_Get(); }\n"}), 1, [
        "src/core/loose: not in the order of src/core",
        "src/core/one.cpp:3: calls CoThree_Top of three, which is above one in src/core",
        "src/core/one.cpp:4: calls CoTwo_Run of two, which is beside one in src/core"])
    # Across the areas of src and of each folder, a function defined in a
    # higher area may not be called by name from a lower one; a call through a
    # table the binder (the top area) fills names no function and passes.
    def expect_up_calls(name, files, code, lines):
        got_code, out = run(files)
        got = [line for line in out.splitlines() if ": calls " in line or "call_seams" in line]
        if got_code != code or got != lines:
            failures.append(f"{name}: exit {got_code}, reported {got}; expected exit {code}, {lines}")

    areas_calls = dict(headers, **{
        "src/low/a.cpp": "int Low_Get(void) { return 1; }\n",
        "src/mid/base/b.cpp": '#include "low/a.h"\nstruct BaseLinks { int (*upper)(void); };\nBaseLinks g_links;\n'
                              "int Base_Run(void) {\n  return Low_Get() + g_links.upper();\n}\n",
        "src/mid/upper/u.cpp": "int Upper_Get(void) { return Base_Run(); }\n",
        "src/top/t.cpp": "void Top_Bind(void) {\n  g_links.upper = Upper_Get;\n  Upper_Get();\n  Low_Get();\n}\n"})
    expect_up_calls("calls down and through a bound table pass", areas_calls, 0, [])
    expect_up_calls("calls up fail with file, line, function and both areas", dict(areas_calls, **{
        "src/low/a.cpp": "int Low_Get(void) {\n  // Top_Bind() in a comment is no call\n  Top_Bind();\n"
                         "  return 1;\n}\n",
        "src/mid/base/b.cpp": "int Base_Run(void) {\n  return Low_Get() + Upper_Get();\n}\n",
        "src/side/s.cpp": "void Side_Run(void) { obj.Upper_Get(); Base_Run(); }\n"}), 1, [
        "src/low/a.cpp:3: calls Top_Bind of src/top/t.cpp, which points up (area top is above area low in src)",
        "src/mid/base/b.cpp:2: calls Upper_Get of src/mid/upper/u.cpp, which points up "
        "(area upper is above area base in src/mid)",
        "src/side/s.cpp:1: calls Base_Run of src/mid/base/b.cpp, which points up (area mid is beside area side in src)"])
    # A known seam is listed with its reason; a line whose call is gone is
    # reported, so that the list only shrinks.
    seams = "# known calls up\nsrc/low/a.cpp Top_Bind  # the low area reaches the top for a reason\n" \
            "src/low/a.cpp Upper_Get  # mended since\n"
    expect_up_calls("a listed seam passes and a stale line fails", dict(areas_calls, **{
        "src/low/a.cpp": "int Low_Get(void) {\n  Top_Bind();\n  return 1;\n}\n", "docs/call_seams.txt": seams}), 1, [
        "docs/call_seams.txt: src/low/a.cpp Upper_Get: no longer calls up; remove the line"])
    got_code, out = run({"src/low/a.h": "", "docs/call_seams.txt": "src/low/a.cpp Top_Bind\n"})
    if got_code != 2 or "docs/call_seams.txt:1: expected 'file function  # reason'" not in out:
        failures.append(f"a seam without its reason: exit {got_code}, printed {out!r}; expected exit 2")
    # A damaged areas file stops the check with exit 2 and names its line,
    # rather than checking against a partial order.
    for name, areas, message in (
            ("a line without its colon", "src: low < top\nsrc/mid base < upper\n",
             "docs/areas.txt:2: expected 'folder: areas'"),
            ("a folder named twice", "src: low < top\nsrc: low\n", "docs/areas.txt:2: src has two lines"),
            ("an area named twice", "src: low < top, low\n", "docs/areas.txt:1: low is named twice"),
            ("an empty area", "src: low < < top\n", "docs/areas.txt:1: expected a folder or area name"),
            ("no lines at all", "# only a comment\n", "docs/areas.txt: no folder and its areas")):
        got_code, out = run({"src/low/a.h": ""}, areas)
        if got_code != 2 or message not in out:
            failures.append(f"{name}: exit {got_code}, printed {out!r}; expected exit 2 and {message!r}")
    if failures:
        print("\n".join(failures))
        return 1
    print("check_layout_test: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
