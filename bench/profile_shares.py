#!/usr/bin/env python3
"""Where a re-post's time goes, from a call-graph profile of one whole erphost process.

    perf record -F 8000 --call-graph dwarf,16384 -o run.perf -- \
        build/release/bin/erphost repost --quiet --db DB --from 20261101 --to 20261231 --atomic
    perf script -i run.perf -F comm,ip,sym,dso | bench/profile_shares.py

Each sample goes to the first of these that its stack shows, read from the innermost frame out:
  database   anything under libsqlite3 or libpq (their kernel time included);
  outside    no pass on the stack: start, the plug-in's load, the end;
  host       the session and below (TkqDECoder, the run guard, the commit group, the read
             cache, the backends): finding, keeping and sending statements;
  reading    data sets and fields: handing the answers and source rows to the plug-in;
  plug-in    the rest: building the statement texts, the arithmetic, the job's own logic.
"""
import collections
import re
import sys

HOST = ("TkqDECoder::", "TdmRadical::OpenQueryDataSet", "TRunGuard::", "TCommitGroup::")
READING = ("TField::", "TKeptDataSet::", "TSqliteDataSet::", "TLookAheadDataSet::",
           "TDataSet::", "TPgDataSet::", "TRowSpool::", "KeepRow")
FRAME = re.compile(r"\s*[0-9a-f]+\s+(.*?)\s+\((.*)\)$")


def samples(lines):
    stack = []
    for line in lines:
        if not line.strip():
            if stack:
                yield stack
            stack = []
            continue
        match = FRAME.match(line.rstrip("\n"))
        if match:
            stack.append((match.group(1), match.group(2)))
    if stack:
        yield stack


def share(stack):
    if any("libsqlite3" in dso or "libpq" in dso for _, dso in stack):
        return "database"
    if not any(symbol.startswith("RunPass") for symbol, _ in stack):
        return "outside"
    for symbol, _ in stack:
        if symbol.startswith(HOST):
            return "host"
        if symbol.startswith(READING):
            return "reading"
    return "plug-in"


def main():
    counts = collections.Counter(share(stack) for stack in samples(sys.stdin))
    total = sum(counts.values())
    if total == 0:
        sys.exit("profile_shares: no samples on standard input")
    database = counts["database"]
    print(f"{total} samples")
    for name in ("database", "host", "reading", "plug-in", "outside"):
        line = f"{name:10s} {100 * counts[name] / total:6.2f} %"
        if database and name != "database":
            line += f"   {counts[name] / database:5.2f} of the database's"
        print(line)


if __name__ == "__main__":
    main()
