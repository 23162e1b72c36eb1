#!/usr/bin/env python3
"""Turns the Chinese user guide (docs/guide/*.md, one file per task) into the HTML pages that ship
with the console: one self-contained page per task (pictures embedded), readable offline. Each
task is a file of its own because the buttons open a page with xdg-open, which drops any
"#fragment". Links between the Markdown files become links between the pages.
Usage: make_guide.py GUIDE_DIR OUT_DIR"""
import base64
import html
import mimetypes
import os
import re
import sys

import markdown

TITLE = "WN7330 调试工具 使用说明"
START = "index"


def embed_pictures(body: str, base: str) -> str:
    """Replaces relative picture sources by data: addresses, so each page is a single file."""
    def repl(m):
        src = html.unescape(m.group(2))
        if re.match(r"^[a-z][a-z0-9+.-]*:", src, re.I):
            return m.group(0)
        path = os.path.normpath(os.path.join(base, src))
        try:
            with open(path, "rb") as f:
                data = base64.b64encode(f.read()).decode("ascii")
        except OSError:
            raise SystemExit(f"make_guide: picture {src} not found ({path})")
        mime = mimetypes.guess_type(path)[0] or "application/octet-stream"
        return f'{m.group(1)}"data:{mime};base64,{data}"'
    return re.sub(r'(<img[^>]*?\ssrc=)"([^"]*)"', repl, body)


def link_pages(body: str, names: set) -> str:
    """Points links to the guide's Markdown files at their pages; a link to a missing file fails
    the build instead of leaving a dead link in the guide."""
    def repl(m):
        target = html.unescape(m.group(2))
        path, hash_, fragment = target.partition("#")
        if re.match(r"^[a-z][a-z0-9+.-]*:", target, re.I) or not path.endswith(".md"):
            return m.group(0)
        name = path[:-3]
        if name not in names:
            raise SystemExit(f"make_guide: link to {target}, which is not a page of the guide")
        return f'{m.group(1)}"{html.escape(name + ".html" + hash_ + fragment)}"'
    return re.sub(r'(<a[^>]*?\shref=)"([^"]*)"', repl, body)


def page(title: str, body: str, is_start: bool) -> str:
    nav = "" if is_start else f'<p class="nav"><a href="{START}.html">使用说明首页</a></p>\n'
    full_title = TITLE if is_start else f"{title} — {TITLE}"
    return f"""<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{html.escape(full_title)}</title>
<style>
body {{ font-family: "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Microsoft YaHei", sans-serif;
       max-width: 60em; margin: 2em auto; padding: 0 1em; line-height: 1.6; color: #1f2d3a; }}
h1, h2, h3 {{ color: #0b4f8a; }}
code, pre {{ font-family: "DejaVu Sans Mono", Consolas, monospace; background: #f2f5f8; }}
pre {{ padding: .6em .8em; overflow-x: auto; }}
table {{ border-collapse: collapse; }}
th, td {{ border: 1px solid #c4ced8; padding: .3em .6em; vertical-align: top; }}
img {{ max-width: 100%; }}
.nav {{ font-size: .9em; }}
</style>
</head>
<body>
{nav}{body}
</body>
</html>
"""


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    src, out = sys.argv[1], sys.argv[2]
    names = {f[:-3] for f in os.listdir(src) if f.endswith(".md")}
    if START not in names:
        raise SystemExit(f"make_guide: {src} has no {START}.md")
    os.makedirs(out, exist_ok=True)
    for name in sorted(names):
        with open(os.path.join(src, name + ".md"), encoding="utf-8") as f:
            text = f.read()
        first = text.lstrip().splitlines()[0] if text.strip() else name
        title = first.lstrip("#").strip()
        body = markdown.markdown(text, extensions=["tables", "fenced_code"], output_format="html")
        body = link_pages(body, names)
        body = embed_pictures(body, os.path.abspath(src))
        target = os.path.join(out, name + ".html")
        tmp = target + ".tmp"
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(page(title, body, name == START))
        os.replace(tmp, target)
    return 0


if __name__ == "__main__":
    sys.exit(main())
