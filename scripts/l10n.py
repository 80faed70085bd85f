#!/usr/bin/env python3
"""Keeps resources/Localization.json in its one-row-per-key, sorted form.

  scripts/l10n.py add "Русский ключ" "English" "中文" "العربية"
  scripts/l10n.py format
  scripts/l10n.py merge BASE OURS THEIRS     (git merge driver: union of rows)
  scripts/l10n.py missing [code …]          (keys each Locales/<code>.json lacks, and stale keys it holds)
  scripts/l10n.py pending                   (rewrites scripts/l10n-pending.json: keys some Locales file lacks)
"""
import json
import sys
from pathlib import Path

CATALOGUE = Path(__file__).resolve().parent.parent / "resources" / "Localization.json"
LOCALES = CATALOGUE.parent / "Locales"
LANGUAGES = CATALOGUE.parent / "Languages.json"
# The catalogue's columns; Russian texts are the keys themselves.
COLUMNS = ("en", "zh", "ar")
PENDING = Path(__file__).resolve().parent / "l10n-pending.json"


def load(path):
    text = Path(path).read_text(encoding="utf-8").strip()
    return json.loads(text) if text else {}


def dump(rows, path):
    lines = [json.dumps(k, ensure_ascii=False) + ": " + json.dumps(rows[k], ensure_ascii=False)
             for k in sorted(rows)]
    body = "{\n" + ",\n".join(lines) + "\n}\n" if lines else "{}\n"
    Path(path).write_text(body, encoding="utf-8")


def missing(codes):
    """Lists, per language, the keys of the catalogue it has no text for and
    the keys it holds that the catalogue no longer has. English, Chinese and
    Arabic are the catalogue's columns; the rest live in Locales/<code>.json.
    Exit status 1 when anything is missing or stale."""
    rows = load(CATALOGUE)
    listed = [entry["code"] for entry in json.loads(LANGUAGES.read_text(encoding="utf-8"))]
    codes = codes or [code for code in listed if code != "ru"]
    found = False
    for code in codes:
        if code not in listed or code == "ru":
            sys.stderr.write(f"{code}: not a translated interface language\n")
            found = True
            continue
        if code in COLUMNS:
            column = COLUMNS.index(code)
            where = f"column {column} of {CATALOGUE.name}"
            texts = {k: row[column] for k, row in rows.items()
                     if isinstance(row, list) and len(row) > column and isinstance(row[column], str)}
        else:
            path = LOCALES / f"{code}.json"
            where = str(path.relative_to(CATALOGUE.parent.parent))
            texts = load(path) if path.exists() else {}
        lacking = [k for k in sorted(rows) if not str(texts.get(k, "")).strip()]
        stale = [k for k in sorted(texts) if k not in rows]
        if not lacking and not stale:
            continue
        found = True
        print(f"{code}: {len(lacking)} missing, {len(stale)} stale in {where}")
        for key in lacking:
            english = rows[key][0] if isinstance(rows[key], list) and rows[key] else ""
            print(f"  missing {json.dumps(key, ensure_ascii=False)}  (en: {json.dumps(english, ensure_ascii=False)})")
        for key in stale:
            print(f"  stale   {json.dumps(key, ensure_ascii=False)}")
    return 1 if found else 0


def pending():
    """Writes the keys that at least one Locales file still lacks: the
    completeness test lets those files miss these keys, and no other."""
    rows = load(CATALOGUE)
    files = [load(path) for path in sorted(LOCALES.glob("*.json"))]
    keys = sorted(k for k in rows if any(not str(texts.get(k, "")).strip() for texts in files))
    PENDING.write_text("[\n" + ",\n".join(json.dumps(k, ensure_ascii=False) for k in keys) + "\n]\n"
                       if keys else "[]\n", encoding="utf-8")
    print(f"{len(keys)} keys pending in {PENDING.name}")
    return 0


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
    elif len(argv) == 2 and argv[1] == "pending":
        return pending()
    elif len(argv) >= 2 and argv[1] == "missing":
        return missing(argv[2:])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
