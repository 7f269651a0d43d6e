#!/usr/bin/env python3
"""Applies one mutation at a time to the sources, rebuilds the unit tests, runs them and
prints which tests fail: a table of mutation -> failing tests. A mutation no test catches
is marked SURVIVED.

Usage: scripts/mutation-table.py MUTATIONS.json [--build-dir build] [--filter GTEST_FILTER]

MUTATIONS.json is a list of {"name": ..., "file": ..., "old": ..., "new": ...}; "old" must
occur exactly once in the file. Every file is restored after its run, also on error.
"""
import argparse
import json
import pathlib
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

    for mutation in mutations:
        path = root / mutation["file"]
        original = path.read_text()
        if original.count (mutation["old"]) != 1:
            print (f"| {mutation['name']} | NOT APPLICABLE: text found {original.count (mutation['old'])} times |", flush=True)
            continue
        try:
            path.write_text (original.replace (mutation["old"], mutation["new"]))
            built = subprocess.run (["cmake", "--build", str (build_dir), "-j", args.jobs, "--target", "KavexTorvaTests"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if built.returncode != 0:
                print (f"| {mutation['name']} | DOES NOT BUILD |", flush=True)
                continue
            failed = failing_tests (build_dir, args.filter)
        finally:
            path.write_text (original)
        if not failed:
            survived += 1
        shown = ", ".join (failed[:4]) + (f" (+{len (failed) - 4} more)" if len (failed) > 4 else "")
        print (f"| {mutation['name']} | {shown if failed else 'SURVIVED'} |", flush=True)

    subprocess.run (["cmake", "--build", str (build_dir), "-j", args.jobs, "--target", "KavexTorvaTests"],
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return 1 if survived else 0


if __name__ == "__main__":
    sys.exit (main())
