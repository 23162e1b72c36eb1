#!/usr/bin/env python3
"""Where a control of the console's form sits in the window, from the form table in the sources.

    form_place.py NAME...      prints "NAME X Y" per name: the centre of the control in pixels
                               from the top-left corner of the window's client area
    form_place.py --tab SSTab1 K   the centre of page K's caption in a tab control
    form_place.py --title      the window title
    form_place.py --size       the client area's width and height in pixels

Rows look like {Kind::Button, "Command1", "Frame3", "打开串口", 4080, 600, 975, 375} (or without
the kind, as in the fixed-command table): a designer name, its parent (a frame, a tab page
"SSTab1/5" or a variable holding one) and its place in twips relative to the parent; on a tab
page the place is relative to the tab control, whose own place comes from makeTabs(...).
"""
import pathlib
import re
import sys

TWIPS_PER_PIXEL = 15
ROOT = pathlib.Path(__file__).resolve().parents[2]
SOURCES = sorted((ROOT / "src").rglob("*.cpp")) + sorted((ROOT / "src").rglob("*.h"))


def px(twips):
    return (twips + TWIPS_PER_PIXEL // 2) // TWIPS_PER_PIXEL


def strip_strings(text):
    return re.sub(r'"(?:[^"\\]|\\.)*"', '""', text)


def load():
    rows, tabs = {}, {}
    for path in SOURCES:
        text = path.read_text(encoding="utf-8")
        variables = dict(re.findall(r'\b(\w+)\s*=\s*QStringLiteral\("([^"]+)"\)', text))
        for m in re.finditer(r'makeTabs\(QStringLiteral\("(\w+)"\),\s*([^;]*)', text):
            nums = [int(n) if n.strip().isdigit() else 0 for n in m.group(2).split(",")[:4]]
            tabs[m.group(1)] = nums
        for m in re.finditer(r'\{\s*(?:Kind::\w+\s*,\s*)?"(\w+)"\s*,\s*("[^"]*"|\w+)\s*,', text):
            name, parent = m.group(1), m.group(2)
            parent = parent.strip('"') if parent.startswith('"') else variables.get(parent)
            if parent is None:
                continue
            rest = strip_strings(text[m.end():m.end() + 400])
            rest = rest.split("}", 1)[0]
            nums = [int(n) for n in re.findall(r'(?<![\w.])-?\d+(?![\w.])', rest)][:4]
            if len(nums) == 4:
                rows.setdefault(name, (parent, nums))
    return rows, tabs


def place(name, rows, tabs):
    """Top-left corner and size in twips, relative to the window's client area."""
    parent, (x, y, w, h) = rows[name]
    while True:
        if parent in ("Form1", ""):
            return x, y, w, h
        if "/" in parent:  # a tab page: the place is relative to the tab control
            tx, ty, _, _ = tabs[parent.split("/")[0]]
            return x + tx, y + ty, w, h
        parent, (px_, py_, _, _) = rows[parent]
        x, y = x + px_, y + py_


def main(argv):
    rows, tabs = load()
    if argv[:1] == ["--title"]:
        header = (ROOT / "src/app/main_window.h").read_text(encoding="utf-8")
        print(re.search(r'windowTitleText\(\)\s*\{\s*return QStringLiteral\("([^"]+)"\)', header).group(1))
        return 0
    if argv[:1] == ["--size"]:
        header = (ROOT / "src/app/main_window.h").read_text(encoding="utf-8")
        w, h = re.search(r'clientSize\(\)\s*\{\s*return \{form::px\((\d+)\),\s*form::px\((\d+)\)\}', header).groups()
        print(px(int(w)), px(int(h)))
        return 0
    if argv[:1] == ["--tab"]:
        x, y, w, _ = tabs[argv[1]]
        pages = len(re.findall(r'QStringLiteral\("[^"]*"\)', re.search(
            r'makeTabs\(QStringLiteral\("%s"\)[^;]*\{([^}]*)\}' % argv[1],
            (ROOT / "src/app/main_window.cpp").read_text(encoding="utf-8")).group(1)))
        k = int(argv[2])
        width = px(w) // pages  # the tabs share the control's width evenly
        print(argv[1], px(x) + k * width + width // 2, px(y) + 10)
        return 0
    for name in argv:
        x, y, w, h = place(name, rows, tabs)
        print(name, px(x) + px(w) // 2, px(y) + px(h) // 2)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
