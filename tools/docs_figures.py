#!/usr/bin/env python3
"""Writes the figures that change with the build or with a data file into
the docs, between their markers (`<!-- NAME: ... -->` and `<!-- end -->`):

  quality-bounds  docs/capture.md, from tests/capture/quality_bounds.tsv
  web-sizes       docs/benchmarks.md, the gzip -9 sizes of a web build's files

Usage: tools/docs_figures.py [WEB_BUILD_DIR]   (default build/web; the web
sizes are left as they stand when the folder has no build)
"""
import gzip
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def replace_block(path, name, body):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    pattern = re.compile(r"(<!-- %s:[^>]*-->\n)(.*?)(<!-- end -->)" % re.escape(name), re.S)
    if not pattern.search(text):
        sys.exit("docs_figures: no %s block in %s" % (name, path))
    text = pattern.sub(lambda m: m.group(1) + body + m.group(3), text, count=1)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def quality_bounds():
    rows = ["| Ending | Quality | Bit rate at most | PSNR at least |", "|---|---|---|---|"]
    with open(os.path.join(ROOT, "tests/capture/quality_bounds.tsv"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            kind, quality, rate, psnr = line.split("\t")
            rows.append("| `.%s` | `%s` | %s Mbit/s | %s dB |" % (kind, quality, rate, psnr.strip()))
    return "\n".join(rows) + "\n"


def gzip_size(path):
    with open(path, "rb") as f:
        return len(gzip.compress(f.read(), compresslevel=9, mtime=0))


def web_sizes(web):
    served = ["novaris.wasm", "novaris.js", "page.js", "index.html"]
    if not all(os.path.exists(os.path.join(web, name)) for name in served + ["novaris.html"]):
        return None
    sizes = {name: gzip_size(os.path.join(web, name)) for name in served}
    rows = ["| File | Bytes after gzip -9 |", "|---|---|"]
    rows += ["| `%s` | %s |" % (name, format(sizes[name], ",")) for name in served]
    rows.append("| the served page in all | %s |" % format(sum(sizes.values()), ","))
    rows.append("| `novaris.html`, all in one | %s |" %
                format(gzip_size(os.path.join(web, "novaris.html")), ","))
    if os.path.exists(os.path.join(web, "embed.js")):
        rows.append("| `embed.js`, all a `<novaris-intro>` loads before a gesture | %s |" %
                    format(gzip_size(os.path.join(web, "embed.js")), ","))
    return "\n".join(rows) + "\n"


def main():
    web = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/web")
    replace_block(os.path.join(ROOT, "docs/capture.md"), "quality-bounds", quality_bounds())
    sizes = web_sizes(web)
    if sizes is None:
        print("docs_figures: no web build in %s; its sizes are left as they are" % web)
    else:
        replace_block(os.path.join(ROOT, "docs/benchmarks.md"), "web-sizes", sizes)


main()
