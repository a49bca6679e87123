#!/usr/bin/env python3
"""tsfill.py TS [FILL]: lists the entries of a Qt .ts file that have no translation, as
CONTEXT<TAB>SOURCE<TAB>COMMENT lines; with FILL (lines CONTEXT<TAB>SOURCE<TAB>COMMENT<TAB>TRANSLATION,
the listed line with the translation added) it first sets those translations."""
import sys
import xml.etree.ElementTree as ET


def esc(text):
    return (text or "").replace("\\", "\\\\").replace("\n", "\\n").replace("\r", "\\r").replace("\t", "\\t")


def unesc(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            out.append({"n": "\n", "r": "\r", "t": "\t", "\\": "\\"}.get(text[i + 1], text[i + 1]))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def text_of(element):
    """The element's text, with lupdate's <byte value="xd"/> for bytes XML cannot hold."""
    if element is None:
        return ""
    parts = [element.text or ""]
    for child in element:
        if child.tag == "byte":
            parts.append(chr(int(child.get("value"), 16)))
        parts.append(child.tail or "")
    return "".join(parts)


def has_english(translation):
    """Plain text, or for a count (%n) a text in every numerus form."""
    forms = translation.findall("numerusform")
    if forms:
        return all((form.text or "").strip() for form in forms)
    return bool((translation.text or "").strip())


def entries(tree):
    for context in tree.getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            yield name, message


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    path = sys.argv[1]
    tree = ET.parse(path)
    if len(sys.argv) == 3:
        wanted = {}
        with open(sys.argv[2], encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip("\n")
                if not line.strip() or line.startswith("#"):
                    continue
                parts = line.split("\t")
                if len(parts) != 4 or not parts[3]:
                    sys.exit(f"{sys.argv[2]}:{number}: want CONTEXT, SOURCE, COMMENT, ENGLISH separated by tabs")
                english = unesc(parts[3])
                if any(ord(c) < 32 and c not in "\n\t" for c in english):
                    sys.exit(f"{sys.argv[2]}:{number}: only \\n and \\t may stand for control characters")
                wanted[(parts[0], unesc(parts[1]), unesc(parts[2]))] = english
        used = set()
        for name, message in entries(tree):
            key = (name, text_of(message.find("source")), text_of(message.find("comment")))
            if key in wanted:
                translation = message.find("translation")
                translation.text = wanted[key]
                translation.attrib.pop("type", None)
                used.add(key)
        for key in wanted.keys() - used:
            print("not in the sources (left out):\t" + "\t".join(esc(k) for k in key), file=sys.stderr)
        tree.write(path, encoding="utf-8", xml_declaration=True)
    missing = 0
    for name, message in entries(tree):
        translation = message.find("translation")
        if translation is None or translation.get("type") == "unfinished" or not has_english(translation):
            print("\t".join([name, esc(text_of(message.find("source"))), esc(text_of(message.find("comment")))]) + "\t")
            missing += 1
    print(f"{missing} text(s) without English in {path}", file=sys.stderr)


main()
