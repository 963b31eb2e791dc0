#!/usr/bin/env python3
"""Fails when a test, fuzz harness or benchmark names the system's temporary
folder itself: every file they make goes into a zavScratchDir
(tests/support/scratchDir.h), which is removed with its owner, or kept on
purpose (Keep(), ZAV_KEEP_SCRATCH=1). One printed line per offence
(file:line: what). Usage: scratch.py <source root>"""
import os
import re
import sys

import cppText
from sources import sources

# What names the temporary folder outside a scratch folder.
PATTERNS = [
    (re.compile(r'::testing::TempDir\s*\('), 'gtest\'s TempDir()'),
    (re.compile(r'\btemp_directory_path\s*\('), 'std::filesystem::temp_directory_path()'),
    (re.compile(r'\b(?:tmpnam|tempnam)\s*\('), 'a C library temporary name'),
]
FOLDERS = ['tests', 'fuzz', 'bench']
# The scratch folder itself makes its folders there.
ALLOWED = {os.path.join('tests', 'support', 'scratchDir.h')}


def Offences(root):
    out = []
    for path, rel in sources(root, FOLDERS):
        if rel in ALLOWED:
            continue
        for number, code in enumerate(cppText.code_lines(cppText.read(path)), 1):
            for pattern, what in PATTERNS:
                if pattern.search(code):
                    out.append('%s:%d: %s: files go into a zavScratchDir '
                               '(tests/support/scratchDir.h), not the temporary folder itself'
                               % (rel, number, what))
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    offences = Offences(sys.argv[1])
    for o in offences:
        print(o)
    return 1 if offences else 0


if __name__ == '__main__':
    sys.exit(main())
