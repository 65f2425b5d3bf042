#!/usr/bin/env python3
"""How long a clerk's posting waits while erphost re-posts beside it.

For each size a demo company is made (erphost init --demo) and re-posted once. Then a re-post
runs while a clerk posts one loan-out slip every 50 ms (header, line and ledger row in one
transaction, as the suite writes them) until the run ends; each posting is timed from its
first statement to its commit. Printed per backend and size: the run's seconds, the postings,
their median and their longest time, and the median of the same postings with nobody else
writing (the cost of a posting itself; on PostgreSQL it includes starting psql).

    bench/clerk_wait.py --erphost build/release/bin/erphost [--lines 20000,300000]
                        [--backends sqlite,postgres] [--runs 1]

It starts its own PostgreSQL server (scripts/pg-test-server.sh) and stops it afterwards.
"""

import argparse
import os
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

RANGE = ["--from", "20261101", "--to", "20261231"]
PAUSE = 0.05


def posting(number):
    slip = "CLERK-%06d" % number
    return [
        "insert into JSKKAA (KAA001, KAA002, KAA003, KAA008, KAA009) values "
        "('%s', 'C01', '20261115', 'RMB', 1)" % slip,
        "insert into JSKKAB (KAB001, KAB002, KAB003, KAB005, KAB006, KAB007, KAB023) values "
        "('%s', '001', 'NOITEM', 'PCS', 'W01', 1, 'T')" % slip,
        "insert into JSKKCA (KCA001, KCA002, KCA003, KCA005, KCA043) values "
        "('43', '%s', '001', '20261115', '')" % slip,
    ]


class SqliteClerk:
    def __init__(self, path):
        self.db = sqlite3.connect(path, timeout=600, isolation_level=None)

    def post(self, statements):
        started = time.monotonic()
        self.db.execute("begin immediate")
        for sql in statements:
            self.db.execute(sql)
        self.db.execute("commit")
        return time.monotonic() - started


class ServerClerk:
    def __init__(self, uri):
        self.uri = uri

    def post(self, statements):
        started = time.monotonic()
        text = "begin; " + "; ".join(statements) + "; commit;"
        subprocess.run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", self.uri, "-c", text],
                       check=True, stdout=subprocess.DEVNULL)
        return time.monotonic() - started


def run(erphost, db, args):
    subprocess.run([erphost] + args + ["--db", db], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def measure(erphost, db, clerk, counter):
    idle = []
    for _ in range(20):
        counter[0] += 1
        idle.append(clerk.post(posting(counter[0])))
    started = time.monotonic()
    child = subprocess.Popen([erphost, "repost", "--db", db, "--quiet"] + RANGE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    waits = []
    while child.poll() is None:
        counter[0] += 1
        waits.append(clerk.post(posting(counter[0])))
        time.sleep(PAUSE)
    seconds = time.monotonic() - started
    if child.returncode != 0:
        sys.exit("clerk_wait: the re-post failed with %d" % child.returncode)
    return seconds, waits, statistics.median(idle)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--erphost", required=True)
    parser.add_argument("--lines", default="20000,300000")
    parser.add_argument("--backends", default="sqlite,postgres")
    parser.add_argument("--runs", type=int, default=1)
    options = parser.parse_args()
    erphost = os.path.abspath(options.erphost)
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    work = tempfile.mkdtemp(prefix="varnex-clerk.")
    # The runs keep their history in the scratch folder, so a bench leaves the user's own alone.
    os.environ["XDG_STATE_HOME"] = os.path.join(work, "state")
    server = None
    print("%-9s %9s  %8s  %8s  %12s  %12s  %12s" % ("backend", "lines", "run s", "postings",
                                                    "median ms", "longest ms", "alone ms"))
    try:
        for backend in options.backends.split(","):
            for lines in [int(n) for n in options.lines.split(",")]:
                if backend == "sqlite":
                    db = os.path.join(work, "demo-%d.sqlite" % lines)
                else:
                    if server is None:
                        server = subprocess.run(["./scripts/pg-test-server.sh", "start"],
                                                check=True, capture_output=True,
                                                text=True).stdout.strip()
                    name = "clerk%d" % lines
                    subprocess.run(["psql", "-X", "-q", server, "-c",
                                    "drop database if exists %s" % name, "-c",
                                    "create database %s" % name], check=True,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    db = server.replace("/postgres?", "/%s?" % name)
                run(erphost, db, ["init", "--demo", "--lines", str(lines)])
                run(erphost, db, ["repost", "--quiet"] + RANGE)
                clerk = SqliteClerk(db) if backend == "sqlite" else ServerClerk(db)
                counter = [0]
                for _ in range(options.runs):
                    seconds, waits, alone = measure(erphost, db, clerk, counter)
                    print("%-9s %9s  %8.2f  %8d  %12.1f  %12.1f  %12.1f" % (
                        backend, format(lines, ","), seconds, len(waits),
                        statistics.median(waits) * 1000, max(waits) * 1000, alone * 1000),
                        flush=True)
    finally:
        if server is not None:
            subprocess.run(["./scripts/pg-test-server.sh", "stop", server])
        subprocess.run(["rm", "-rf", work])


if __name__ == "__main__":
    main()
