#!/usr/bin/env python3
"""Makes novaris.html: index.html with its scripts inside it, the module's
loader (built with its WebAssembly inlined), the intro and the page's own
script as one inline module, so that the page runs opened from disk.

Usage: single_page.py INDEX_HTML LOADER_JS INTRO_JS PAGE_JS OUT_HTML
"""
import base64
import hashlib
import re
import sys


def replace_once(text, old, new, what):
    if text.count(old) != 1:
        sys.exit(f"single_page.py: {what} not found once")
    return text.replace(old, new)


def main():
    index_html, loader_js, intro_js, page_js, out_html = sys.argv[1:]
    with open(index_html, encoding="utf-8") as f:
        html = f.read()
    with open(loader_js, encoding="utf-8") as f:
        loader = f.read()
    with open(intro_js, encoding="utf-8") as f:
        intro = f.read()
    with open(page_js, encoding="utf-8") as f:
        page = f.read()
    # One module scope: the loader's default export and the intro's named
    # one become plain declarations, and the page imports nothing.
    loader = re.sub(r"export default createNovarisModule;\s*$", "", loader)
    if "export " in loader[-200:]:
        sys.exit("single_page.py: the loader's export is not where it was expected")
    intro = replace_once(intro, "export function startIntro", "function startIntro", "startIntro's export")
    # The loader holds the WebAssembly: the intro fetches nothing, and gives
    # the sound's worklet as a data: address, which the policy below allows.
    intro = replace_once(intro, "const kOneFilePage = false;", "const kOneFilePage = true;", "kOneFilePage")
    page = replace_once(page, "import {startIntro} from './novaris.js';\n", "", "the page's import")
    html = re.sub(r' data-from-disk="[^"]*"', "", html, count=1)
    script = re.search(r'<script type="module" src="page\.js".*?</script>', html, re.S)
    if not script:
        sys.exit("single_page.py: no page.js script tag in index.html")
    body = "\n" + "\n".join([loader, intro, page]).replace("</script", "<\\/script")
    html = html[:script.start()] + '<script type="module">' + body + "</script>" + html[script.end():]
    # The page's policy lets this one inline script run, by its hash, in
    # place of the served page's own files and load-failure line; and the
    # sound's worklet from the data: address the script makes, in place of
    # a blob, which a page opened from disk (an opaque origin) cannot load
    # a worklet from in Chromium and WebKit.
    digest = base64.b64encode(hashlib.sha256(body.encode("utf-8")).digest()).decode()
    html, count = re.subn(r"script-src [^;]*;", f"script-src 'sha256-{digest}' data: 'wasm-unsafe-eval';",
                          html, count=1)
    if count != 1:
        sys.exit("single_page.py: no script-src in index.html's policy")
    # The WebAssembly comes from a data: address inside the page, which some
    # browsers fetch; there is no server to connect to.
    html = replace_once(html, "connect-src 'self'", "connect-src data:", "the policy's connect-src")
    with open(out_html, "w", encoding="utf-8") as f:
        f.write(html)


if __name__ == "__main__":
    main()
