#!/usr/bin/env python3
"""Tests of idlc's forwarders header (--forwarders, --forward): what it holds for an interface and
its bases, and that a bad name fails the whole run.

Usage: test_idlc_forwarders.py PATH_TO_IDLC_PY
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

import idlc_testlib
from idlc_testlib import main

IDL = """[uuid(6E1D5B34-1C2A-4F4B-9E51-2B8D7C0A1F01), version(1.0)]
library L {
  [uuid(6E1D5B34-1C2A-4F4B-9E51-2B8D7C0A1F11), object, dual]
  interface IA : IDispatch {
    [id(1), propget] HRESULT Name([out, retval] BSTR* Result);
    [id(1), propput] HRESULT Name([in] BSTR Name);
  };
  [uuid(6E1D5B34-1C2A-4F4B-9E51-2B8D7C0A1F12), object, dual]
  interface IB : IA {
    [id(2)] HRESULT Find([in] VARIANT Index, [in, out] LONG* Count, [out, retval] IA** Result);
    [id(3)] HRESULT Clear();
  };
  [uuid(6E1D5B34-1C2A-4F4B-9E51-2B8D7C0A1F13)]
  dispinterface DEvents {
    methods:
      [id(1)] void OnChange();
  };
};
"""


class Forwarders(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.idl = os.path.join(self.dir.name, "T.idl")
        with open(self.idl, "w", encoding="utf-8") as f:
            f.write(IDL)
        self.outputs = [os.path.join(self.dir.name, n) for n in ("T.h", "T_tables.cpp", "T_forwarders.h")]

    def tearDown(self):
        self.dir.cleanup()

    def run_idlc(self, *forward):
        header, tables, forwarders = self.outputs
        args = [sys.executable, idlc_testlib.IDLC, "--header", header, "--tables", tables, "--forwarders", forwarders]
        for name in forward:
            args += ["--forward", name]
        return subprocess.run(args + [self.idl], capture_output=True, text=True)

    def test_every_method_of_the_interface_and_its_bases_calls_the_base_class(self):
        p = self.run_idlc("IB", "IB")
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(self.outputs[2], encoding="utf-8") as f:
            text = f.read()
        self.assertIn('#include "T.h"', text)
        self.assertIn("class QzForwarding_IB : public Base, public Face {", text)
        bodies = re.findall(r"HRESULT STDMETHODCALLTYPE (\w+)\((.*)\) override \{ return Base::(\w+)\((.*)\); \}", text)
        self.assertEqual(bodies, [
            ("get_Name", "BSTR* Result", "get_Name", "Result"),
            ("put_Name", "BSTR Name", "put_Name", "Name"),
            ("Find", "VARIANT Index, LONG* Count, IA** Result", "Find", "Index, Count, Result"),
            ("Clear", "", "Clear", ""),
        ])
        # Named twice, written once; only the named interface gets forwarders.
        self.assertEqual(text.count("struct QzForwardingOf<IB>"), 1)
        self.assertNotIn("QzForwarding_IA", text)

    def test_a_name_that_is_no_interface_fails_the_run_and_writes_nothing(self):
        for name, message in (("INope", "the library declares no interface 'INope'"),
                              ("DEvents", "a dispinterface has no methods to forward")):
            p = self.run_idlc("IB", name)
            self.assertEqual(p.returncode, 1)
            self.assertIn(f"error: --forward {name}: {message}", p.stderr)
            self.assertEqual([o for o in self.outputs if os.path.exists(o)], [])

    def test_forward_needs_the_forwarders_output(self):
        header, tables, _ = self.outputs
        p = subprocess.run([sys.executable, idlc_testlib.IDLC, "--header", header, "--tables", tables, "--forward", "IB",
                            self.idl], capture_output=True, text=True)
        self.assertEqual(p.returncode, 2)
        self.assertIn("--forward needs --forwarders", p.stderr)


if __name__ == "__main__":
    main("test_idlc_forwarders.py")
