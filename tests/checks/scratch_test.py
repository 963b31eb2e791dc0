#!/usr/bin/env python3
"""The scratch folder check on a small tree made here: each planted way of
naming the temporary folder fails with the line scratch.py prints for it, and
a scratch folder, a comment or the scratch folder's own header pass."""
import unittest

import plantedTree

WHY = 'files go into a zavScratchDir (tests/support/scratchDir.h), not the temporary folder itself'



class TemporaryFolder(unittest.TestCase):
    def test_cases(self):
        cases = [
            # (file, source, the offence printed or None)
            ('tests/scene/a_test.cpp', 'zavScratchDir dir("zavviews");\nstd::string out = dir / "a.png";\n', None),
            ('tests/scene/a_test.cpp', '// not ::testing::TempDir() + "a.png"\n', None),
            ('tests/support/scratchDir.h', 'std::filesystem::temp_directory_path();\n', None),
            ('src/game/a.cpp', 'std::string out = ::testing::TempDir() + "a.png";\n', None),
            ('tests/scene/a_test.cpp', 'int x;\nstd::string out = ::testing::TempDir() + "a.png";\n',
             f'tests/scene/a_test.cpp:2: gtest\'s TempDir(): {WHY}'),
            ('fuzz/a_fuzz.cpp', 'auto p = std::filesystem::temp_directory_path() / "x";\n',
             f'fuzz/a_fuzz.cpp:1: std::filesystem::temp_directory_path(): {WHY}'),
            ('bench/game/a_bench.cpp', 'char *name = tmpnam(nullptr);\n',
             f'bench/game/a_bench.cpp:1: a C library temporary name: {WHY}'),
        ]
        plantedTree.assert_cases(self, 'scratch.py', cases)


if __name__ == '__main__':
    unittest.main()
