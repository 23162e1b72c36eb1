#!/usr/bin/env python3
"""Turns the README into the user guide that ships with the console: one self-contained HTML
file (pictures embedded), readable offline. Usage: make_guide.py README.md OUT.html"""
import base64
import html
import mimetypes
import os
import re
import sys

import markdown


def embed_pictures(body: str, base: str) -> str:
    """Replaces relative picture sources by data: addresses, so the guide is a single file."""
    def repl(m):
        src = html.unescape(m.group(2))
        if re.match(r"^[a-z][a-z0-9+.-]*:", src, re.I):
            return m.group(0)
        path = os.path.normpath(os.path.join(base, src))
        try:
            with open(path, "rb") as f:
                data = base64.b64encode(f.read()).decode("ascii")
        except OSError:
            return m.group(0)
        mime = mimetypes.guess_type(path)[0] or "application/octet-stream"
        return f'{m.group(1)}"data:{mime};base64,{data}"'
    return re.sub(r'(<img[^>]*?\ssrc=)"([^"]*)"', repl, body)


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    src, out = sys.argv[1], sys.argv[2]
    with open(src, encoding="utf-8") as f:
        text = f.read()
    body = markdown.markdown(text, extensions=["tables", "fenced_code", "toc"], output_format="html")
    body = embed_pictures(body, os.path.dirname(os.path.abspath(src)))
    title = "WN7330 调试控制台 — 使用说明 (user guide)"
    page = f"""<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{html.escape(title)}</title>
<style>
body {{ font-family: "WenQuanYi Micro Hei", "Noto Sans CJK SC", "Microsoft YaHei", sans-serif;
       max-width: 60em; margin: 2em auto; padding: 0 1em; line-height: 1.55; color: #1f2d3a; }}
h1, h2, h3 {{ color: #0b4f8a; }}
code, pre {{ font-family: "DejaVu Sans Mono", Consolas, monospace; background: #f2f5f8; }}
pre {{ padding: .6em .8em; overflow-x: auto; }}
table {{ border-collapse: collapse; }}
th, td {{ border: 1px solid #c4ced8; padding: .3em .6em; vertical-align: top; }}
img {{ max-width: 100%; }}
</style>
</head>
<body>
{body}
</body>
</html>
"""
    tmp = out + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
