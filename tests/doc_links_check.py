#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every link in README.md and docs/*.md leads somewhere: a relative link
names a file or folder of the source tree, and a link to a heading (#...)
names a heading of the page it points to, as GitHub makes its anchors. Web
addresses are not fetched. Links inside code (fenced blocks and `spans`) are
not links.

    doc_links_check.py SOURCE_DIR

Prints each broken link as FILE:LINE: TARGET (why), and exits 1 when there
is one."""

import glob
import os
import re
import sys
import unicodedata

FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"(`+).*?\1")
# [text](target) and ![alt](target); the target ends at a blank or ")".
INLINE = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
EXTERNAL = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def prose_lines(path):
    """The page's lines outside fenced code, with code spans blanked, numbered from 1."""
    with open(path, encoding="utf-8") as page:
        in_fence = False
        for number, line in enumerate(page, 1):
            if FENCE.match(line):
                in_fence = not in_fence
                continue
            if not in_fence:
                yield number, CODE_SPAN.sub("", line.rstrip("\n"))


def slug(heading):
    """The anchor GitHub gives a heading: its text without markup, in lower
    case, without punctuation, blanks made hyphens."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)
    text = text.replace("`", "").lower()
    kept = []
    for c in text:
        if c in " -_" or unicodedata.category(c)[0] in "LN":
            kept.append("-" if c == " " else c)
    return "".join(kept)


anchor_cache = {}


def anchors(path):
    if path not in anchor_cache:
        found = set()
        counts = {}
        for _, line in prose_lines(path):
            match = HEADING.match(line)
            if not match:
                continue
            base = slug(match.group(2))
            n = counts.get(base, 0)
            counts[base] = n + 1
            found.add(base if n == 0 else f"{base}-{n}")
        anchor_cache[path] = found
    return anchor_cache[path]


def paragraphs(path):
    """The page's paragraphs outside fenced code, as the number of each one's
    first line and its lines joined: a link's text may wrap onto the next line."""
    lines, first, last = [], None, None
    for number, line in prose_lines(path):
        if lines and (not line.strip() or number != last + 1):
            yield first, "\n".join(lines)
            lines = []
        if line.strip():
            if not lines:
                first = number
            lines.append(line)
        last = number
    if lines:
        yield first, "\n".join(lines)


def link_targets(page):
    """(line, target) for each link of `page`, inline or a reference's."""
    for first, text in paragraphs(page):
        for m in INLINE.finditer(text):
            yield first + text.count("\n", 0, m.start(1)), m.group(1)
        for offset, line in enumerate(text.split("\n")):
            reference = REFERENCE.match(line)
            if reference:
                yield first + offset, reference.group(1)


def broken_links(page, root):
    """(line, target, why) for each link of `page` that leads nowhere."""
    for number, target in link_targets(page):
        if EXTERNAL.match(target):
            continue
        path, _, fragment = target.partition("#")
        where = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if os.path.relpath(where, root).startswith(".."):
            yield number, target, "outside the source tree"
        elif not os.path.exists(where):
            yield number, target, "no such file"
        elif fragment and where.endswith(".md") and fragment not in anchors(where):
            yield number, target, "no such heading"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    root = os.path.abspath(sys.argv[1])
    pages = [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "**", "*.md"),
                                                                 recursive=True))
    broken = 0
    for page in pages:
        for number, target, why in broken_links(page, root):
            print(f"{os.path.relpath(page, root)}:{number}: {target} ({why})")
            broken += 1
    print(f"{len(pages)} pages, {broken} broken links")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
