"""The compiler over damaged IDL: the project's own IDL files with bytes, tokens and lines removed,
repeated, swapped and inserted (a fixed seed, so a failing case repeats). Every run ends in success
with all its outputs, or in a "file:line:col: error:" report with no traceback and nothing left
in the output folder."""

import contextlib
import io
import os
import random
import re
import sys
import tempfile
import unittest

import idlc_testlib

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
SOURCES = [os.path.join(ROOT, "typelib", "QzTalmaris.idl"), os.path.join(ROOT, "tests", "platform", "qzutil", "QzTest.idl")]
RUNS_PER_FILE = int(os.environ.get("QZ_IDLC_MUTATIONS", "300"))
TOKENS = ["[", "]", "(", ")", "{", "}", ";", ",", "=", "*", "interface", "dispinterface", "coclass", "library",
          "typedef enum", "id(", "propget", "propput", "in", "out", "retval", "optional", "defaultvalue(",
          "SAFEARRAY(", "0x", "0xFFFFFFFFFFFFFFFFFF", "-", "\"", "'", "//", "/*", "*/", "uuid(", "importlib(",
          "\u00e9", "\U0001F600", "\t", "\n", "import \"x.idl\";", "#include", "Result", "VARIANT", "BSTR*"]
ERROR = re.compile(r"^[^\n]+:\d+:\d+: error: ", re.M)


def mutate(data, rng):
    """One to three edits of the bytes of an IDL file."""
    lines = data.split(b"\n")
    for _ in range(rng.randint(1, 3)):
        kind = rng.randrange(7)
        if kind == 0 and len(data) > 1:  # drop a span
            a = rng.randrange(len(data))
            data = data[:a] + data[a + rng.randint(1, 40):]
        elif kind == 1 and data:  # repeat a span
            a = rng.randrange(len(data))
            data = data[:a] + data[a:a + rng.randint(1, 80)] * 2 + data[a + 1:]
        elif kind == 2:  # insert a token
            a = rng.randrange(len(data) + 1)
            data = data[:a] + rng.choice(TOKENS).encode("utf-8") + data[a:]
        elif kind == 3 and len(lines) > 2:  # swap two lines
            lines = data.split(b"\n")
            i, j = rng.randrange(len(lines)), rng.randrange(len(lines))
            lines[i], lines[j] = lines[j], lines[i]
            data = b"\n".join(lines)
        elif kind == 4 and data:  # cut the file short
            data = data[:rng.randrange(len(data))]
        elif kind == 5 and data:  # a byte that is no UTF-8, or a NUL
            a = rng.randrange(len(data))
            data = data[:a] + rng.choice([b"\xff", b"\x00", b"\xc3", b"\xed\xa0\x80"]) + data[a:]
        elif data:  # a digit changed, so ids and values collide or overflow
            digits = [i for i, c in enumerate(data) if 0x30 <= c <= 0x39]
            if digits:
                i = rng.choice(digits)
                data = data[:i] + str(rng.randrange(10)).encode() + data[i + 1:]
    return data


class Mutations(unittest.TestCase):
    def test_damaged_idl_gives_success_or_a_located_error_and_leaves_nothing(self):
        compiler = idlc_testlib.load_idlc()
        rng = random.Random(20)
        runs = failures = 0
        for source in SOURCES:
            with open(source, "rb") as f:
                original = f.read()
            for n in range(RUNS_PER_FILE):
                data = mutate(original, rng)
                with tempfile.TemporaryDirectory() as work:
                    idl = os.path.join(work, os.path.basename(source))
                    with open(idl, "wb") as f:
                        f.write(data)
                    out = os.path.join(work, "out")
                    os.mkdir(out)
                    stem = os.path.splitext(os.path.basename(source))[0]
                    outputs = [os.path.join(out, stem + suffix) for suffix in (".h", "_tables.cpp", "_proxies.h",
                                                                              "_forwarders.h")]
                    argv = ["--header", outputs[0], "--tables", outputs[1], "--proxies", outputs[2],
                            "--forwarders", outputs[3], idl]
                    if stem == "QzTalmaris":
                        argv[-1:-1] = ["--forward", "TalmarisServerObject"]
                    err = io.StringIO()
                    with self.subTest(source=os.path.basename(source), run=n):
                        try:
                            with contextlib.redirect_stderr(err):
                                code = compiler.main(argv)
                        except SystemExit as e:  # argparse only: a usage error is no IDL error
                            code = e.code
                        except Exception as e:  # a traceback a user would see
                            self.fail(f"{type(e).__name__}: {e} (seed 20, run {n})")
                        runs += 1
                        left = sorted(os.listdir(out))
                        if code == 0:
                            self.assertEqual(sorted(os.path.basename(o) for o in outputs), left)
                        else:
                            failures += 1
                            self.assertRegex(err.getvalue(), ERROR)
                            self.assertNotIn("Traceback", err.getvalue())
                            self.assertEqual([], left, "outputs or temporaries left after a failed run")
        print(f"idlc mutations: {runs} runs, {failures} ended in an error", file=sys.stderr)


if __name__ == "__main__":
    idlc_testlib.main(__file__)
