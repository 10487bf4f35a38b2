#!/usr/bin/python3
"""Checks that every relative link in the project's documents names a file
that exists and, with a #fragment, a heading of that document, as GitHub
makes its anchors. Links to other sites are left alone.

    check_links.py ROOT

Checks ROOT/README.md, the Markdown documents in ROOT/docs and every Markdown
document those link to. Names each broken link with its document and line.
"""
import re
import sys
from pathlib import Path
from urllib.parse import unquote

FENCE = re.compile(r"^\s*(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
INLINE_LINK = re.compile(r"\[[^\]]*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?([^\s>]+)>?")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose_lines(path):
    """The lines of a Markdown document outside fenced code, numbered from 1."""
    in_fence = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        fence = FENCE.match(line)
        if fence:
            if in_fence is None:
                in_fence = fence.group(1)
            elif fence.group(1) == in_fence:
                in_fence = None
            continue
        if in_fence is None:
            yield number, line


def anchor(heading):
    """GitHub's anchor for a heading's text: its words in lower case, joined
    by hyphens, without punctuation; a link's text stands for the link."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading).lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    """Every heading's anchor, repeats numbered as GitHub numbers them."""
    found, seen = set(), {}
    for _, line in prose_lines(path):
        heading = HEADING.match(line)
        if not heading:
            continue
        name = anchor(heading.group(2))
        count = seen.get(name, 0)
        seen[name] = count + 1
        found.add(name if count == 0 else f"{name}-{count}")
    return found


def links(path):
    """Each link target of the document, with its line."""
    for number, line in prose_lines(path):
        definition = REFERENCE_DEFINITION.match(line)
        if definition:
            yield number, definition.group(1)
            continue
        for link in INLINE_LINK.finditer(CODE_SPAN.sub("code", line)):
            yield number, link.group(1)


def is_markdown(path):
    return path.suffix.lower() == ".md"


def check(root):
    """Checks the documents; returns the broken links, described, and the
    numbers of links and documents checked."""
    pending = [root / "README.md"] + sorted((root / "docs").glob("*.md"))
    checked, broken, count = set(), [], 0
    while pending:
        document = pending.pop().resolve()
        if document in checked:
            continue
        checked.add(document)
        where = document.relative_to(root)
        for number, target in links(document):
            if not target or SCHEME.match(target):
                continue
            count += 1
            file_part, _, fragment = target.partition("#")
            named = document
            if file_part:
                base = root if file_part.startswith("/") else document.parent
                named = (base / unquote(file_part.lstrip("/"))).resolve()
            if not named.exists():
                broken.append(f"{where}:{number}: {target}: no such file")
                continue
            if named.is_file() and is_markdown(named) and named.is_relative_to(root):
                pending.append(named)
            if fragment and not (is_markdown(named) and unquote(fragment) in anchors(named)):
                broken.append(f"{where}:{number}: {target}: no such heading")
    return broken, count, len(checked)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: check_links.py ROOT")
    root = Path(sys.argv[1]).resolve()
    broken, count, documents = check(root)
    for line in broken:
        print(line)
    print(f"{count} relative links in {documents} documents, {len(broken)} broken")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
