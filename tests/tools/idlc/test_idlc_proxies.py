#!/usr/bin/env python3
"""Tests of the fire proxies tools/idlc writes with --proxies: what they pack and call, and the
events they refuse (file:line:column, no output written).

Usage: test_idlc_proxies.py PATH_TO_IDLC_PY
"""

import os
import random
import re
import unittest

from idlc_testlib import CompilerCase, load_idlc, main

LIB_UUID = "0B8E3C52-55A1-4C8B-9C0D-6A1F2E3D4C01"
U1 = "0B8E3C52-55A1-4C8B-9C0D-6A1F2E3D4C11"
U2 = "0B8E3C52-55A1-4C8B-9C0D-6A1F2E3D4C12"
U3 = "0B8E3C52-55A1-4C8B-9C0D-6A1F2E3D4C13"
U4 = "0B8E3C52-55A1-4C8B-9C0D-6A1F2E3D4C14"


def library(events="[id(1)] void OnA([in] LONG a);", sink="HRESULT OnB([in] LONG b);", sources=True):
    """A library whose coclass sources D (a dispinterface, events on line 5) and ISink (a vtable
    interface, methods on line 9); sources=False lists them as plain members."""
    d_member, sink_member = ("[default, source] ", "[source] ") if sources else ("", "")
    return (f"[uuid({LIB_UUID}), version(1.0)]\n"
            "library L {\n"
            f"[uuid({U1})]\n"
            "dispinterface D { methods:\n"
            f"{events}\n"
            "};\n"
            f"[uuid({U2}), object, oleautomation]\n"
            "interface ISink : IUnknown {\n"
            f"{sink}\n"
            "};\n"
            f"[uuid({U3}), object, dual]\n"
            "interface IPlain : IDispatch { [id(1)] HRESULT F([in] LONG x); };\n"
            f"[uuid({U4})]\n"
            "coclass C {\n"
            "[default] interface IPlain;\n"
            f"{d_member}dispinterface D;\n"
            f"{sink_member}interface ISink;\n"
            "};\n"
            "};\n")


# (what, IDL text, line, column, message fragment)
BAD = [
    ("out BSTR of a dispatch event", library(events="[id(1)] void OnA([out] BSTR* text);"), 5, 30,
     "[out] BSTR 'text' of event 'OnA' of source interface 'D'"),
    ("out VARIANT of a dispatch event", library(events="[id(1)] void OnA([in] LONG a, [out] VARIANT* v);"), 5,
     None, "declare it [in, out]"),
    ("out interface of a dispatch event", library(events="[id(1)] void OnA([out] IDispatch** o);"), 5, None,
     "[out] IDispatch* 'o'"),
    ("out array of a dispatch event", library(events="[id(1)] void OnA([out] SAFEARRAY(LONG)* list);"), 5, None,
     "[out] SAFEARRAY(LONG) 'list'"),
    ("retval BSTR of a vtable sink", library(sink="HRESULT OnB([out, retval] BSTR* answer);"), 9, 33,
     "[out, retval] BSTR 'answer' of event 'OnB' of source interface 'ISink'"),
    ("parameter named like the proxy's own", library(events="[id(1)] void OnA([in] LONG qzArgs);"), 5, 28,
     "parameter name 'qzArgs' of event 'OnA' of source interface 'D' is reserved"),
    ("parameter named like the owner", library(sink="HRESULT OnB([in] LONG TOwner);"), 9, 23,
     "'TOwner'"),
]


class ProxiesCase(CompilerCase):
    EXTRA = (("--proxies", "T_proxies.h"),)

    def setUp(self):
        super().setUp()
        self.proxies = self.extra[0][1]

    def proxies_text(self, text):
        p, _ = self.run_idlc(text)
        self.assertEqual(p.returncode, 0, p.stderr)
        with open(self.proxies) as f:
            return f.read()


class RefusedEvents(ProxiesCase):
    def test_each_refusal_names_file_line_and_column_and_writes_nothing(self):
        for what, text, line, col, fragment in BAD:
            with self.subTest(what):
                p, path = self.run_idlc(text)
                self.assertEqual(p.returncode, 1, p.stderr)
                self.assertNotIn("Traceback", p.stderr)
                first = p.stderr.strip().splitlines()[-1]
                m = re.fullmatch(r"(.+?):(\d+):(\d+): error: (.+)", first)
                self.assertIsNotNone(m, first)
                self.assertEqual(m.group(1), path)
                self.assertEqual(int(m.group(2)), line, first)
                if col is not None:
                    self.assertEqual(int(m.group(3)), col, first)
                self.assertIn(fragment, m.group(4))
                self.assertEqual(self.leftovers(), [])

    def test_the_same_interfaces_are_accepted_when_nothing_sources_them(self):
        text = library(events="[id(1)] void OnA([out] BSTR* text);", sink="HRESULT OnB([out, retval] BSTR* a);",
                       sources=False)
        proxies = self.proxies_text(text)
        self.assertNotIn("class CProxy", proxies)
        self.assertEqual(self.leftovers(), ["T.h", "T_proxies.h", "T_tables.cpp"])


class Proxies(ProxiesCase):
    def test_dispatch_proxy_packs_the_last_argument_first(self):
        proxies = self.proxies_text(library(
            events="[id(0x0300E2B1)] void OnA([in] LONG a, [in, out] BSTR* b, [out] VARIANT_BOOL* c, [in] VARIANT d);\n"
                   "[id(2)] void OnNone();"))
        self.assertIn("class CProxyD : public XConnectionPointImpl<TOwner, &DIID_D> {", proxies)
        self.assertIn("HRESULT Fire_OnA(LONG a, BSTR* b, VARIANT_BOOL* c, VARIANT d, F&& qzOnResult = F{}) {",
                      proxies)
        self.assertIn("if (!b || !c) return E_INVALIDARG;", proxies)
        body = proxies[proxies.index("Fire_OnA"):proxies.index("Fire_OnNone")]
        packed = re.findall(r"qzArgs\[(\d)\]\.(\w+) = (.+);", body)
        self.assertEqual(packed, [("3", "vt", "VT_I4"), ("3", "lVal", "a"),
                                  ("2", "vt", "VT_BYREF | VT_BSTR"), ("2", "pbstrVal", "b"),
                                  ("1", "vt", "VT_BYREF | VT_BOOL"), ("1", "pboolVal", "c")])
        self.assertIn("qzArgs[0] = d;", body)
        self.assertIn("DISPPARAMS qzParams = {qzArgs, nullptr, 4, 0};", body)
        self.assertIn("return QzFireDispatch(*this, 0x0300E2B1, qzParams, qzOnResult);", body)
        self.assertIn("DISPPARAMS qzParams = {nullptr, nullptr, 0, 0};", proxies)
        self.assertNotIn("CProxyIPlain", proxies)

    def test_vtable_proxy_calls_each_method_of_the_interface_and_its_bases(self):
        text = library(sink="HRESULT OnB([in] LONG b, [out, retval] LONG* r);").replace(
            "interface ISink : IUnknown", "interface ISink : IBase").replace(
            f"[uuid({U2}), object, oleautomation]",
            f"[uuid(0B8E3C52-55A1-4C8B-9C0D-6A1F2E3D4C15), object]\ninterface IBase : IUnknown "
            "{ HRESULT OnBase(); };\n"
            f"[uuid({U2}), object, oleautomation]")
        proxies = self.proxies_text(text)
        self.assertIn("class CProxyISink : public XConnectionPointImpl<TOwner, &IID_ISink> {", proxies)
        calls = re.findall(r"qzSink->(\w+)\(([^)]*)\)", proxies)
        self.assertEqual(calls, [("OnBase", ""), ("OnB", "b, r")])
        self.assertIn("if (!r) return E_INVALIDARG;", proxies)
        self.assertIn("#include \"xfireproxy.h\"", proxies)
        self.assertIn("#include \"T.h\"", proxies)


class MangledSources(unittest.TestCase):
    """Mutations of the fire-proxy test library give proxies or an error report, never a crash."""

    def test_never_crashes(self):
        idlc = load_idlc()
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "apicore", "ProxyTest.idl")
        with open(source, encoding="utf-8") as f:
            text = f.read()
        rng = random.Random(20240917)
        variants = [text]
        for _ in range(200):
            pos = rng.randrange(len(text))
            if rng.randrange(2):
                variants.append(text[:pos] + text[pos + rng.randrange(1, 12):])
            else:
                variants.append(text[:pos] + rng.choice(["[out] ", "[in, out] ", "*", "BSTR ", "qzSink"]) + text[pos:])
        compiled = 0
        for i, variant in enumerate(variants):
            try:
                lib = idlc.compile_idl("v.idl", variant)
                idlc.generate_proxies(lib, "v.h", "v.idl", "v.idl")
                compiled += 1
            except idlc.IdlError as e:
                self.assertRegex(str(e), r"^v\.idl:\d+:\d+: error: ", f"variant {i}")
        self.assertGreater(compiled, 0)


if __name__ == "__main__":
    main("test_idlc_proxies.py")
