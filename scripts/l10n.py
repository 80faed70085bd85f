#!/usr/bin/env python3
"""Keeps resources/Localization.json in its one-row-per-key, sorted form.

  scripts/l10n.py add "Русский ключ" "English" "中文" "العربية"
  scripts/l10n.py format
  scripts/l10n.py merge BASE OURS THEIRS     (git merge driver: union of rows)
"""
import json
import sys
from pathlib import Path

CATALOGUE = Path(__file__).resolve().parent.parent / "resources" / "Localization.json"


def load(path):
    text = Path(path).read_text(encoding="utf-8").strip()
    return json.loads(text) if text else {}


def dump(rows, path):
    lines = [json.dumps(k, ensure_ascii=False) + ": " + json.dumps(rows[k], ensure_ascii=False)
             for k in sorted(rows)]
    body = "{\n" + ",\n".join(lines) + "\n}\n" if lines else "{}\n"
    Path(path).write_text(body, encoding="utf-8")


def main(argv):
    if len(argv) >= 2 and argv[1] == "add" and len(argv) == 6:
        rows = load(CATALOGUE)
        rows[argv[2]] = argv[3:6]
        dump(rows, CATALOGUE)
    elif len(argv) == 2 and argv[1] == "format":
        dump(load(CATALOGUE), CATALOGUE)
    elif len(argv) == 5 and argv[1] == "merge":
        base, ours, theirs = (load(p) for p in argv[2:5])
        merged = dict(ours)
        for key, row in theirs.items():
            if key not in ours or ours[key] == base.get(key):
                merged[key] = row
        for key in base:
            if key not in theirs and key in merged and merged[key] == base[key]:
                del merged[key]
        dump(merged, argv[3])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
