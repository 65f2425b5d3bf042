#!/usr/bin/env python3
"""Runs erphost to a finished, a refused, a failed, an interrupted and a few other ends, each with
--report, and validates every report against docs/run-report.schema.json."""
import argparse
import fcntl
import json
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

import jsonschema

RANGE = ["--from", "20261101", "--to", "20261231"]


def run(erphost, args, **kw):
    return subprocess.run([erphost] + args, capture_output=True, text=True, timeout=300, **kw)


def held_lock(db):
    """Takes the ledger's lock as another run would: an flock on the database file."""
    fd = os.open(db, os.O_RDONLY)
    fcntl.flock(fd, fcntl.LOCK_EX)
    return fd


def interrupted_while_waiting(erphost, db, report):
    fd = held_lock(db)
    try:
        child = subprocess.Popen([erphost, "repost", "--db", db] + RANGE +
                                 ["--wait", "60", "--report", report],
                                 stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
        # The run says on stderr that it waits for the holder before it waits.
        seen = ""
        while "holds" not in seen and "waiting" not in seen:
            line = child.stderr.readline()
            if not line:
                break
            seen += line
        child.send_signal(signal.SIGINT)
        child.stderr.read()
        return child.wait(timeout=60)
    finally:
        os.close(fd)


def busy(erphost, db, report):
    fd = held_lock(db)
    try:
        return run(erphost, ["repost", "--db", db, "--quiet", "--wait", "0", "--report", report] +
                   RANGE).returncode
    finally:
        os.close(fd)


def nothing_open(erphost, db, report):
    """Closed up to a month far ahead, then as it was."""
    with sqlite3.connect(db) as connection:
        closing = connection.execute("select CBA002 from QZLCBA").fetchone()[0]
        connection.execute("update QZLCBA set CBA002 = '999912'")
    try:
        return run(erphost, ["repost", "--db", db, "--quiet", "--report", report,
                             "--open-months"]).returncode
    finally:
        with sqlite3.connect(db) as connection:
            connection.execute("update QZLCBA set CBA002 = ?", (closing,))


def check_after_one_wrong_row(erphost, db, report):
    with sqlite3.connect(db) as connection:
        connection.execute("update JSKKCA set KCA020 = '1' where rowid = "
                           "(select min(rowid) from JSKKCA where KCA002 like 'LO2611-%')")
    return run(erphost, ["check", "--db", db, "--quiet", "--report", report] + RANGE).returncode


def stopped_in_comparison(erphost, db, scratch, command, report):
    """Holds the run before its comparison's first read of the ledger (the host's test hold
    point), stops it there with SIGTERM, and lets it go."""
    gate = os.path.join(scratch, "gate")
    with open(gate, "w") as f:
        f.write("closed\n")
    env = dict(os.environ, VARNEX_TEST_HOLD_AT="1:select coalesce(KCA001,",
               VARNEX_TEST_HOLD_GATE=gate)
    child = subprocess.Popen([erphost, command, "--db", db, "--quiet", "--report", report] + RANGE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    try:
        # Generous: a loaded machine of two cores may take long to get there.
        deadline = time.monotonic() + 300
        while not os.path.exists(gate + ".held"):
            if child.poll() is not None or time.monotonic() > deadline:
                return "never held (exit %s)" % child.poll()
            time.sleep(0.01)
        child.send_signal(signal.SIGTERM)
        return child.wait(timeout=300)
    finally:
        os.remove(gate)
        if os.path.exists(gate + ".held"):
            os.remove(gate + ".held")


def repost_without_tables(erphost, scratch, report):
    empty = os.path.join(scratch, "empty.sqlite")
    open(empty, "w").close()
    return run(erphost, ["repost", "--db", empty, "--quiet", "--report", report] + RANGE).returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--erphost", required=True)
    parser.add_argument("--schema", required=True)
    options = parser.parse_args()
    erphost = options.erphost
    with open(options.schema, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    failures = []

    with tempfile.TemporaryDirectory() as scratch:
        db = os.path.join(scratch, "demo.sqlite")
        made = run(erphost, ["init", "--db", db, "--demo", "--lines", "300"])
        assert made.returncode == 0, made.stderr
        failing = os.path.join(scratch, "failing.sqlite")
        subprocess.run([erphost, "init", "--db", failing, "--demo", "--lines", "300"],
                       check=True, capture_output=True)
        with sqlite3.connect(failing) as connection:
            connection.execute("create trigger refuse_ledger before insert on JSKKCA "
                               "begin select raise(abort, 'the ledger takes no rows'); end")

        def report(name):
            return os.path.join(scratch, name + ".json")

        # (label, the ends the report must show, how to get there)
        cases = [
            ("a finished re-post", "done", 0,
             lambda r: run(erphost, ["repost", "--db", db, "--quiet", "--report", r] + RANGE).returncode),
            ("a re-post refused by the window's check of the closing month", "refused", 2,
             lambda r: run(erphost, ["repost", "--db", db, "--quiet", "--report", r,
                                     "--from", "20261001", "--to", "20261231"]).returncode),
            ("a re-post whose insert the database refuses", "failed", 1,
             lambda r: run(erphost, ["repost", "--db", failing, "--quiet", "--report", r] + RANGE).returncode),
            ("a re-post stopped by Ctrl-C while it waits for the lock", "interrupted", 130,
             lambda r: interrupted_while_waiting(erphost, db, r)),
            ("a re-post that finds the lock taken and does not wait", "busy", 75,
             lambda r: busy(erphost, db, r)),
            ("a check of a right ledger", "same", 0,
             lambda r: run(erphost, ["check", "--db", db, "--quiet", "--report", r] + RANGE).returncode),
            ("a check of a ledger with a wrong row", "differs", 3,
             lambda r: check_after_one_wrong_row(erphost, db, r)),
            ("a check stopped in its comparison", "interrupted", 143,
             lambda r: stopped_in_comparison(erphost, db, scratch, "check", r)),
            ("a repair stopped in its comparison", "interrupted", 143,
             lambda r: stopped_in_comparison(erphost, db, scratch, "repair", r)),
            ("a repair of that row", "done", 0,
             lambda r: run(erphost, ["repair", "--db", db, "--quiet", "--report", r] + RANGE).returncode),
            ("a launch whose start-up runs nothing", "not run", 0,
             lambda r: run(erphost, ["launch", "--db", db, "--quiet", "--report", r,
                                     "--param", "_ParamValue1=QZLUB05"]).returncode),
            ("a launch whose date parameter is no day", "usage", 64,
             lambda r: run(erphost, ["launch", "--db", db, "--quiet", "--report", r,
                                     "--param", "_ParamValue1=QZLUB04", "--param", "_ParamValue2=20261131",
                                     "--param", "_ParamValue3=20261231"]).returncode),
            ("a repair of the open months", "same", 0,
             lambda r: run(erphost, ["repair", "--db", db, "--quiet", "--report", r,
                                     "--open-months"]).returncode),
            ("a launch that repairs its range", "same", 0,
             lambda r: run(erphost, ["launch", "--db", db, "--quiet", "--report", r, "--repair",
                                     "--param", "_ParamValue1=QZLUB04", "--param", "_ParamValue2=2026-11-01",
                                     "--param", "_ParamValue3=20261231"]).returncode),
            ("a re-post with no month open", "not run", 0,
             lambda r: nothing_open(erphost, db, r)),
            ("a re-post of a database that holds no tables", "error", 1,
             lambda r: repost_without_tables(erphost, scratch, r)),
        ]
        for index, (label, outcome, status, make) in enumerate(cases):
            before = len(failures)
            path = report("report-%d" % index)
            got = make(path)
            if got != status:
                failures.append("%s: exit status %s, expected %s" % (label, got, status))
            if not os.path.exists(path):
                failures.append("%s: no report written" % label)
                continue
            with open(path, encoding="utf-8") as f:
                document = json.load(f)
            errors = sorted(validator.iter_errors(document), key=str)
            for error in errors:
                failures.append("%s: %s at %s" % (label, error.message, list(error.absolute_path)))
            if document.get("outcome") != outcome or document.get("exitStatus") != status:
                failures.append("%s: outcome %r exit %r, expected %r %r" % (
                    label, document.get("outcome"), document.get("exitStatus"), outcome, status))
            if index == 0:
                # The schema is no blank cheque: the finished report without its outcome fails it.
                del document["outcome"]
                if validator.is_valid(document):
                    failures.append("a report without its outcome passes the schema")
            if len(failures) == before:
                print("ok: %s (%s, exit %s)" % (label, outcome, status))

    for failure in failures:
        print("FAIL: " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
