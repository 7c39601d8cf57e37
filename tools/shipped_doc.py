#!/usr/bin/env python3
"""Writes a Markdown page as it ships beside the programs: every picture
whose file does not ship with it is taken out (a line that holds only the
picture goes; in a table row the picture becomes its alternative text), so
that a shipped page never points at a file that is not there.

Usage: tools/shipped_doc.py IN OUT [SHIPPED_PICTURE...]
  SHIPPED_PICTURE: a picture's file name (as `screenshot.png`) that ships
  beside the page; with none, the page ships without any picture.
"""
import os
import re
import sys

MARKDOWN = re.compile(r"!\[([^\]]*)\]\(([^)\s]+)\)")
HTML = re.compile(r"<img\s[^>]*src=\"([^\"]+)\"[^>]*>")
HTML_ALT = re.compile(r"alt=\"([^\"]*)\"")


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: shipped_doc.py IN OUT [SHIPPED_PICTURE...]")
    source, target, shipped = sys.argv[1], sys.argv[2], set(sys.argv[3:])
    out = []
    with open(source, encoding="utf-8") as f:
        for line in f:
            def markdown(m):
                return m.group(0) if os.path.basename(m.group(2)) in shipped else m.group(1)

            def html(m):
                if os.path.basename(m.group(1)) in shipped:
                    return m.group(0)
                alt = HTML_ALT.search(m.group(0))
                return alt.group(1) if alt else ""

            changed = HTML.sub(html, MARKDOWN.sub(markdown, line))
            if changed != line and not line.lstrip().startswith("|"):
                continue  # a picture on its own line: the line goes
            out.append(changed)
    text = re.sub(r"\n{3,}", "\n\n", "".join(out))
    with open(target, "w", encoding="utf-8") as f:
        f.write(text)


main()
