"""What the idlc tests share: the compiler's path from the command line, the compiler as a module,
and a test case that runs the compiler into a temporary folder."""

import importlib
import os
import subprocess
import sys
import tempfile
import unittest

IDLC = None


def main(script):
    """Takes PATH_TO_IDLC_PY off the command line, then runs the tests of the calling script."""
    global IDLC
    if len(sys.argv) < 2:
        sys.exit(f"usage: {script} PATH_TO_IDLC_PY")
    IDLC = os.path.abspath(sys.argv.pop(1))
    unittest.main(module="__main__")


def load_idlc():
    """The compiler as a module, imported from its own folder."""
    sys.path.insert(0, os.path.dirname(IDLC))
    try:
        return importlib.import_module("idlc")
    finally:
        sys.path.pop(0)


class CompilerCase(unittest.TestCase):
    """Runs the compiler on IDL text into <temp>/out; EXTRA names further outputs (option, file)."""

    EXTRA = ()

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        out = os.path.join(self.dir.name, "out")
        self.header = os.path.join(out, "T.h")
        self.tables = os.path.join(out, "T_tables.cpp")
        self.extra = [(option, os.path.join(out, name)) for option, name in self.EXTRA]

    def tearDown(self):
        self.dir.cleanup()

    def run_idlc(self, text, name="T.idl"):
        path = os.path.join(self.dir.name, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return self.run_on(path)

    def run_on(self, path):
        args = [sys.executable, IDLC, "--header", self.header, "--tables", self.tables]
        for option, output in self.extra:
            args += [option, output]
        return subprocess.run(args + [path], capture_output=True, text=True), path

    def leftovers(self):
        out = os.path.join(self.dir.name, "out")
        return sorted(os.listdir(out)) if os.path.isdir(out) else []
