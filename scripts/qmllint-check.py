#!/usr/bin/env python3
"""Runs qmllint over the QML module and compares its findings with a baseline.

    qmllint-check.py BINARY_DIR TARGET BASELINE [--update] [--source-dir DIR]

Builds the <TARGET>_qmllint_json target that qt_add_qml_module defines (qmllint
with the module's import paths and resource files over each of its QML files)
and reads the report it writes to BINARY_DIR/<TARGET>_qmllint.json. A finding is keyed by file and message,
without line and column, so edits that only move code don't matter. The check
fails on a finding the baseline doesn't hold; findings fixed since are listed
so that the baseline can shrink (--update rewrites it from today's findings).
"""
import collections
import json
import os
import subprocess
import sys


def findings(binary_dir, target, source_dir):
    out = os.path.join(binary_dir, target + "_qmllint.json")
    if os.path.exists(out):
        os.remove(out)
    # qmllint exits non-zero when it finds anything: the report tells.
    proc = subprocess.run(["cmake", "--build", binary_dir, "--target", target + "_qmllint_json"],
                          capture_output=True, text=True)
    if not os.path.exists(out):
        sys.stderr.write(proc.stdout + proc.stderr)
        raise SystemExit("qmllint wrote no report (exit %d)" % proc.returncode)
    with open(out, encoding="utf-8") as f:
        report = json.load(f)
    keys = collections.Counter()
    for entry in report.get("files", []):
        path = os.path.relpath(entry.get("filename", ""), source_dir)
        if not entry.get("success", True) and not entry.get("warnings"):
            keys[f"{path}: the file could not be read or parsed"] += 1
        for w in entry.get("warnings", []):
            if w.get("type") in ("info", "debug"):
                continue
            message = " ".join(w.get("message", "").split())
            keys[f"{path}: {message}"] += 1
    return keys


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    update = "--update" in argv
    source_dir = os.getcwd()
    for i, a in enumerate(argv):
        if a == "--source-dir":
            source_dir = argv[i + 1]
            args.remove(argv[i + 1])
    if len(args) != 3:
        raise SystemExit(__doc__)
    binary_dir, target, baseline_path = args
    today = findings(binary_dir, target, source_dir)
    if update:
        with open(baseline_path, "w", encoding="utf-8") as f:
            f.write("# Findings of qmllint accepted when the check began; new code adds none.\n")
            f.write("# Regenerate with scripts/qmllint-check.py build walletcore tests/qmllint-baseline.txt --source-dir src --update after fixing some.\n")
            for key in sorted(today.elements()):
                f.write(key + "\n")
        print(f"{sum(today.values())} findings written to {baseline_path}")
        return 0
    baseline = collections.Counter()
    with open(baseline_path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                baseline[line] += 1
    new = today - baseline
    fixed = baseline - today
    for key in sorted(fixed.elements()):
        print("fixed (drop from the baseline): " + key)
    for key in sorted(new.elements()):
        print("NEW: " + key)
    print(f"qmllint: {sum(today.values())} findings, {sum(baseline.values())} in the baseline, "
          f"{sum(new.values())} new")
    return 1 if new else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
