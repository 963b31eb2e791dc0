#!/usr/bin/env python3
"""Fails when a source file includes a header of a library above its own.

Libraries stack (lowest first); a file may include headers of its own level
and below. Usage: layers.py <src directory>"""
import os
import re
import sys

# Directory (relative to src) -> level. The longest matching prefix wins.
LEVELS = {
    'math': 1,
    'framework': 1,
    'system': 1,
    'system/sdl': 1,
    'system/al': 2,
    'rhi': 2,
    'system/movie': 3,
    'renderer': 3,
    'game': 4,
    'renderer/scene': 5,
    'script': 5,
    'tools': 6,
    'program': 7,
}


def level_of(path):
    best = None
    for prefix in LEVELS:
        if path == prefix or path.startswith(prefix + '/'):
            if best is None or len(prefix) > len(best):
                best = prefix
    return (best, LEVELS[best]) if best else (None, None)


def main():
    src = sys.argv[1] if len(sys.argv) > 1 else 'src'
    include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    bad = []
    for root, _, files in os.walk(src):
        for name in files:
            if not name.endswith(('.h', '.cpp', '.c')):
                continue
            rel = os.path.relpath(os.path.join(root, name), src)
            own_lib, own = level_of(os.path.dirname(rel))
            if own is None:
                continue
            with open(os.path.join(root, name), encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = include.match(line)
                    if not m:
                        continue
                    lib, level = level_of(os.path.dirname(m.group(1)))
                    if level is not None and level > own:
                        bad.append(f'{rel}:{number}: {own_lib} includes {m.group(1)} of {lib}')
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == '__main__':
    sys.exit(main())
