#!/usr/bin/env python3
"""Applies one mutation at a time to the sources, rebuilds what it needs, runs the tests that
guard it and prints which of them fail: a table of mutation -> failing tests. A mutation no
test catches is marked SURVIVED.

Usage: scripts/mutation-table.py MUTATIONS.json [--build-dir build] [--filter GTEST_FILTER]

MUTATIONS.json is a list of {"name": ..., "file": ..., "old": ..., "new": ...}; "old" must
occur exactly once in the file. An entry may also name
  "targets": the cmake targets to rebuild before its run (default ["KavexTorvaTests"]; [] for
             a script that is run as it is), and
  "ctest":   a regular expression of ctest entries to run (ctest -R, on a display, judged by
             ctest's result) instead of the unit-test program with --filter.
Every file is restored after its run, also on error, and every target built again.
"""
import argparse
import json
import pathlib
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

root = pathlib.Path (__file__).resolve().parent.parent


def failing_tests (build_dir, gtest_filter):
    report = build_dir / "mutation-report.xml"
    report.unlink (missing_ok=True)
    run = subprocess.run ([str (build_dir / "tests" / "KavexTorvaTests"), "--gtest_filter=" + gtest_filter,
                           "--gtest_output=xml:" + str (report)], cwd=build_dir,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=1800)
    if not report.exists():
        # The binary died; name the test that was running.
        running = [line.split ("]", 1)[1].strip() for line in run.stdout.splitlines() if line.startswith ("[ RUN")]
        return [(running[-1] if running else "?") + f" (crashed, exit {run.returncode})"]
    failed = []
    for case in ET.parse (report).getroot().iter ("testcase"):
        if case.find ("failure") is not None:
            failed.append (case.get ("classname") + "." + case.get ("name"))
    return failed


def failing_ctest_entries (build_dir, regex, jobs):
    run = subprocess.run ([str (root / "scripts" / "with-display.sh"), "ctest", "-R", regex, "-j", jobs, "--timeout", "600"],
                          cwd=build_dir, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=3600)
    if "No tests were found" in run.stdout:
        return [f"NO CTEST ENTRY MATCHES {regex}"]
    # "The following tests FAILED:" then one "\t<number> - <name> (<reason>)" line each.
    failed = re.findall (r"^\s+\d+ - (.+) \((?:Failed|Timeout|SEGFAULT|Subprocess aborted|Exception|Not Run)[^)]*\)$", run.stdout, re.MULTILINE)
    if run.returncode != 0 and not failed:
        return [f"ctest exit {run.returncode}"]
    return failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument ("mutations")
    parser.add_argument ("--build-dir", default="build")
    parser.add_argument ("--filter", default="*")
    parser.add_argument ("--jobs", default="4")
    args = parser.parse_args()
    build_dir = (root / args.build_dir).resolve()
    mutations = json.loads (pathlib.Path (args.mutations).read_text())
    survived = 0
    every_target = sorted ({target for m in mutations for target in m.get ("targets", ["KavexTorvaTests"])})

    for mutation in mutations:
        path = root / mutation["file"]
        original = path.read_text()
        if original.count (mutation["old"]) != 1:
            print (f"| {mutation['name']} | NOT APPLICABLE: text found {original.count (mutation['old'])} times |", flush=True)
            continue
        try:
            path.write_text (original.replace (mutation["old"], mutation["new"]))
            targets = mutation.get ("targets", ["KavexTorvaTests"])
            if targets:
                built = subprocess.run (["cmake", "--build", str (build_dir), "-j", args.jobs, "--target", *targets],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                if built.returncode != 0:
                    print (f"| {mutation['name']} | DOES NOT BUILD |", flush=True)
                    continue
            if "ctest" in mutation:
                failed = failing_ctest_entries (build_dir, mutation["ctest"], args.jobs)
            else:
                failed = failing_tests (build_dir, args.filter)
        finally:
            path.write_text (original)
        if not failed:
            survived += 1
        shown = ", ".join (failed[:4]) + (f" (+{len (failed) - 4} more)" if len (failed) > 4 else "")
        print (f"| {mutation['name']} | {shown if failed else 'SURVIVED'} |", flush=True)

    if every_target:
        subprocess.run (["cmake", "--build", str (build_dir), "-j", args.jobs, "--target", *every_target],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit (main())
