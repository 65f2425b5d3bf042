#!/usr/bin/env python3
"""Runs every `$ ` command of README.md and docs/*.md in a scratch folder, on the demo company,
with erphost on PATH, and compares the output a page shows right after a command with what it
printed (times, rates, dates and the scratch folder's path allowed to differ); and checks that
every relative link of the pages reaches a file and, with a #fragment, a heading there."""
import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

# The server a page's PostgreSQL examples name; the test puts a database of its own server there.
PAGE_SERVER = "postgresql://erp@db.example/erp"

# Commands a page shows that this test cannot run as they are, each with why.
SKIPPED = [
    (r"^\./scripts/test\.sh", "the test command itself: this test runs inside it"),
    (r"^\./scripts/run-demo\.sh",
     "builds the Release tree; the test makes its demo database itself, as run-demo.sh does"),
    (r"\bcmake --install\b|\bcpack\b|\bapt install\b|\bdpkg\b",
     "installs or packages: needs root and the package build, which the package's test runs"),
    (r"^erphost gui --db [^ ]+$", "opens the window on a display and waits for a person"),
    (r"^createdb\b", "the test makes its own database on the test server"),
    (r"\bsudo\b|\bsystemctl\b|\bjournalctl\b",
     "needs root or a running systemd; the package's test verifies the units with "
     "systemd-analyze and runs their ExecStart line"),
]

# What may differ between runs: times, rates, dates, the scratch folder, the version.
VARIABLE = [
    (re.compile(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?Z"), "<time>"),
    (re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d( UTC)?"), "<time>"),
    # A run's id in the history of runs: its start to the microsecond.
    (re.compile(r"\b\d{8}-\d{6}\.\d{6}\b"), "<run id>"),
    (re.compile(r"\d[\d,]*(\.\d+)? ?(s|ms|µs)\b"), "<seconds>"),
    (re.compile(r"\d[\d,]*(\.\d+)? rows/s"), "<rate>"),
    (re.compile(r'"seconds": [\d.e-]+'), '"seconds": <seconds>'),
    (re.compile(r'"lockSeconds": [\d.e-]+'), '"lockSeconds": <seconds>'),
    (re.compile(r"process \d+"), "process <pid>"),
]


def blocks(path):
    """Yields (line number, commands) per fenced block: each command with the output shown."""
    lines = open(path, encoding="utf-8").read().split("\n")
    inside = False
    block = []
    for number, line in enumerate(lines, 1):
        if line.lstrip().startswith("```"):
            if inside:
                yield from commands(block)
            inside = not inside
            block = []
        elif inside:
            block.append((number, line))


def commands(block):
    current = None
    for number, line in block:
        if line.startswith("$ "):
            if current:
                yield current
            current = {"line": number, "command": line[2:], "output": [], "open": line.endswith("\\")}
        elif current is not None and current["open"]:
            current["command"] += "\n" + line
            current["open"] = line.endswith("\\")
        elif current is not None:
            current["output"].append(line)
    if current:
        yield current


def normal(text, scratch):
    text = text.replace(scratch + "/", "").replace(scratch, ".")
    for pattern, placeholder in VARIABLE:
        text = pattern.sub(placeholder, text)
    return [line.rstrip() for line in text.rstrip("\n").split("\n")] if text.strip() else []


def matches(expected, actual):
    """A line `...` alone in the page stands for any lines, none included."""
    if not expected:
        return not actual
    if expected[0] == "...":
        return any(matches(expected[1:], actual[i:]) for i in range(len(actual) + 1))
    return bool(actual) and expected[0] == actual[0] and matches(expected[1:], actual[1:])


def drop_database(uri, target):
    name = urllib.parse.urlsplit(target).path.lstrip("/")
    subprocess.run(["psql", "-X", "-q", "-d", uri, "-c", "drop database if exists %s" % name],
                   capture_output=True)


def server_database(uri, name):
    """A fresh database on the test server, for one page, and its URI."""
    subprocess.run(["psql", "-X", "-q", "-d", uri, "-c", "drop database if exists %s" % name,
                    "-c", "create database %s" % name], check=True, capture_output=True)
    parts = urllib.parse.urlsplit(uri)
    return urllib.parse.urlunsplit(parts._replace(path="/" + name))


def anchor(heading):
    """The anchor a heading gets on the code host: lower case, punctuation gone, blanks as -."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def broken_links(page):
    """Relative links of a page whose file or heading is not there."""
    text = open(page, encoding="utf-8").read()
    found = []
    for target in re.findall(r"\]\(([^)\s]+)\)", text):
        if re.match(r"^[a-z]+:", target):
            continue
        path, _, fragment = target.partition("#")
        file = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not os.path.exists(file):
            found.append("%s: the link %s names no file" % (page, target))
        elif fragment and file.endswith(".md"):
            headings = re.findall(r"^#+ (.*)$", open(file, encoding="utf-8").read(), re.M)
            if fragment not in {anchor(h) for h in headings}:
                found.append("%s: the link %s names no heading" % (page, target))
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True, help="the folder of the erphost to run")
    parser.add_argument("--source", required=True, help="the repository, whose pages are read")
    options = parser.parse_args()
    pages = [os.path.join(options.source, "README.md")] + sorted(
        glob.glob(os.path.join(options.source, "docs", "*.md")))
    server = os.environ.get("VARNEX_TEST_PG_URI", "")
    environment = dict(os.environ, PATH=os.path.abspath(options.bin) + os.pathsep + os.environ["PATH"],
                       QT_QPA_PLATFORM="offscreen", LC_ALL="C.UTF-8", COLUMNS="80", USER="erp",
                       LOGNAME="erp")
    # Each page has a home of its own (its config, its history of runs), as a user has.
    for variable in ("XDG_STATE_HOME", "XDG_CONFIG_HOME", "STATE_DIRECTORY", "JOURNAL_STREAM"):
        environment.pop(variable, None)
    failures = [link.replace(options.source.rstrip("/") + "/", "")
                for page in pages for link in broken_links(page)]
    ran = 0
    with tempfile.TemporaryDirectory() as top:
        # What ./scripts/run-demo.sh leaves: the demo company, re-posted once.
        demo = os.path.join(top, "demo.sqlite")
        for step in (["init", "--db", demo, "--demo"],
                     ["repost", "--db", demo, "--from", "20261101", "--to", "20261231", "--quiet"]):
            subprocess.run(["erphost"] + step, env=dict(environment, HOME=top), check=True,
                           capture_output=True)
        for page in pages:
            name = os.path.relpath(page, options.source)
            scratch = os.path.join(top, re.sub(r"\W", "_", name))
            os.makedirs(os.path.join(scratch, "build"))
            shutil.copy(demo, os.path.join(scratch, "build", "demo.sqlite"))
            # Commands are shown as run from the repository's root, whose docs/ they may read.
            shutil.copytree(os.path.join(options.source, "docs"), os.path.join(scratch, "docs"))
            target = None
            os.makedirs(os.path.join(scratch, "home"))
            page_environment = dict(environment, HOME=os.path.join(scratch, "home"))
            # Once a command that needs the server is skipped, those after it on the page may
            # stand on what it would have made.
            without_server = None
            for shown in (c for b in [blocks(page)] for c in b):
                where = "%s:%d" % (name, shown["line"])
                command = shown["command"]
                reason = next((why for pattern, why in SKIPPED if re.search(pattern, command)), None)
                if reason is None and without_server:
                    reason = "follows %s, skipped without a PostgreSQL server" % without_server
                if reason is None and PAGE_SERVER in command:
                    if not server:
                        reason = "needs a PostgreSQL server: VARNEX_TEST_PG_URI is not set"
                        without_server = where
                    else:
                        target = target or server_database(server, "docs_" + re.sub(r"\W", "_", name).lower())
                        command = command.replace(PAGE_SERVER, target)
                if reason:
                    print("skip %s: %s (%s)" % (where, command.split("\n")[0], reason))
                    continue
                done = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=scratch,
                                      env=page_environment, stdout=subprocess.PIPE,
                                      stderr=subprocess.STDOUT, text=True, timeout=600)
                ran += 1
                actual = normal(done.stdout, scratch)
                if target:
                    actual = [line.replace(target, PAGE_SERVER) for line in actual]
                if done.returncode != 0:
                    failures.append("%s: `%s` exited %d:\n%s" % (where, command, done.returncode,
                                                                 "\n".join(actual)))
                    continue
                expected = normal("\n".join(shown["output"]), scratch)
                if expected and not matches(expected, actual):
                    failures.append("%s: `%s` printed\n%s\nwhere the page shows\n%s" % (
                        where, command, "\n".join(actual), "\n".join(expected)))
                    continue
                print("ok %s: %s" % (where, command.split("\n")[0]))
            if target:
                drop_database(server, target)
    for failure in failures:
        print("FAIL " + failure, file=sys.stderr)
    print("%d commands run, %d failed" % (ran, len(failures)))
    return 1 if failures or ran == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
