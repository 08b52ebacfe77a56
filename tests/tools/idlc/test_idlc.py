#!/usr/bin/env python3
"""Tests of tools/idlc as a command: errors name file:line:column, output is all or nothing.

Usage: test_idlc.py PATH_TO_IDLC_PY
"""

import os
import random
import re
import unittest

from idlc_testlib import CompilerCase, load_idlc, main

LIB_UUID = "6E1D5B34-1C2A-4F4B-9E51-2B8D7C0A1F01"
U1 = "6E1D5B34-1C2A-4F4B-9E51-2B8D7C0A1F11"
U2 = "6E1D5B34-1C2A-4F4B-9E51-2B8D7C0A1F12"
U3 = "6E1D5B34-1C2A-4F4B-9E51-2B8D7C0A1F13"


def library(body):
    """A library around body; the body's first line is line 3 of the file."""
    return f"[uuid({LIB_UUID}), version(1.0)]\nlibrary L {{\n{body}\n}};\n"


def dual(members, name="IA", uuid=U1):
    return f"[uuid({uuid}), object, dual]\ninterface {name} : IDispatch {{\n{members}\n}};"


# (what, IDL text, line, column or None, message fragment)
BAD = [
    ("unknown type", library(dual("[id(1)] HRESULT F([in] FOO x);")), 5, 24, "unknown type 'FOO'"),
    ("missing semicolon", library(dual("[id(1)] HRESULT F()\n[id(2)] HRESULT G();")), 6, 1, "expected ';'"),
    ("unsupported attribute", library(f"[uuid({U1}), object, dual, helpstring(\"x\")]\n"
                                      "interface IA : IDispatch { };"), 3, None,
     "attribute 'helpstring' is not supported on an interface"),
    ("malformed uuid", library("[uuid(1234), object, dual]\ninterface IA : IDispatch { };"), 3, 2, "malformed uuid"),
    ("uuid used twice", library(dual("", "IA", U1) + "\n" + dual("", "IB", U1)), 7, None, "is already used by"),
    ("library without uuid", "[version(1.0)]\nlibrary L { };\n", 2, 1, "needs a uuid"),
    ("malformed version", f"[uuid({LIB_UUID}), version(one)]\nlibrary L {{ }};\n", 1, None, "malformed version"),
    ("member without id", library(dual("HRESULT F();")), 5, 9, "needs an id(n) attribute"),
    ("id of another member", library(dual("[id(1)] HRESULT F();\n[id(1)] HRESULT G();")), 6, 17,
     "id 1 of 'G' is already used by 'F'"),
    ("member twice", library(dual("[id(1)] HRESULT F();\n[id(2)] HRESULT F();")), 6, 17, "already a member"),
    ("accessors with two ids", library(dual("[id(1), propget] HRESULT P([out, retval] LONG* v);\n"
                                            "[id(2), propput] HRESULT P([in] LONG v);")), 6, None,
     "must share one id"),
    ("accessor names differ in case", library(dual("[id(1), propget] HRESULT P([out, retval] LONG* v);\n"
                                                   "[id(1), propput] HRESULT p([in] LONG v);")), 6, None,
     "letter case only"),
    ("propget without retval", library(dual("[id(1), propget] HRESULT P([in] LONG v);")), 5, 26,
     "needs an [out, retval] parameter last"),
    ("propput with out", library(dual("[id(1), propput] HRESULT P([out] LONG* v);")), 5, None,
     "needs an [in] value parameter last"),
    ("retval not last", library(dual("[id(1)] HRESULT F([out, retval] LONG* r, [in] LONG a);")), 5, 39,
     "must be the last one"),
    ("retval without out", library(dual("[id(1)] HRESULT F([retval] LONG* r);")), 5, 20, "must also be [out]"),
    ("optional LONG without default", library(dual("[id(1)] HRESULT F([in, optional] LONG a);")), 5, 24,
     "must be a VARIANT or have a defaultvalue"),
    ("required after optional", library(dual("[id(1)] HRESULT F([in, optional] VARIANT a, [in] LONG b);")), 5,
     None, "must be optional too"),
    ("string default of a LONG", library(dual("[id(1)] HRESULT F([in, defaultvalue(\"x\")] LONG a);")), 5, None,
     "a string cannot be the default of a LONG parameter"),
    ("default out of range", library(dual("[id(1)] HRESULT F([in, defaultvalue(70000)] SHORT a);")), 5, None,
     "out of range for SHORT"),
    ("default of another enum", library("typedef enum E1 { kA = 1 } E1;\ntypedef enum E2 { kB = 2 } E2;\n" +
                                        dual("[id(1)] HRESULT F([in, defaultvalue(kA)] E2 e);")), 7, None,
     "'kA' is not a constant of E2"),
    ("bad VARIANT_BOOL default", library(dual("[id(1)] HRESULT F([in, defaultvalue(5)] VARIANT_BOOL b);")), 5,
     None, "VARIANT_TRUE (-1) or VARIANT_FALSE (0)"),
    ("out without pointer", library(dual("[id(1)] HRESULT F([out] LONG a);")), 5, 30, "must be a pointer"),
    ("in pointer", library(dual("[id(1)] HRESULT F([in] LONG* a);")), 5, 30, "cannot be a pointer"),
    ("interface without star", library(dual("[id(1)] HRESULT F([in] IDispatch d);")), 5, 24,
     "must be used as a pointer"),
    ("method not returning HRESULT", library(dual("[id(1)] LONG F();")), 5, 9, "must return HRESULT"),
    ("reserved name", library(dual("[id(1)] HRESULT Invoke();")), 5, 17, "is a method of IUnknown or IDispatch"),
    ("too many parameters", library(dual("[id(1)] HRESULT F(" + ", ".join(f"[in] LONG a{i}" for i in range(33)) +
                                         ");")), 5, 17, "more than 32 parameters"),
    ("forward declaration never defined", library("interface IX;"), 3, 11, "declared but never defined"),
    ("unknown base", library(f"[uuid({U1}), object, dual]\ninterface IA : IBase {{ }};"), 4, 16,
     "unknown base interface 'IBase'"),
    ("dual on IUnknown", library(f"[uuid({U1}), object, dual]\ninterface IA : IUnknown {{ }};"), 4, 16,
     "must derive from IDispatch"),
    ("interface without object", library(f"[uuid({U1})]\ninterface IA : IUnknown {{ }};"), 4, 1,
     "needs the 'object' or 'dual' attribute"),
    ("unknown coclass member", library(f"[uuid({U1})]\ncoclass C {{ [default] interface IX; }};"), 4, 33,
     "unknown interface 'IX'"),
    ("two defaults", library(dual("") + f"\n[uuid({U2}), object, dual]\ninterface IB : IDispatch {{ }};\n"
                             f"[uuid({U3})]\ncoclass C {{\n[default] interface IA;\n[default] interface IB;\n}};"),
     12, 21, "more than one [default] interface"),
    ("enum value too large", library("typedef enum E { kA = 0x100000000 } E;"), 3, 18, "does not fit in 32 bits"),
    ("unknown enum constant", library("typedef enum E { kA = kNope } E;"), 3, 23, "unknown constant 'kNope'"),
    ("name used twice", library("typedef enum E { kA } E;\ntypedef enum E2 { kA } E2;"), 4, 19,
     "'kA' is already declared"),
    ("dispinterface retval", library(f"[uuid({U1})]\ndispinterface D {{ methods: [id(1)] void F([out, retval] "
                                     "LONG* r); }};"), 4, None, "returns its value directly"),
    ("import of another file", 'import "other.idl";\n' + library(""), 1, 8, 'import of "other.idl"'),
    ("preprocessor", "#include <x.h>\n" + library(""), 1, 1, "preprocessor directives are not supported"),
    ("unterminated comment", library("/* open") , 3, 1, "unterminated comment"),
    ("unterminated library", f"[uuid({LIB_UUID}), version(1.0)]\nlibrary L {{\n", 3, None,
     "unterminated library block"),
    ("declaration outside the library", f"[uuid({U1}), object, dual]\ninterface IA : IDispatch {{ }};\n" +
     library(""), 2, 1, "inside the library block"),
    ("no library", 'import "oaidl.idl";\n', 2, None, "no library block"),
    ("second library", library("") + library(""), 6, None, "only one library block"),
]


class Errors(CompilerCase):
    def test_each_error_names_file_line_and_column(self):
        for what, text, line, col, fragment in BAD:
            with self.subTest(what):
                p, path = self.run_idlc(text)
                self.assertEqual(p.returncode, 1, p.stderr)
                first = p.stderr.strip().splitlines()[-1]
                m = re.fullmatch(r"(.+?):(\d+):(\d+): error: (.+)", first)
                self.assertIsNotNone(m, first)
                self.assertEqual(m.group(1), path)
                self.assertEqual(int(m.group(2)), line, first)
                if col is not None:
                    self.assertEqual(int(m.group(3)), col, first)
                self.assertIn(fragment, m.group(4))
                self.assertNotIn("Traceback", p.stderr)
                self.assertEqual(self.leftovers(), [])

    def test_unreadable_input(self):
        p, _ = self.run_on(os.path.join(self.dir.name, "missing.idl"))
        self.assertEqual(p.returncode, 1)
        self.assertIn("missing.idl: error: cannot read", p.stderr)
        self.assertNotIn("Traceback", p.stderr)

    def test_output_that_cannot_be_written(self):
        blocker = os.path.join(self.dir.name, "out")
        with open(blocker, "w") as f:
            f.write("a file where the output folder should be")
        p, _ = self.run_idlc(library(""))
        self.assertEqual(p.returncode, 1)
        self.assertIn("cannot write output", p.stderr)
        self.assertNotIn("Traceback", p.stderr)


class MangledInput(unittest.TestCase):
    """Every prefix and seeded character mutations of the test library compile or fail with an
    error report, never with a crash of the compiler."""

    def test_never_crashes(self):
        idlc = load_idlc()
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "platform", "qzutil",
                              "QzTest.idl")
        with open(source, encoding="utf-8") as f:
            text = f.read()
        rng = random.Random(20240601)
        variants = [text[:cut] for cut in range(0, len(text), 41)]
        for _ in range(300):
            pos = rng.randrange(len(text))
            kind = rng.randrange(3)
            if kind == 0:
                variants.append(text[:pos] + text[pos + 1:])
            elif kind == 1:
                variants.append(text[:pos] + rng.choice('[](){};,*=-"x0') + text[pos:])
            else:
                variants.append(text[:pos] + text[pos + rng.randrange(1, 40):])
        for i, variant in enumerate(variants):
            try:
                lib = idlc.compile_idl("v.idl", variant)
                idlc.generate_header(lib, "v.idl")
                idlc.TablesWriter(lib, "v.h", "v.idl").generate()
            except idlc.IdlError as e:
                self.assertRegex(str(e), r"^v\.idl:\d+:\d+: error: ", f"variant {i}")


class Outputs(CompilerCase):
    GOOD = library("typedef enum E { kA = 0x03000100, kB } E;\n" +
                   dual("[id(2)] HRESULT Second([in] E e, [out, retval] LONG* r);\n"
                        "[id(1), propget] HRESULT First([out, retval] BSTR* v);\n"
                        "[id(1), propput] HRESULT First([in] BSTR v);"))

    def test_header_and_tables(self):
        p, _ = self.run_idlc(self.GOOD)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(self.header) as f:
            header = f.read()
        # Methods in IDL order (the vtable order), accessors named as MIDL names them.
        order = re.findall(r"STDMETHOD\((\w+)\)", header)
        self.assertEqual(order, ["Second", "get_First", "put_First"])
        self.assertIn("inline constexpr IID IID_IA = {0x6E1D5B34, 0x1C2A, 0x4F4B,", header)
        self.assertIn("QZ_DECLARE_IID(IA, IID_IA);", header)
        self.assertIn("inline constexpr GUID LIBID_L =", header)
        self.assertRegex(header, r"kA = 0x03000100,\s+kB = 0x03000101,")
        self.assertIn("STDMETHOD(Second)(E e, LONG* r) = 0;", header)
        with open(self.tables) as f:
            tables = f.read()
        self.assertEqual(len(re.findall(r"^HRESULT Invoke_IA_\d+\(", tables, re.M)), 3)
        self.assertIn("QzTypeLibRegistration kRegistration(kLibrary);", tables)
        self.assertEqual(self.leftovers(), ["T.h", "T_tables.cpp"])

    def test_an_array_of_interfaces_takes_the_bare_name(self):
        # As widl writes it: inside SAFEARRAY an interface name stands for its pointer.
        p, _ = self.run_idlc(library(dual("[id(1), propget] HRESULT Items([out, retval] SAFEARRAY(IA)* r);\n"
                                          "[id(2)] HRESULT Put([in] SAFEARRAY(IDispatch) a);")))
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(self.header) as f:
            self.assertIn("STDMETHOD(get_Items)(SAFEARRAY** r) = 0;", f.read())

    def test_failed_run_leaves_earlier_outputs_untouched(self):
        p, _ = self.run_idlc(self.GOOD)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(self.header, "rb") as f:
            header = f.read()
        with open(self.tables, "rb") as f:
            tables = f.read()
        p, _ = self.run_idlc(self.GOOD.replace("HRESULT Second", "HRESULT Second(;"))
        self.assertEqual(p.returncode, 1)
        with open(self.header, "rb") as f:
            self.assertEqual(f.read(), header)
        with open(self.tables, "rb") as f:
            self.assertEqual(f.read(), tables)
        self.assertEqual(self.leftovers(), ["T.h", "T_tables.cpp"])


if __name__ == "__main__":
    main("test_idlc.py")
