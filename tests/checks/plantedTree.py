"""Runs one of tools/checks on a small tree made for the call, holding one
planted file, and returns its exit code and printed lines."""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def run_check(check, path, text):
    """check: the script's name in tools/checks; path: the file, relative to
    the tree's root; text: its contents."""
    with tempfile.TemporaryDirectory() as tmp:
        os.makedirs(os.path.dirname(os.path.join(tmp, path)), exist_ok=True)
        with open(os.path.join(tmp, path), 'w', encoding='utf-8') as f:
            f.write(text)
        script = os.path.join(ROOT, 'tools', 'checks', check)
        run = subprocess.run([sys.executable, script, tmp], capture_output=True, text=True)
        return run.returncode, run.stdout.splitlines()


def assert_cases(test, check, cases):
    """Each (file, source, the offence printed or None) of cases planted alone:
    the check passes it, or fails printing that one line."""
    for path, text, offence in cases:
        with test.subTest(path=path, text=text):
            code, lines = run_check(check, path, text)
            if offence is None:
                test.assertEqual(code, 0, lines)
            else:
                test.assertEqual(code, 1, lines)
                test.assertEqual(lines, [offence])
