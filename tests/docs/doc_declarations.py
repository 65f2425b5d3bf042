#!/usr/bin/env python3
"""Checks what README.md, docs/*.md and the manual pages say of erphost's command line against
its declarations (as `erphost-manual --declarations` prints them): the options each command
line names, which commands an option is said to apply to, the synopsis, the exit statuses each
command can end with; and that every source path a page names is there."""
import argparse
import glob
import json
import os
import re
import subprocess
import sys
import tempfile

# Top folders of the repository: a code span starting with one of them names a path in it.
SOURCE_FOLDERS = ("app", "bench", "cmake", "docs", "engine", "host", "platform", "scripts", "shell",
                  "tests")
OPTION = re.compile(r"(?<![\w-])--[a-z][a-z-]*")
# Where a command line ends: the line's end, the shell's separators and quotes.
LINE_END = re.compile(r"[\n;|&<>'\"`]")


def codes(statuses):
    return {int(code) for status in statuses for code in re.findall(r"\d+", status["codes"])}


class Declarations:
    def __init__(self, data):
        self.commands = [c["name"] for c in data["commands"]]
        self.options = {c["name"]: {o["name"] for o in c["options"]} for c in data["commands"]}
        self.statuses = {c["name"]: codes(c["exitStatuses"]) for c in data["commands"]}
        self.all_statuses = codes(data["exitStatuses"])
        self.top_options = {o["name"] for o in data["options"]}

    def commands_of(self, option):
        return {c for c in self.commands if option in self.options[c]}


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def shown(values):
    return ", ".join(str(v) for v in sorted(values)) or "none"


def command_lines(text, commands):
    """(command, options) for each `erphost COMMAND ...` in `text`, up to a separator."""
    pattern = re.compile(r"\berphost\s+(%s)\b" % "|".join(commands))
    for found in pattern.finditer(text):
        rest = text[found.end():]
        end = LINE_END.search(rest)
        yield found.group(1), OPTION.findall(rest[:end.start()] if end else rest)


class Page:
    """A Markdown page: its fenced blocks (with the heading above each) and the text outside."""

    def __init__(self, path, name):
        self.name = name
        self.text = open(path, encoding="utf-8").read()
        self.blocks = []  # (first line, heading, lines)
        outside = []
        heading, inside, block = "", False, []
        for number, line in enumerate(self.text.split("\n"), 1):
            if line.lstrip().startswith("```"):
                if inside:
                    self.blocks.append((block[0][0] if block else number, heading, block))
                inside, block = not inside, []
                outside.append("")
            elif inside:
                block.append((number, line))
                outside.append("")
            else:
                if line.startswith("#"):
                    heading = line.lstrip("#").strip()
                outside.append(line)
        # Blank lines keep the line numbers of the text outside the blocks.
        self.prose = "\n".join(outside)

    def spans(self):
        """(line, content) of each inline code span, `` `a` `` and ``` `` `a` `` ``` alike."""
        for found in re.finditer(r"(`+)(.+?)\1", self.prose, re.S):
            yield line_of(self.prose, found.start()), " ".join(found.group(2).split())


def check_option_lists(page, spec, unknown):
    """`--option` (cmd, cmd): the commands named are exactly those that take the option;
    every option of an `erphost COMMAND ...` line is one that COMMAND takes."""
    failures = []
    names = "|".join(spec.commands)
    listed = re.compile(r"`(--[a-z][a-z-]*)[^`\n]*`\s*\(([^);]*)")
    for found in listed.finditer(page.prose):
        words = [w.strip("` ") for w in re.split(r",|\band\b|\bor\b", found.group(2))]
        if not words or not all(re.fullmatch(names, w) for w in words):
            continue
        option, said = found.group(1), set(words)
        declared = spec.commands_of(option)
        if said != declared:
            failures.append("%s:%d: %s is said to apply to %s; it is declared for %s" % (
                page.name, line_of(page.prose, found.start()), option, shown(said), shown(declared)))
    lines = list(page.spans())
    lines += [(n, l) for _, _, block in page.blocks for n, l in block]
    for number, text in lines:
        # A span such as `check --format csv > /dev/full` is a command line without erphost.
        if re.match(r"(%s) --" % names, text):
            text = "erphost " + text
        for command, options in command_lines(text, spec.commands):
            for option in options:
                if option not in spec.options[command] and option not in unknown:
                    failures.append("%s:%d: `erphost %s` is shown with %s, which %s does not take"
                                    % (page.name, number, command, option, command))
    return failures


def check_synopsis(page, spec):
    """A block of no commands under a heading "Synopsis" names every option of each command,
    and no other."""
    failures = []
    for first, heading, block in page.blocks:
        if heading.lower() != "synopsis" or any(line.startswith("$ ") for _, line in block):
            continue
        entries = {}
        current = None
        for number, line in block:
            start = re.match(r"erphost\s+(%s)\b" % "|".join(spec.commands), line)
            if start:
                current = start.group(1)
                entries.setdefault(current, (number, set()))
            elif not line[:1].isspace():
                current = None
            if current:
                entries[current][1].update(OPTION.findall(line))
        for command in spec.commands:
            if command not in entries:
                failures.append("%s:%d: the synopsis leaves out %s" % (page.name, first, command))
                continue
            number, said = entries[command]
            declared = spec.options[command] - {"--help"}
            if said != declared:
                failures.append("%s:%d: the synopsis of %s leaves out %s and names %s" % (
                    page.name, number, command, shown(declared - said), shown(said - declared)))
    return failures


def exit_status_rows(page, spec):
    """(line, command, statuses) of each row of a table headed `| Command | Exit statuses |`."""
    rows = []
    in_table = False
    for number, line in enumerate(page.prose.split("\n"), 1):
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else []
        if len(cells) >= 2 and cells[0] == "Command" and cells[1] == "Exit statuses":
            in_table = True
        elif not cells:
            in_table = False
        elif in_table and cells[0].strip("`") in spec.commands:
            rows.append((number, cells[0].strip("`"), {int(c) for c in re.findall(r"\d+", cells[1])}))
    return rows


def check_exit_status_tables(pages, spec):
    failures = []
    told = set()
    for page in pages:
        for number, command, said in exit_status_rows(page, spec):
            told.add(command)
            if said != spec.statuses[command]:
                failures.append("%s:%d: %s is said to end with %s; it is declared to end with %s" % (
                    page.name, number, command, shown(said), shown(spec.statuses[command])))
    for command in spec.commands:
        if command not in told:
            failures.append("no page tells the exit statuses of %s (a table `| Command | Exit "
                            "statuses |`)" % command)
    return failures


def check_paths(page, source):
    """Every source path in a code span is a file or folder, or the stem of a file
    (`app/run/TRunEnd` for its .h and .cpp), or a pattern that matches one."""
    failures = []
    path = re.compile(r"(?<![\w./~-])(?:\./)?((?:%s)/[\w./*+-]*)" % "|".join(SOURCE_FOLDERS))
    for number, span in page.spans():
        for named in path.findall(span):
            there = os.path.join(source, named.rstrip("/."))
            if not (os.path.exists(there) or glob.glob(there) or glob.glob(there + ".*")):
                failures.append("%s:%d: `%s` names no file or folder of the repository" % (
                    page.name, number, named))
    return failures


def section(page, name):
    found = re.search(r"^\.SH %s\n(.*?)(?=^\.SH |\Z)" % re.escape(name), page, re.S | re.M)
    return found.group(1) if found else ""


def plain(roff):
    return re.sub(r"\\f[BIR]", "", roff).replace("\\-", "-").replace("\\e", "\\")


def check_manual(manual, spec):
    """Each manual page explains exactly its command's options, lists exactly the exit statuses
    it can end with, and its synopsis and examples name only options it takes."""
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([manual, folder, "0"], check=True)
        pages = [("erphost", None)] + [("erphost-" + c, c) for c in spec.commands]
        for name, command in pages:
            roff = open(os.path.join(folder, "man1", name + ".1"), encoding="utf-8").read()
            statuses = {int(c) for c in re.findall(r"^\\fB([\d, or]+)\\fR$",
                                                   section(roff, "EXIT STATUS"), re.M)
                        for c in re.findall(r"\d+", c)}
            want_options = spec.options[command] if command else spec.top_options
            want_statuses = spec.statuses[command] if command else spec.all_statuses
            # An option's help may name others (`--lines ... with --demo only`): those of .TP
            # headings are the ones explained.
            explained = set(OPTION.findall(plain("\n".join(
                re.findall(r"^\.TP\n(.*)$", section(roff, "OPTIONS"), re.M)))))
            if explained != want_options:
                failures.append("%s(1) explains %s; the command takes %s" % (
                    name, shown(explained), shown(want_options)))
            if statuses != want_statuses:
                failures.append("%s(1) lists the exit statuses %s; the command can end with %s" % (
                    name, shown(statuses), shown(want_statuses)))
            for part in ("SYNOPSIS", "EXAMPLES"):
                text = plain(section(roff, part)).replace("\\\n", " ")
                for shown_command, used in command_lines(text, spec.commands):
                    for option in used:
                        if option not in spec.options[shown_command]:
                            failures.append("%s(1) %s: erphost %s with %s, which it does not take"
                                            % (name, part, shown_command, option))
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--manual", required=True, help="the erphost-manual of the build")
    parser.add_argument("--source", required=True, help="the repository, whose pages are read")
    options = parser.parse_args()
    spec = Declarations(json.loads(subprocess.run(
        [options.manual, "--declarations"], check=True, capture_output=True, text=True).stdout))
    paths = [os.path.join(options.source, "README.md")] + sorted(
        glob.glob(os.path.join(options.source, "docs", "*.md")))
    pages = [Page(p, os.path.relpath(p, options.source)) for p in paths]
    # An option a page shows erphost refusing is a mistake on purpose.
    unknown = {o for page in pages for o in re.findall(r"unknown option '(--[a-z-]+)'", page.text)}
    failures = []
    for page in pages:
        failures += check_option_lists(page, spec, unknown)
        failures += check_synopsis(page, spec)
        failures += check_paths(page, options.source)
    failures += check_exit_status_tables(pages, spec)
    failures += check_manual(options.manual, spec)
    for failure in failures:
        print("FAIL " + failure, file=sys.stderr)
    print("%d pages and %d manual pages checked, %d disagreements" % (
        len(pages), len(spec.commands) + 1, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
