#!/usr/bin/env python3
"""docs_to_html.py OUT_DIR FILE.md...: each Markdown file as OUT_DIR/NAME.html.

Links between the documents point at their HTML pages; all pages land in
one folder, so README.md's links into docs/ lose the folder. Python's
markdown (Debian's python3-markdown) does the conversion, with its tables
and fenced code; every file is read and written as UTF-8 whatever the locale.
"""
import html
import os
import re
import sys

import markdown

PAGE = """<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>{title}</title>
<style>
body {{ font-family: sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em; line-height: 1.45; }}
code, pre {{ font-family: monospace; background: #f4f4f4; }}
pre {{ padding: .6em; overflow-x: auto; }}
table {{ border-collapse: collapse; }}
th, td {{ border: 1px solid #ccc; padding: .25em .5em; vertical-align: top; text-align: left; }}
</style>
</head>
<body>
{body}
</body>
</html>
"""

# A link to another document: its target up to ".md", an optional anchor.
LINK = re.compile(r'href="(?:docs/)?([A-Za-z0-9_.-]+)\.md(#[^"]*)?"')


def convert(source, out_dir):
    with open(source, encoding="utf-8") as f:
        text = f.read()
    heading = re.search(r"^# (.+)$", text, re.MULTILINE)
    name = os.path.splitext(os.path.basename(source))[0]
    title = heading.group(1) if heading else name
    body = markdown.markdown(text, extensions=["tables", "fenced_code"], output_format="html")
    body = LINK.sub(lambda m: 'href="%s.html%s"' % (m.group(1), m.group(2) or ""), body)
    target = os.path.join(out_dir, name + ".html")
    with open(target, "w", encoding="utf-8", newline="\n") as f:
        f.write(PAGE.format(title=html.escape(title), body=body))


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: docs_to_html.py OUT_DIR FILE.md...")
    os.makedirs(sys.argv[1], exist_ok=True)
    for source in sys.argv[2:]:
        convert(source, sys.argv[1])


if __name__ == "__main__":
    main()
