#!/usr/bin/env python3
"""Compares two dumps of ledger rows, one row a line, its 32 columns separated by US (0x1f):
the job's and the set-based rewrite's. Rows are matched by kind, document, line and lot
(KCA001, KCA002, KCA003, KCA043) and their order among equals. Prints one line: "rows equal (N)"
or how many rows differ, how many are only in either, and per column how many rows differ there
with a first example; exit status 0 when equal, 1 otherwise.

    compare.py JOB_DUMP SET_BASED_DUMP
"""
import collections
import sys

COLUMNS = ["KCA%03d" % i for i in range(1, 31)] + ["KCA901", "KCA043"]


def rows(path):
    keyed = collections.defaultdict(list)
    with open(path, encoding="utf-8", newline="\n") as dump:
        for line in dump:
            values = line.rstrip("\n").split("\x1f")
            if len(values) != len(COLUMNS):
                sys.exit("compare: %s: a row of %d columns, not %d" % (path, len(values), len(COLUMNS)))
            keyed[(values[0], values[1], values[2], values[31])].append(values)
    return keyed


def main():
    job, rewrite = rows(sys.argv[1]), rows(sys.argv[2])
    total = sum(len(v) for v in job.values())
    only_job = only_rewrite = differing = 0
    by_column = collections.Counter()
    example = {}
    for key in job.keys() | rewrite.keys():
        a, b = sorted(job.get(key, [])), sorted(rewrite.get(key, []))
        for x, y in zip(a, b):
            if x == y:
                continue
            differing += 1
            for name, u, v in zip(COLUMNS, x, y):
                if u != v:
                    by_column[name] += 1
                    example.setdefault(name, (key, u, v))
        only_job += max(0, len(a) - len(b))
        only_rewrite += max(0, len(b) - len(a))
    if not (only_job or only_rewrite or differing):
        print("rows equal (%d)" % total)
        return 0
    parts = ["%d of %d rows differ" % (differing, total)]
    if only_job:
        parts.append("%d only in the job's" % only_job)
    if only_rewrite:
        parts.append("%d only in the rewrite's" % only_rewrite)
    for name, count in by_column.most_common():
        key, u, v = example[name]
        parts.append("%s in %d (e.g. %s %s line %s: job %s, rewrite %s)" % (name, count, key[0], key[1], key[2], u, v))
    print("; ".join(parts))
    return 1


sys.exit(main())
