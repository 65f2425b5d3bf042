#!/usr/bin/env python3
"""Checks that the forwarding database overrides every virtual member function of TDatabase, so
that a method added to TDatabase cannot be dropped by the wrappers built on it: one not
overridden would run TDatabase's default instead of reaching the wrapped database."""
import argparse
import os
import re
import sys

VIRTUAL = re.compile(r"\bvirtual\s+[^;{}()]*?\b(\w+)\s*\(")
OVERRIDE = re.compile(r"\b(\w+)\s*\([^;{}]*\)\s*(?:const\s*)?override\b")


def class_body(text, name):
    """The text between the braces of `class name ... {`, nested classes left out."""
    start = re.search(r"\bclass\s+" + name + r"\b[^;{]*\{", text)
    if not start:
        sys.exit(f"no class {name}")
    depth, body, i = 1, [], start.end()
    while depth:
        c = text[i]
        if c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
        elif depth == 1:
            body.append(c)
        i += 1
    return "".join(body)


def strip_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    source = parser.parse_args().source
    read = lambda path: strip_comments(open(os.path.join(source, path), encoding="utf-8").read())
    # A nested class's body (TPendingAnswers) is not TDatabase's: class_body leaves it out.
    base = class_body(read("host/db/TDatabase.h"), "TDatabase")
    virtuals = set(VIRTUAL.findall(base)) - {"TDatabase"}
    forwarding = class_body(read("host/db/TForwardingDatabase.h"), "TForwardingDatabase")
    overridden = set(OVERRIDE.findall(forwarding))
    if len(virtuals) < 10:
        sys.exit(f"found only {sorted(virtuals)} in TDatabase: the reading of the header is wrong")
    missing = sorted(virtuals - overridden)
    if missing:
        print("TForwardingDatabase does not forward: " + ", ".join(missing))
        return 1
    print(f"TForwardingDatabase forwards all {len(virtuals)} virtuals of TDatabase")
    return 0


if __name__ == "__main__":
    sys.exit(main())
