#!/usr/bin/env python3
"""Prints sanitizer reports written with symbolize=0, each frame resolved
with addr2line to function, file and line.

    scripts/symbolize-reports.py <report>...

Reports are written unresolved because resolving takes long, and a process
that ends meanwhile (a relaunch through exec, a test killing its child) would
leave a report cut after its first line."""
import re
import subprocess
import sys

FRAME = re.compile(r'^(\s*#\d+ 0x[0-9a-f]+)\s+\((.+)\+0x([0-9a-f]+)\)\s*$')


def resolve(module, offsets):
    """The frames (function, place) at each offset, inlined ones first; the
    offset is a return address, so one byte back."""
    addresses = ['0x%x' % max(int(o, 16) - 1, 0) for o in offsets]
    try:
        out = subprocess.run(['addr2line', '-a', '-f', '-i', '-C', '-e', module] + addresses,
                             capture_output=True, text=True, check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return {}
    groups = []
    for line in out:
        if re.match(r'^0x[0-9a-f]+$', line):
            groups.append([])
        elif groups:
            groups[-1].append(line)
    found = {}
    for offset, group in zip(offsets, groups):
        frames = list(zip(group[0::2], group[1::2]))
        if frames and frames[0][0] != '??':
            found[offset] = frames
    return found


for path in sys.argv[1:]:
    with open(path, errors='replace') as f:
        lines = f.read().splitlines()
    wanted = {}
    for line in lines:
        m = FRAME.match(line)
        if m:
            wanted.setdefault(m.group(2), []).append(m.group(3))
    names = {module: resolve(module, offsets) for module, offsets in wanted.items()}
    for line in lines:
        m = FRAME.match(line)
        frames = names.get(m.group(2), {}).get(m.group(3)) if m else None
        if not frames:
            print(line)
            continue
        for function, place in frames[:-1]:
            print('%s in %s %s (inlined)' % (m.group(1), function, place))
        function, place = frames[-1]
        print('%s in %s %s (%s+0x%s)' % (m.group(1), function, place, m.group(2), m.group(3)))
