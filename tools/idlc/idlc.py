#!/usr/bin/env python3
"""idlc: the IDL compiler of the project (Python 3, standard library only).

Reads a MIDL-syntax IDL file (the automation subset below) and writes
  - a C++ header: enums, interface ids, and each interface as an abstract class whose methods
    are in the IDL's order (the vtable order), with the id bound through QZ_DECLARE_IID;
  - a C++ source of type-information tables: per type its members with DISPIDs, invoke kinds,
    parameter types, flags and default values, and one typed invoke stub per member of a dual
    interface; the tables register themselves with QzTypeLib when the program starts.

Accepted: one library block with uuid and version; import of the system IDL files (ignored);
importlib of stdole (ignored); typedef enum; interface (uuid, object, dual, oleautomation,
hidden, nonextensible, pointer_default, local); dispinterface with properties and methods; coclass
with [default] and [source] members; forward declarations. Anything else is an error with
file:line. A local interface is declared by hand in C++: the header gives only its id.

Usage: idlc.py --header OUT.h --tables OUT.cpp [--proxies OUT.h]
               [--forwarders OUT.h --forward NAME...] INPUT.idl
Outputs are written atomically: either all are complete or none is touched.

--proxies writes the fire proxies of the [source] interfaces of the coclasses (see
generate_proxies); they need src/apicore, so they live apart from the interface header.

--forwarders writes a third header: for each interface named with --forward, a class template
over (Base, Face) that derives from Base, then Face, and implements every method of the interface
by calling Base's method of the same name (see generate_forwarders).
"""

import argparse
import os
import re
import sys
import tempfile

# VARTYPE values.
VT_EMPTY, VT_I2, VT_I4, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BSTR = 0, 2, 3, 4, 5, 6, 7, 8
VT_DISPATCH, VT_ERROR, VT_BOOL, VT_VARIANT, VT_UNKNOWN = 9, 10, 11, 12, 13
VT_UI1, VT_UI2, VT_UI4, VT_I8, VT_UI8, VT_INT, VT_UINT = 17, 18, 19, 20, 21, 22, 23
VT_VOID, VT_HRESULT, VT_PTR, VT_SAFEARRAY, VT_USERDEFINED = 24, 25, 26, 27, 29
VT_ARRAY = 0x2000

VT_NAMES = {
    VT_I2: "VT_I2", VT_I4: "VT_I4", VT_R4: "VT_R4", VT_R8: "VT_R8", VT_CY: "VT_CY",
    VT_DATE: "VT_DATE", VT_BSTR: "VT_BSTR", VT_DISPATCH: "VT_DISPATCH", VT_ERROR: "VT_ERROR",
    VT_BOOL: "VT_BOOL", VT_VARIANT: "VT_VARIANT", VT_UNKNOWN: "VT_UNKNOWN", VT_UI1: "VT_UI1",
    VT_UI2: "VT_UI2", VT_UI4: "VT_UI4", VT_I8: "VT_I8", VT_UI8: "VT_UI8", VT_INT: "VT_INT",
    VT_UINT: "VT_UINT", VT_VOID: "VT_VOID", VT_HRESULT: "VT_HRESULT", VT_PTR: "VT_PTR",
    VT_SAFEARRAY: "VT_SAFEARRAY", VT_USERDEFINED: "VT_USERDEFINED", VT_EMPTY: "VT_EMPTY",
}

# Value types: IDL spelling -> (VARTYPE, C++ spelling, integer range or kind of default).
BASE_TYPES = {
    "LONG": (VT_I4, "LONG", (-2**31, 2**31 - 1)),
    "long": (VT_I4, "LONG", (-2**31, 2**31 - 1)),
    "ULONG": (VT_UI4, "ULONG", (0, 2**32 - 1)),
    "SHORT": (VT_I2, "SHORT", (-2**15, 2**15 - 1)),
    "short": (VT_I2, "SHORT", (-2**15, 2**15 - 1)),
    "USHORT": (VT_UI2, "USHORT", (0, 2**16 - 1)),
    "BYTE": (VT_UI1, "BYTE", (0, 255)),
    "INT": (VT_INT, "INT", (-2**31, 2**31 - 1)),
    "int": (VT_INT, "INT", (-2**31, 2**31 - 1)),
    "UINT": (VT_UINT, "UINT", (0, 2**32 - 1)),
    "LONGLONG": (VT_I8, "LONGLONG", (-2**63, 2**63 - 1)),
    "ULONGLONG": (VT_UI8, "ULONGLONG", (0, 2**64 - 1)),
    "float": (VT_R4, "FLOAT", "real"),
    "FLOAT": (VT_R4, "FLOAT", "real"),
    "double": (VT_R8, "DOUBLE", "real"),
    "DOUBLE": (VT_R8, "DOUBLE", "real"),
    "DATE": (VT_DATE, "DATE", "real"),
    "CY": (VT_CY, "CY", None),
    "CURRENCY": (VT_CY, "CY", None),
    "BSTR": (VT_BSTR, "BSTR", "text"),
    "VARIANT": (VT_VARIANT, "VARIANT", "any"),
    "VARIANT_BOOL": (VT_BOOL, "VARIANT_BOOL", "bool"),
}
DEFAULT_KIND = {cpp: kind for _, cpp, kind in BASE_TYPES.values()}
UNSIGNED_TYPES = {"long": "ULONG", "short": "USHORT", "char": "BYTE", "int": "UINT"}

SYSTEM_IMPORTS = {"oaidl.idl", "ocidl.idl", "objidl.idl", "unknwn.idl", "wtypes.idl"}
STDOLE = {"stdole2.tlb", "stdole32.tlb"}
RESERVED_METHODS = {"QueryInterface", "AddRef", "Release", "GetTypeInfoCount", "GetTypeInfo",
                    "GetIDsOfNames", "Invoke"}
WELL_KNOWN_DISPIDS = {"DISPID_VALUE": 0, "DISPID_NEWENUM": -4}

MAX_PARAMS = 32  # the dispatcher's per-call argument table

# TYPEKIND, flags of type information.
TKIND_ENUM, TKIND_INTERFACE, TKIND_DISPATCH, TKIND_COCLASS = 0, 3, 4, 5
TYPEFLAG_FCANCREATE, TYPEFLAG_FHIDDEN, TYPEFLAG_FDUAL = 0x2, 0x10, 0x40
TYPEFLAG_FNONEXTENSIBLE, TYPEFLAG_FOLEAUTOMATION, TYPEFLAG_FDISPATCHABLE = 0x80, 0x100, 0x1000
FUNCFLAG_FRESTRICTED, FUNCFLAG_FHIDDEN = 0x1, 0x40
INVOKE_FUNC, INVOKE_PROPERTYGET, INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF = 1, 2, 4, 8
PARAMFLAG_FIN, PARAMFLAG_FOUT, PARAMFLAG_FRETVAL = 0x1, 0x2, 0x8
PARAMFLAG_FOPT, PARAMFLAG_FHASDEFAULT = 0x10, 0x20
IMPLTYPEFLAG_FDEFAULT, IMPLTYPEFLAG_FSOURCE = 0x1, 0x2
VAR_CONST, VAR_DISPATCH = 2, 3
IDISPATCH_SLOTS, IUNKNOWN_SLOTS = 7, 3
ENUM_MEMID_BASE = 0x40000000
AUTO_MEMID_BASE = 0x60020000


class IdlError(Exception):
    pass


# ------------------------------------------------------------------------------------------------
# Lexer


class Token:
    __slots__ = ("kind", "text", "line", "col")

    def __init__(self, kind, text, line, col):
        self.kind, self.text, self.line, self.col = kind, text, line, col

    def __repr__(self):
        return f"{self.kind}:{self.text}"


TOKEN_RE = re.compile(r"""
    (?P<ws>[ \t\r\f\v]+)
  | (?P<nl>\n)
  | (?P<comment>//[^\n]*)
  | (?P<block>/\*.*?\*/)
  | (?P<uuid>uuid\s*\(\s*[^)\n]*\))
  | (?P<hex>0[xX][0-9A-Fa-f]+[uUlL]*)
  | (?P<real>\d+\.\d*(?:[eE][+-]?\d+)?|\d+[eE][+-]?\d+)
  | (?P<int>\d+[uUlL]*)
  | (?P<string>"(?:[^"\\\n]|\\.)*")
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<punct><<|>>|[\[\](){};,:*=\-+|&~<>.])
""", re.VERBOSE | re.DOTALL)


def tokenize(text, path):
    tokens = []
    pos, line, line_start = 0, 1, 0
    n = len(text)
    while pos < n:
        m = TOKEN_RE.match(text, pos)
        col = pos - line_start + 1
        if not m:
            ch = text[pos]
            if ch == "#":
                raise IdlError(f"{path}:{line}:{col}: error: preprocessor directives are not supported")
            if text.startswith("/*", pos):
                raise IdlError(f"{path}:{line}:{col}: error: unterminated comment")
            if ch == '"':
                raise IdlError(f"{path}:{line}:{col}: error: unterminated string")
            raise IdlError(f"{path}:{line}:{col}: error: unexpected character {ch!r}")
        kind = m.lastgroup
        tok_text = m.group()
        if kind == "nl":
            line += 1
            line_start = m.end()
        elif kind in ("ws", "comment"):
            pass
        elif kind == "block":
            newlines = tok_text.count("\n")
            if newlines:
                line += newlines
                line_start = pos + tok_text.rfind("\n") + 1
        else:
            tokens.append(Token(kind, tok_text, line, col))
        pos = m.end()
    tokens.append(Token("eof", "", line, pos - line_start + 1))
    return tokens


# ------------------------------------------------------------------------------------------------
# Model


class Ty:
    """A parameter, return or element type.

    kind: 'base' (VARTYPE in vt), 'enum', 'itf' (a pointer to an interface: IDispatch*, IUnknown*
    or one of this file), 'array' (SAFEARRAY(elem)), 'ptr' (pointer to inner), 'void', 'hresult'.
    """

    def __init__(self, kind, vt=None, cpp=None, decl=None, inner=None):
        self.kind, self.vt, self.cpp, self.decl, self.inner = kind, vt, cpp, decl, inner

    def cpp_type(self):
        if self.kind == "ptr":
            return self.inner.cpp_type() + "*"
        if self.kind == "array":
            return "SAFEARRAY*"
        if self.kind == "enum":
            return self.decl.name
        if self.kind == "itf":
            return (self.decl.name if self.decl else self.cpp) + "*"
        return self.cpp

    def auto_vt(self):
        """The VARTYPE a value of this type travels as in a VARIANT."""
        if self.kind == "base":
            return self.vt
        if self.kind == "enum":
            return VT_I4
        if self.kind == "itf":
            if self.decl is None:
                return self.vt
            return VT_DISPATCH if self.decl.dispatchable() else VT_UNKNOWN
        if self.kind == "array":
            return VT_ARRAY | self.inner.auto_vt()
        raise AssertionError(self.kind)

    def describe(self):
        if self.kind == "array":
            return f"SAFEARRAY({self.inner.describe()})"
        return self.cpp_type()


class Decl:
    def __init__(self, kind, name, tok):
        self.kind, self.name, self.tok = kind, name, tok
        self.defined = False
        self.index = -1


class EnumDecl(Decl):
    def __init__(self, name, tok):
        super().__init__("enum", name, tok)
        self.uuid = None
        self.consts = []  # (name, value, tok)


class InterfaceDecl(Decl):
    def __init__(self, kind, name, tok):
        super().__init__(kind, name, tok)  # kind: 'interface' or 'dispinterface'
        self.uuid = None
        self.attrs = {}
        self.base = None  # InterfaceDecl, or the strings 'IDispatch' / 'IUnknown'
        self.methods = []
        self.props = []

    def dispatchable(self):
        if self.kind == "dispinterface":
            return True
        b = self.base
        while isinstance(b, InterfaceDecl):
            b = b.base
        return b == "IDispatch"

    def dual(self):
        return self.kind == "interface" and "dual" in self.attrs

    def chain(self):
        """Interfaces of this file from the root down to this one."""
        out = []
        d = self
        while isinstance(d, InterfaceDecl):
            out.append(d)
            d = d.base
        return list(reversed(out))

    def base_slots(self):
        b = self.base
        own = 0
        while isinstance(b, InterfaceDecl):
            own += len(b.methods)
            b = b.base
        return own + (IDISPATCH_SLOTS if b == "IDispatch" else IUNKNOWN_SLOTS)


class CoclassDecl(Decl):
    def __init__(self, name, tok):
        super().__init__("coclass", name, tok)
        self.uuid = None
        self.attrs = {}
        self.impls = []  # (InterfaceDecl, flags)


class Method:
    def __init__(self, name, tok):
        self.name, self.tok = name, tok
        self.attrs = {}
        self.ret = None
        self.params = []
        self.dispid = None
        self.invkind = INVOKE_FUNC
        self.funcflags = 0
        self.owner = None
        self.slot = 0

    def cpp_name(self):
        prefix = {INVOKE_PROPERTYGET: "get_", INVOKE_PROPERTYPUT: "put_",
                  INVOKE_PROPERTYPUTREF: "putref_"}.get(self.invkind, "")
        return prefix + self.name


class Param:
    def __init__(self, name, ty, tok):
        self.name, self.ty, self.tok = name, ty, tok
        self.flags = 0
        self.default = None  # (VARTYPE, python value)
        self.value_ty = ty  # the pointee of an [out] parameter


class Prop:
    def __init__(self, name, ty, tok):
        self.name, self.ty, self.tok = name, ty, tok
        self.dispid = None
        self.flags = 0


class Library:
    def __init__(self):
        self.name = None
        self.uuid = None
        self.version = None
        self.types = []  # in declaration order


# ------------------------------------------------------------------------------------------------
# Parser


class Parser:
    def __init__(self, tokens, path):
        self.toks = tokens
        self.i = 0
        self.path = path
        self.lib = None
        self.symbols = {}  # name -> Decl
        self.enum_consts = {}  # name -> (value, EnumDecl)
        self.guids = {}  # normalized uuid -> (what, tok)

    # -- token helpers
    def error(self, tok, msg):
        raise IdlError(f"{self.path}:{tok.line}:{tok.col}: error: {msg}")

    def peek(self, k=0):
        return self.toks[min(self.i + k, len(self.toks) - 1)]

    def next(self):
        t = self.toks[self.i]
        if t.kind != "eof":
            self.i += 1
        return t

    def at(self, text):
        t = self.peek()
        return t.kind in ("punct", "ident") and t.text == text

    def accept(self, text):
        if self.at(text):
            return self.next()
        return None

    def expect(self, text, what=None):
        t = self.peek()
        if not self.at(text):
            self.error(t, f"expected '{text}'{' ' + what if what else ''}, found {self.show(t)}")
        return self.next()

    def expect_ident(self, what):
        t = self.peek()
        if t.kind != "ident":
            self.error(t, f"expected {what}, found {self.show(t)}")
        return self.next()

    @staticmethod
    def show(t):
        return "end of file" if t.kind == "eof" else f"'{t.text}'"

    # -- file
    def parse_file(self):
        while self.peek().kind != "eof":
            t = self.peek()
            if t.kind == "ident" and t.text == "import":
                self.parse_import()
                continue
            attrs = self.parse_attrs() if self.at("[") else []
            k = self.peek()
            if self.at("library"):
                if self.lib is not None:
                    self.error(k, "only one library block is supported")
                self.parse_library(attrs)
                continue
            if k.kind == "ident" and k.text in ("interface", "dispinterface", "coclass", "typedef", "enum"):
                self.error(k, f"declare {k.text} '{self.peek(1).text}' inside the library block")
            self.error(k, f"expected an import or the library block, found {self.show(k)}")
        if self.lib is None:
            self.error(self.peek(), "no library block")
        return self.lib

    def parse_import(self):
        self.next()
        s = self.peek()
        if s.kind != "string":
            self.error(s, "expected a file name string after import")
        self.next()
        name = s.text[1:-1]
        if name not in SYSTEM_IMPORTS:
            self.error(s, f'import of "{name}" is not supported: declare everything in this file')
        self.expect(";")

    # -- attributes
    def parse_attrs(self):
        """[a, b(args), ...] -> list of (name, args, tok); args is a list of tokens or a raw text."""
        self.expect("[")
        attrs = []
        if self.at("]"):
            self.error(self.peek(), "empty attribute list")
        while True:
            t = self.peek()
            if t.kind == "uuid":
                self.next()
                raw = t.text[t.text.index("(") + 1:t.text.rindex(")")].strip()
                attrs.append(("uuid", raw, t))
            else:
                # 'in' and 'out' are ordinary identifiers here.
                name = self.expect_ident("an attribute")
                args = None
                if self.accept("("):
                    args = []
                    depth = 0
                    while True:
                        a = self.peek()
                        if a.kind == "eof":
                            self.error(a, f"unterminated arguments of attribute '{name.text}'")
                        if a.kind == "punct" and a.text == ")" and depth == 0:
                            break
                        if a.kind == "punct" and a.text == "(":
                            depth += 1
                        if a.kind == "punct" and a.text == ")":
                            depth -= 1
                        args.append(self.next())
                    self.expect(")")
                attrs.append((name.text, args, name))
            if self.accept("]"):
                return attrs
            self.expect(",", "or ']' in the attribute list")

    def check_attrs(self, attrs, allowed, what):
        seen = {}
        for name, args, tok in attrs:
            if name not in allowed:
                self.error(tok, f"attribute '{name}' is not supported on {what}")
            if name in seen:
                self.error(tok, f"attribute '{name}' given twice")
            takes_args = allowed[name]
            if takes_args and args is None:
                self.error(tok, f"attribute '{name}' needs an argument")
            if not takes_args and args is not None:
                self.error(tok, f"attribute '{name}' takes no argument")
            seen[name] = (args, tok)
        return seen

    def parse_uuid(self, raw, tok, what):
        # A uuid that did not read as one token arrives as the tokens of its arguments.
        if not isinstance(raw, str):
            raw = "".join(t.text for t in raw)
        if not re.fullmatch(r"[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}", raw):
            self.error(tok, f"malformed uuid '{raw}' (expected xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx)")
        key = raw.upper()
        if key in self.guids:
            other, otok = self.guids[key]
            self.error(tok, f"uuid {raw} is already used by {other} (line {otok.line})")
        self.guids[key] = (what, tok)
        return key

    # -- expressions (integer constants)
    def parse_int_expr(self, tokens, tok, allow_names=True):
        """Evaluate an integer expression of literals, earlier enum constants, unary - ~ and
        binary | & + - << >> with parentheses."""
        pos = [0]

        def peek():
            return tokens[pos[0]] if pos[0] < len(tokens) else None

        def take():
            t = peek()
            pos[0] += 1
            return t

        def primary():
            t = take()
            if t is None:
                self.error(tok, "expected a value")
            if t.kind == "punct" and t.text == "(":
                v = binary(0)
                c = take()
                if c is None or c.text != ")":
                    self.error(t, "expected ')'")
                return v
            if t.kind == "punct" and t.text in "-~+":
                v = primary()
                return -v if t.text == "-" else (~v if t.text == "~" else v)
            if t.kind in ("int", "hex"):
                return self.integer(t)
            if t.kind == "ident" and allow_names:
                if t.text in self.enum_consts:
                    return self.enum_consts[t.text][0]
                if t.text in WELL_KNOWN_DISPIDS:
                    return WELL_KNOWN_DISPIDS[t.text]
                self.error(t, f"unknown constant '{t.text}'")
            self.error(t, f"expected an integer, found '{t.text}'")

        prec = {"|": 1, "&": 2, "<<": 3, ">>": 3, "+": 4, "-": 4}

        def binary(minp):
            v = primary()
            while True:
                t = peek()
                if t is None or t.kind != "punct" or t.text not in prec or prec[t.text] < minp:
                    return v
                op = take().text
                rhs = binary(prec[op] + 1)
                v = {"|": v | rhs, "&": v & rhs, "<<": v << rhs, ">>": v >> rhs,
                     "+": v + rhs, "-": v - rhs}[op]

        if not tokens:
            self.error(tok, "expected a value")
        value = binary(0)
        if pos[0] != len(tokens):
            self.error(tokens[pos[0]], f"unexpected '{tokens[pos[0]].text}' in the value")
        return value

    # -- library
    def parse_library(self, attrs):
        a = self.check_attrs(attrs, {"uuid": True, "version": True}, "a library")
        lib_tok = self.expect("library")
        name = self.expect_ident("the library name")
        if "uuid" not in a:
            self.error(lib_tok, "the library needs a uuid attribute")
        if "version" not in a:
            self.error(lib_tok, "the library needs a version attribute")
        lib = Library()
        lib.name = name.text
        lib.uuid = self.parse_uuid(a["uuid"][0], a["uuid"][1], f"library {name.text}")
        vargs, vtok = a["version"]
        vtext = "".join(t.text for t in vargs)
        m = re.fullmatch(r"(\d+)(?:\.(\d+))?", vtext)
        if not m or int(m.group(1)) > 0xFFFF or int(m.group(2) or 0) > 0xFFFF:
            self.error(vtok, f"malformed version '{vtext}' (expected major.minor)")
        lib.version = (int(m.group(1)), int(m.group(2) or 0))
        self.lib = lib
        self.expect("{")
        while not self.accept("}"):
            self.parse_library_item()
        self.accept(";")
        for d in lib.types:
            if not d.defined:
                self.error(d.tok, f"{d.kind} '{d.name}' is declared but never defined")

    def check_name(self, tok, name):
        if name in self.symbols or name in self.enum_consts or name == self.lib.name:
            self.error(tok, f"'{name}' is already declared")

    def parse_library_item(self):
        t = self.peek()
        if t.kind == "eof":
            self.error(t, "unterminated library block: expected '}'")
        if t.kind == "ident" and t.text == "importlib":
            self.next()
            self.expect("(")
            s = self.peek()
            if s.kind != "string" or s.text[1:-1] not in STDOLE:
                self.error(s, "only importlib(\"stdole2.tlb\") is supported")
            self.next()
            self.expect(")")
            self.expect(";")
            return
        if t.kind == "ident" and t.text == "import":
            self.error(t, "import belongs before the library block")
        attrs = self.parse_attrs() if self.at("[") else []
        t = self.peek()
        if t.kind == "ident" and t.text == "typedef":
            if attrs:
                self.error(t, "write the attributes of an enum after 'typedef'")
            self.parse_typedef()
        elif t.kind == "ident" and t.text == "enum":
            self.error(t, "write enums as 'typedef enum { ... } Name;'")
        elif t.kind == "ident" and t.text in ("interface", "dispinterface"):
            self.parse_interface(attrs, t.text)
        elif t.kind == "ident" and t.text == "coclass":
            self.parse_coclass(attrs)
        else:
            self.error(t, f"expected typedef, interface, dispinterface or coclass, found {self.show(t)}")

    # -- enums
    def parse_typedef(self):
        self.next()
        attrs = self.parse_attrs() if self.at("[") else []
        a = self.check_attrs(attrs, {"uuid": True, "v1_enum": False}, "an enum")
        if not self.at("enum"):
            self.error(self.peek(), "only 'typedef enum' is supported")
        self.next()
        if self.peek().kind == "ident":
            self.next()  # the tag name; the typedef name is the enum's name
        self.expect("{")
        consts = []
        value = 0
        while not self.at("}"):
            cname = self.expect_ident("an enum constant")
            self.check_name(cname, cname.text)
            if any(c[0] == cname.text for c in consts):
                self.error(cname, f"'{cname.text}' is already declared")
            if self.accept("="):
                expr = []
                while not (self.at(",") or self.at("}")):
                    if self.peek().kind == "eof":
                        self.error(self.peek(), "unterminated enum")
                    expr.append(self.next())
                value = self.parse_int_expr(expr, cname)
            if not (-2**31 <= value < 2**32):
                self.error(cname, f"value of '{cname.text}' does not fit in 32 bits")
            if value >= 2**31:
                value -= 2**32
            consts.append((cname.text, value, cname))
            self.enum_consts[cname.text] = (value, None)
            value += 1
            if not self.accept(","):
                break
        self.expect("}")
        name = self.expect_ident("the enum's type name")
        self.expect(";")
        if not consts:
            self.error(name, f"enum '{name.text}' has no constants")
        self.check_name(name, name.text)
        d = EnumDecl(name.text, name)
        if "uuid" in a:
            d.uuid = self.parse_uuid(a["uuid"][0], a["uuid"][1], f"enum {name.text}")
        d.consts = consts
        for c in consts:
            self.enum_consts[c[0]] = (c[1], d)
        d.defined = True
        self.add_type(d)

    def add_type(self, d):
        d.index = len(self.lib.types)
        self.lib.types.append(d)
        self.symbols[d.name] = d

    # -- interfaces
    def parse_interface(self, attrs, kind):
        kw = self.next()
        name = self.expect_ident(f"the {kind} name")
        if self.accept(";"):
            if attrs:
                self.error(kw, "a forward declaration takes no attributes")
            existing = self.symbols.get(name.text)
            if existing is None:
                d = InterfaceDecl(kind, name.text, name)
                self.check_name(name, name.text)
                self.add_type(d)
            elif existing.kind != kind:
                self.error(name, f"'{name.text}' is already declared as {existing.kind}")
            return
        existing = self.symbols.get(name.text)
        if existing is not None:
            if existing.kind != kind or existing.defined:
                self.error(name, f"'{name.text}' is already declared")
            d = existing
            d.tok = name
        else:
            self.check_name(name, name.text)
            d = InterfaceDecl(kind, name.text, name)
            self.add_type(d)
        if kind == "interface":
            allowed = {"uuid": True, "object": False, "dual": False, "oleautomation": False,
                       "hidden": False, "nonextensible": False, "pointer_default": True, "local": False}
        else:
            allowed = {"uuid": True, "hidden": False, "nonextensible": False}
        a = self.check_attrs(attrs, allowed, f"an {kind}")
        if "uuid" not in a:
            self.error(kw, f"{kind} '{name.text}' needs a uuid attribute")
        d.uuid = self.parse_uuid(a["uuid"][0], a["uuid"][1], f"{kind} {name.text}")
        d.attrs = {k: v for k, v in a.items()}
        if kind == "interface":
            if "object" not in a and "dual" not in a:
                self.error(kw, f"interface '{name.text}' needs the 'object' or 'dual' attribute")
            self.expect(":", f"and the base interface of '{name.text}'")
            btok = self.expect_ident("the base interface")
            if btok.text in ("IDispatch", "IUnknown"):
                d.base = btok.text
            else:
                b = self.symbols.get(btok.text)
                if b is None or b.kind != "interface":
                    self.error(btok, f"unknown base interface '{btok.text}'")
                if not b.defined:
                    self.error(btok, f"base interface '{btok.text}' must be defined before '{name.text}'")
                d.base = b
            if "dual" in a and not d.dispatchable():
                self.error(btok, f"dual interface '{name.text}' must derive from IDispatch")
            if "dual" not in a and isinstance(d.base, InterfaceDecl) and d.base.dual():
                self.error(btok, f"interface '{name.text}' derives from a dual interface and must be dual too")
            self.expect("{")
            while not self.accept("}"):
                self.parse_method(d)
        else:
            if self.at(":"):
                self.error(self.peek(), "a dispinterface has no base interface")
            self.expect("{")
            if self.accept("properties"):
                self.expect(":")
                while not (self.at("methods") or self.at("}")):
                    self.parse_property(d)
            self.expect("methods", "in the dispinterface (write 'methods:')")
            self.expect(":")
            while not self.accept("}"):
                self.parse_method(d)
        self.accept(";")
        d.defined = True
        self.finish_interface(d)

    def parse_type(self, allow_void=False, array_element=False):
        """array_element: inside SAFEARRAY(...) an interface name is its pointer, written with or
        without the star (widl takes only the bare name there)."""
        t = self.peek()
        if t.kind != "ident":
            self.error(t, f"expected a type, found {self.show(t)}")
        self.next()
        if t.text == "SAFEARRAY":
            self.expect("(")
            elem = self.parse_type(array_element=True)
            self.expect(")")
            if elem.kind in ("ptr", "void", "hresult") or (elem.kind == "base" and elem.vt == VT_CY):
                self.error(t, f"SAFEARRAY of {elem.describe()} is not supported")
            ty = Ty("array", inner=elem)
        elif t.text == "unsigned":
            u = self.expect_ident("a type after 'unsigned'")
            if u.text not in UNSIGNED_TYPES:
                self.error(u, f"unsupported type 'unsigned {u.text}'")
            vt, cpp, _ = BASE_TYPES[UNSIGNED_TYPES[u.text]]
            ty = Ty("base", vt=vt, cpp=cpp)
        elif t.text in BASE_TYPES:
            vt, cpp, _ = BASE_TYPES[t.text]
            ty = Ty("base", vt=vt, cpp=cpp)
        elif t.text == "void":
            if not allow_void:
                self.error(t, "void is only allowed as the return type of a dispinterface method")
            return Ty("void", vt=VT_VOID, cpp="void")
        elif t.text == "HRESULT":
            return Ty("hresult", vt=VT_HRESULT, cpp="HRESULT")
        elif t.text in ("IDispatch", "IUnknown"):
            if not self.accept("*") and not array_element:
                self.error(t, f"{t.text} must be used as a pointer ({t.text}*)")
            ty = Ty("itf", vt=VT_DISPATCH if t.text == "IDispatch" else VT_UNKNOWN, cpp=t.text)
        elif t.text in self.symbols:
            d = self.symbols[t.text]
            if d.kind == "enum":
                ty = Ty("enum", decl=d)
            elif d.kind in ("interface", "dispinterface"):
                if not self.accept("*") and not array_element:
                    self.error(t, f"{t.text} must be used as a pointer ({t.text}*)")
                ty = Ty("itf", decl=d)
            else:
                self.error(t, f"a {d.kind} cannot be used as a type")
        elif t.text in ("const", "struct", "union", "char", "wchar_t", "LPSTR", "LPWSTR", "GUID", "BOOL"):
            self.error(t, f"type '{t.text}' is not supported in automation interfaces")
        else:
            self.error(t, f"unknown type '{t.text}'")
        while self.accept("*"):
            ty = Ty("ptr", inner=ty)
        return ty

    def parse_method(self, d):
        attrs = self.parse_attrs() if self.at("[") else []
        rtok = self.peek()
        ret = self.parse_type(allow_void=d.kind == "dispinterface")
        name = self.expect_ident("a method name")
        m = Method(name.text, name)
        m.owner = d
        m.ret = ret
        allowed = {"id": True, "hidden": False, "restricted": False}
        if d.kind == "interface":
            allowed.update({"propget": False, "propput": False, "propputref": False})
        what = "a method" if d.kind == "interface" else "a dispinterface method"
        a = self.check_attrs(attrs, allowed, what)
        kinds = [k for k in ("propget", "propput", "propputref") if k in a]
        if len(kinds) > 1:
            self.error(a[kinds[1]][1], f"'{kinds[0]}' and '{kinds[1]}' cannot both be given")
        if kinds:
            m.invkind = {"propget": INVOKE_PROPERTYGET, "propput": INVOKE_PROPERTYPUT,
                         "propputref": INVOKE_PROPERTYPUTREF}[kinds[0]]
        if "hidden" in a:
            m.funcflags |= FUNCFLAG_FHIDDEN
        if "restricted" in a:
            m.funcflags |= FUNCFLAG_FRESTRICTED
        if "id" in a:
            args, itok = a["id"]
            m.dispid = self.parse_int_expr(args, itok)
            if not (-2**31 <= m.dispid < 2**32):
                self.error(itok, "id does not fit in 32 bits")
            if m.dispid >= 2**31:
                m.dispid -= 2**32
        elif d.dispatchable():
            self.error(name, f"member '{name.text}' of '{d.name}' needs an id(n) attribute")
        if d.kind == "interface" and ret.kind != "hresult":
            self.error(rtok, f"method '{name.text}' must return HRESULT")
        if name.text in RESERVED_METHODS:
            self.error(name, f"'{name.text}' is a method of IUnknown or IDispatch")
        self.expect("(")
        if self.at("void") and self.peek(1).kind == "punct" and self.peek(1).text == ")":
            self.next()
        if not self.at(")"):
            while True:
                m.params.append(self.parse_param(m))
                if not self.accept(","):
                    break
        self.expect(")", "after the parameters")
        self.expect(";")
        self.check_method(m)
        d.methods.append(m)

    def parse_param(self, m):
        attrs = self.parse_attrs() if self.at("[") else []
        ttok = self.peek()
        ty = self.parse_type()
        if ty.kind == "hresult":
            self.error(ttok, "HRESULT is not a parameter type")
        name = self.expect_ident("a parameter name")
        p = Param(name.text, ty, name)
        a = self.check_attrs(attrs, {"in": False, "out": False, "retval": False, "optional": False,
                                     "defaultvalue": True}, "a parameter")
        if "in" in a or "out" not in a:
            p.flags |= PARAMFLAG_FIN
        if "out" in a:
            p.flags |= PARAMFLAG_FOUT
        if "retval" in a:
            if "out" not in a:
                self.error(a["retval"][1], "a [retval] parameter must also be [out]")
            if "in" in a:
                self.error(a["retval"][1], "a [retval] parameter cannot be [in]")
            p.flags |= PARAMFLAG_FRETVAL
        if "optional" in a:
            p.flags |= PARAMFLAG_FOPT
        if "defaultvalue" in a:
            p.flags |= PARAMFLAG_FOPT | PARAMFLAG_FHASDEFAULT
        # Shape of the type per direction.
        value_ty = ty
        if p.flags & PARAMFLAG_FOUT:
            if ty.kind != "ptr":
                self.error(name, f"[out] parameter '{name.text}' must be a pointer")
            value_ty = ty.inner
            if value_ty.kind == "ptr":
                self.error(name, f"[out] parameter '{name.text}' has one pointer level too many")
        elif ty.kind == "ptr":
            self.error(name, f"[in] parameter '{name.text}' cannot be a pointer; mark it [in, out] "
                             "to pass it by reference")
        if "optional" in a and "defaultvalue" not in a and value_ty.cpp_type() != "VARIANT":
            self.error(a["optional"][1], f"[optional] parameter '{name.text}' must be a VARIANT "
                                         "or have a defaultvalue")
        if "optional" in a and (p.flags & PARAMFLAG_FRETVAL or not p.flags & PARAMFLAG_FIN):
            self.error(a["optional"][1], "only [in] parameters can be [optional]")
        if "defaultvalue" in a:
            if p.flags & PARAMFLAG_FOUT:
                self.error(a["defaultvalue"][1], "only [in] parameters can have a defaultvalue")
            p.default = self.parse_default(a["defaultvalue"][0], a["defaultvalue"][1], value_ty)
        p.value_ty = value_ty
        return p

    def parse_default(self, args, tok, ty):
        if not args:
            self.error(tok, "defaultvalue needs a value")
        if len(args) == 1 and args[0].kind == "string":
            text = self.unescape(args[0])
            if ty.cpp_type() in ("BSTR", "VARIANT"):
                return (VT_BSTR, text)
            self.error(args[0], f"a string cannot be the default of a {ty.describe()} parameter")
        is_real = any(t.kind == "real" for t in args)
        if ty.kind == "enum":
            if len(args) == 1 and args[0].kind == "ident":
                c = self.enum_consts.get(args[0].text)
                if c is None:
                    self.error(args[0], f"unknown constant '{args[0].text}'")
                if c[1] is not ty.decl:
                    self.error(args[0], f"'{args[0].text}' is not a constant of {ty.decl.name}")
                return (VT_I4, c[0])
            return (VT_I4, self.ranged(self.parse_int_expr(args, tok), (-2**31, 2**31 - 1), tok, ty))
        if ty.kind != "base":
            self.error(tok, f"a {ty.describe()} parameter cannot have a defaultvalue")
        kind = DEFAULT_KIND[ty.cpp]
        if kind == "bool":
            if len(args) == 1 and args[0].kind == "ident" and args[0].text in (
                    "VARIANT_TRUE", "VARIANT_FALSE", "TRUE", "FALSE"):
                return (VT_BOOL, -1 if args[0].text.endswith("TRUE") else 0)
            v = self.parse_int_expr(args, tok, allow_names=False)
            if v not in (0, -1, 1):
                self.error(tok, "a VARIANT_BOOL default must be VARIANT_TRUE (-1) or VARIANT_FALSE (0)")
            return (VT_BOOL, -1 if v else 0)
        if kind == "real" or (kind == "any" and is_real):
            return (ty.vt if kind == "real" else VT_R8, self.parse_real(args, tok))
        if kind == "any":
            return (VT_I4, self.ranged(self.parse_int_expr(args, tok), (-2**31, 2**31 - 1), tok, ty))
        if isinstance(kind, tuple):
            return (ty.vt, self.ranged(self.parse_int_expr(args, tok), kind, tok, ty))
        self.error(tok, f"a {ty.describe()} parameter cannot have a defaultvalue")

    def ranged(self, v, rng, tok, ty):
        if not (rng[0] <= v <= rng[1]):
            self.error(tok, f"default {v} is out of range for {ty.describe()}")
        return v

    def parse_real(self, args, tok):
        sign = 1.0
        rest = list(args)
        if rest and rest[0].kind == "punct" and rest[0].text in "-+":
            sign = -1.0 if rest[0].text == "-" else 1.0
            rest = rest[1:]
        if len(rest) != 1 or rest[0].kind not in ("real", "int", "hex"):
            self.error(tok, "expected a number")
        t = rest[0]
        return sign * (float(self.integer(t)) if t.kind != "real" else float(t.text))

    def integer(self, tok):
        """An integer literal as C reads it: decimal, 0x hexadecimal, or octal with a leading 0."""
        text = tok.text.rstrip("uUlL")
        try:
            if len(text) > 1 and text[0] == "0" and text[1] not in "xX":
                return int(text, 8)
            return int(text, 0)
        except ValueError:
            self.error(tok, f"bad integer {tok.text!r}")

    def unescape(self, tok):
        body = tok.text[1:-1]
        out = []
        i = 0
        simple = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0"}
        while i < len(body):
            c = body[i]
            if c == "\\":
                i += 1
                e = body[i]
                if e not in simple:
                    self.error(tok, f"unsupported escape '\\{e}' in string")
                out.append(simple[e])
            else:
                out.append(c)
            i += 1
        return "".join(out)

    def check_method(self, m):
        params = m.params
        names = set()
        for p in params:
            if p.name in names:
                self.error(p.tok, f"parameter '{p.name}' is given twice")
            names.add(p.name)
        if len(params) > MAX_PARAMS:
            self.error(m.tok, f"method '{m.name}' has more than {MAX_PARAMS} parameters")
        retvals = [p for p in params if p.flags & PARAMFLAG_FRETVAL]
        if retvals and params[-1] is not retvals[0]:
            self.error(retvals[0].tok, "the [retval] parameter must be the last one")
        if m.owner.kind == "dispinterface" and retvals:
            self.error(retvals[0].tok, "a dispinterface method returns its value directly, not through [retval]")
        optional_seen = None
        for p in params:
            if p.flags & PARAMFLAG_FRETVAL:
                continue
            if p.flags & PARAMFLAG_FOPT:
                optional_seen = p
            elif optional_seen is not None:
                self.error(p.tok, f"parameter '{p.name}' follows the optional parameter "
                                  f"'{optional_seen.name}' and must be optional too")
        if m.invkind == INVOKE_PROPERTYGET:
            if not retvals:
                self.error(m.tok, f"[propget] '{m.name}' needs an [out, retval] parameter last")
        if m.invkind in (INVOKE_PROPERTYPUT, INVOKE_PROPERTYPUTREF):
            if not params or params[-1].flags != PARAMFLAG_FIN:
                self.error(m.tok, f"property put '{m.name}' needs an [in] value parameter last")
            for p in params:
                if p.flags & PARAMFLAG_FOUT:
                    self.error(p.tok, f"property put '{m.name}' cannot have [out] parameters")
            if m.invkind == INVOKE_PROPERTYPUTREF and params[-1].ty.kind != "itf" and \
                    params[-1].ty.cpp_type() != "VARIANT":
                self.error(params[-1].tok, "the value of a [propputref] must be an interface pointer or VARIANT")

    def parse_property(self, d):
        attrs = self.parse_attrs() if self.at("[") else []
        ty = self.parse_type()
        if ty.kind == "ptr":
            self.error(self.peek(), "a dispinterface property cannot be a pointer")
        name = self.expect_ident("a property name")
        self.expect(";")
        a = self.check_attrs(attrs, {"id": True, "hidden": False, "readonly": False}, "a property")
        p = Prop(name.text, ty, name)
        if "id" not in a:
            self.error(name, f"property '{name.text}' needs an id(n) attribute")
        p.dispid = self.parse_int_expr(a["id"][0], a["id"][1])
        if "hidden" in a:
            p.flags |= 0x40  # VARFLAG_FHIDDEN
        if "readonly" in a:
            p.flags |= 0x1  # VARFLAG_FREADONLY
        if any(q.name == p.name for q in d.props):
            self.error(name, f"property '{name.text}' is declared twice")
        d.props.append(p)

    def finish_interface(self, d):
        """Member-table rules over the interface and its bases: one name per DISPID, one DISPID
        per name, and only property accessors of different kinds share a name."""
        inherited = []
        if isinstance(d.base, InterfaceDecl):
            for b in d.chain()[:-1]:
                inherited.extend(b.methods)
        by_name = {}
        by_id = {}
        for m in inherited:
            by_name.setdefault(m.name.lower(), []).append(m)
            by_id.setdefault(m.memid, m)
        for i, m in enumerate(d.methods):
            key = m.name.lower()
            group = by_name.get(key, [])
            if m.dispid is not None:
                m.memid = m.dispid
            else:
                m.memid = group[0].memid if group else AUTO_MEMID_BASE + len(inherited) + i
            for q in group:
                where = f"'{q.owner.name}'" + ("" if q.owner is d else f" (line {q.tok.line})")
                if q.name != m.name:
                    self.error(m.tok, f"'{m.name}' differs from '{q.name}' of {where} in letter case only")
                if q.invkind == m.invkind or INVOKE_FUNC in (q.invkind, m.invkind):
                    self.error(m.tok, f"'{m.name}' is already a member of {where}")
                if q.memid != m.memid:
                    self.error(m.tok, f"the accessors of property '{m.name}' must share one id")
            other = by_id.get(m.memid)
            if other is not None and other.name.lower() != key:
                self.error(m.tok, f"id {m.memid} of '{m.name}' is already used by '{other.name}'")
            by_name.setdefault(key, []).append(m)
            by_id.setdefault(m.memid, m)
        for p in d.props:
            if p.name.lower() in by_name:
                self.error(p.tok, f"'{p.name}' is already a member of '{d.name}'")
            if p.dispid in by_id:
                self.error(p.tok, f"id {p.dispid} of '{p.name}' is already used by '{by_id[p.dispid].name}'")
            by_name[p.name.lower()] = [p]
            by_id[p.dispid] = p
        d.flat = inherited + d.methods
        slot = d.base_slots()
        for m in d.methods:
            m.slot = slot
            slot += 1
        d.vtable_slots = slot

    # -- coclass
    def parse_coclass(self, attrs):
        kw = self.next()
        name = self.expect_ident("the coclass name")
        a = self.check_attrs(attrs, {"uuid": True, "hidden": False, "noncreatable": False}, "a coclass")
        if "uuid" not in a:
            self.error(kw, f"coclass '{name.text}' needs a uuid attribute")
        self.check_name(name, name.text)
        d = CoclassDecl(name.text, name)
        d.uuid = self.parse_uuid(a["uuid"][0], a["uuid"][1], f"coclass {name.text}")
        d.attrs = a
        self.expect("{")
        defaults = {}
        while not self.accept("}"):
            iattrs = self.parse_attrs() if self.at("[") else []
            ia = self.check_attrs(iattrs, {"default": False, "source": False}, "a coclass member")
            k = self.peek()
            if not (self.at("interface") or self.at("dispinterface")):
                self.error(k, f"expected interface or dispinterface, found {self.show(k)}")
            self.next()
            it = self.expect_ident("an interface name")
            ref = self.symbols.get(it.text)
            if ref is None or ref.kind != k.text:
                self.error(it, f"unknown {k.text} '{it.text}'")
            self.expect(";")
            flags = (IMPLTYPEFLAG_FDEFAULT if "default" in ia else 0) | \
                    (IMPLTYPEFLAG_FSOURCE if "source" in ia else 0)
            if any(r is ref for r, _ in d.impls):
                self.error(it, f"'{it.text}' is listed twice")
            if flags & IMPLTYPEFLAG_FDEFAULT:
                side = bool(flags & IMPLTYPEFLAG_FSOURCE)
                if side in defaults:
                    self.error(it, "more than one [default]" + (" source" if side else "") + " interface")
                defaults[side] = it
            d.impls.append((ref, flags))
        self.accept(";")
        if not d.impls:
            self.error(name, f"coclass '{name.text}' lists no interfaces")
        d.defined = True
        self.add_type(d)


# ------------------------------------------------------------------------------------------------
# Output


def guid_initializer(key):
    h = key.replace("-", "")
    d1, d2, d3 = h[0:8], h[8:12], h[12:16]
    rest = [h[16 + 2 * i:18 + 2 * i] for i in range(8)]
    return "{0x%s, 0x%s, 0x%s, {%s}}" % (d1, d2, d3, ", ".join("0x" + b for b in rest))


def wide_literal(text):
    out = ['L"']
    for ch in text:
        o = ord(ch)
        if ch == '"' or ch == "\\":
            out.append("\\" + ch)
        elif 0x20 <= o < 0x7F:
            out.append(ch)
        elif o < 0x20 or o == 0x7F:
            out.append("\\%03o" % o)
        elif o <= 0xFFFF:
            out.append("\\u%04X" % o)
        else:
            out.append("\\U%08X" % o)
    out.append('"')
    return "".join(out)


def enum_value(v):
    if v == -2**31:
        return "(-2147483647 - 1)"
    if v >= 0x10000:
        return "0x%08X" % v
    return str(v)


def iid_name(d):
    return ("DIID_" if d.kind == "dispinterface" else "IID_") + d.name


def generate_header(lib, source_name):
    o = []
    w = o.append
    w(f"// Generated by tools/idlc from {source_name}. Do not edit.")
    w("#pragma once")
    w("")
    w("#include <windows.h>")
    w("#include <ole2.h>")
    w("#include <oaidl.h>")
    w("")
    w("#include <qziid.h>")
    w("")
    w(f"inline constexpr GUID LIBID_{lib.name} = {guid_initializer(lib.uuid)};")
    # A local interface is declared by hand in C++ (a private interface called by position): the
    # header gives only its id, so there is no second declaration of it.
    itfs = [d for d in lib.types if d.kind in ("interface", "dispinterface") and "local" not in d.attrs]
    if itfs:
        w("")
        for d in itfs:
            w(f"struct {d.name};")
    for d in lib.types:
        if d.kind != "enum":
            continue
        w("")
        # A fixed 32-bit type, as the type library's enums are: any 32-bit value of the type is
        # well defined (flag enums carry bits no constant names).
        w(f"typedef enum {d.name} : int {{")
        for cname, value, _ in d.consts:
            w(f"  {cname} = {enum_value(value)},")
        w(f"}} {d.name};")
    w("")
    w("#pragma GCC diagnostic push")
    w('#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"')
    for d in lib.types:
        if d.kind == "interface" and "local" in d.attrs:
            w("")
            w(f"inline constexpr IID {iid_name(d)} = {guid_initializer(d.uuid)};")
        elif d.kind == "interface":
            w("")
            base = d.base.name if isinstance(d.base, InterfaceDecl) else d.base
            w(f"inline constexpr IID {iid_name(d)} = {guid_initializer(d.uuid)};")
            w(f"struct {d.name} : public {base} {{")
            for m in d.methods:
                params = ", ".join(f"{p.ty.cpp_type()} {p.name}" for p in m.params)
                w(f"  STDMETHOD({m.cpp_name()})({params}) = 0;")
            w("};")
            w(f"QZ_DECLARE_IID({d.name}, {iid_name(d)});")
        elif d.kind == "dispinterface":
            w("")
            w(f"// Dispatch-only: its members are reached through IDispatch::Invoke.")
            w(f"inline constexpr IID {iid_name(d)} = {guid_initializer(d.uuid)};")
            w(f"struct {d.name} : public IDispatch {{}};")
            w(f"QZ_DECLARE_IID({d.name}, {iid_name(d)});")
    w("#pragma GCC diagnostic pop")
    coclasses = [d for d in lib.types if d.kind == "coclass"]
    if coclasses:
        w("")
        for d in coclasses:
            w(f"inline constexpr CLSID CLSID_{d.name} = {guid_initializer(d.uuid)};")
    w("")
    return "\n".join(o)


# ------------------------------------------------------------------------------------------------
# Fire proxies


# VARTYPE -> (VARIANT member by value, VARIANT member by reference).
VARIANT_FIELDS = {
    VT_I2: ("iVal", "piVal"), VT_I4: ("lVal", "plVal"), VT_R4: ("fltVal", "pfltVal"),
    VT_R8: ("dblVal", "pdblVal"), VT_CY: ("cyVal", "pcyVal"), VT_DATE: ("date", "pdate"),
    VT_BSTR: ("bstrVal", "pbstrVal"), VT_DISPATCH: ("pdispVal", "ppdispVal"),
    VT_BOOL: ("boolVal", "pboolVal"), VT_VARIANT: (None, "pvarVal"),
    VT_UNKNOWN: ("punkVal", "ppunkVal"), VT_UI1: ("bVal", "pbVal"), VT_UI2: ("uiVal", "puiVal"),
    VT_UI4: ("ulVal", "pulVal"), VT_I8: ("llVal", "pllVal"), VT_UI8: ("ullVal", "pullVal"),
    VT_INT: ("intVal", "pintVal"), VT_UINT: ("uintVal", "puintVal"),
}
# Names the generated fire methods use themselves.
PROXY_RESERVED = {"TOwner", "F", "qzArgs", "qzParams", "qzOnResult", "qzSink"}


def source_interfaces(lib):
    """The [source] interfaces of the library's coclasses, each once, in declaration order."""
    sources = set()
    for d in lib.types:
        if d.kind == "coclass":
            for ref, flags in d.impls:
                if flags & IMPLTYPEFLAG_FSOURCE:
                    sources.add(id(ref))
    return [d for d in lib.types if d.kind in ("interface", "dispinterface") and id(d) in sources]


def events_of(d):
    """The methods a proxy fires: a vtable interface's bases of this file included."""
    return d.methods if d.kind == "dispinterface" else [m for itf in d.chain() for m in itf.methods]


def check_event(d, m, path):
    """What a fire proxy cannot pass on soundly is refused at the event."""
    def error(tok, msg):
        raise IdlError(f"{path}:{tok.line}:{tok.col}: error: {msg}")

    for p in m.params:
        if p.name in PROXY_RESERVED:
            error(p.tok, f"parameter name '{p.name}' of event '{m.name}' of source interface "
                         f"'{d.name}' is reserved by its fire proxy")
        if p.flags & PARAMFLAG_FOUT and not p.flags & PARAMFLAG_FIN:
            vt = p.value_ty.auto_vt()
            if vt in (VT_BSTR, VT_VARIANT, VT_DISPATCH, VT_UNKNOWN) or vt & VT_ARRAY:
                what = "[out, retval]" if p.flags & PARAMFLAG_FRETVAL else "[out]"
                error(p.tok, f"{what} {p.value_ty.describe()} '{p.name}' of event '{m.name}' of source "
                             f"interface '{d.name}': each sink would overwrite the previous sink's "
                             "answer without freeing it; declare it [in, out]")


def pack_argument(slot, p):
    """Lines that put parameter p into the VARIANT slot."""
    vty = p.value_ty
    vt = vty.auto_vt()
    if p.flags & PARAMFLAG_FOUT:
        field = "pparray" if vt & VT_ARRAY else VARIANT_FIELDS[vt][1]
        value = p.name
        if vty.kind == "enum":
            value = f"reinterpret_cast<LONG*>({p.name})"
        elif vty.kind == "itf" and vty.decl is not None:
            value = f"reinterpret_cast<{'IDispatch' if vt == VT_DISPATCH else 'IUnknown'}**>({p.name})"
        return [f"{slot}.vt = VT_BYREF | {vt_expr(vt)};", f"{slot}.{field} = {value};"]
    if vt == VT_VARIANT:
        return [f"{slot} = {p.name};  // the caller's VARIANT itself, not a copy of its value"]
    field = "parray" if vt & VT_ARRAY else VARIANT_FIELDS[vt][0]
    value = f"static_cast<LONG>({p.name})" if vty.kind == "enum" else p.name
    return [f"{slot}.vt = {vt_expr(vt)};", f"{slot}.{field} = {value};"]


def fire_head(m):
    params = "".join(f"{p.ty.cpp_type()} {p.name}, " for p in m.params)
    lines = ["  template <class F = QzIgnoreSinkResults>",
             f"  HRESULT Fire_{m.cpp_name()}({params}F&& qzOnResult = F{{}}) {{"]
    refs = [p.name for p in m.params if p.flags & PARAMFLAG_FOUT]
    if refs:
        lines.append(f"    if ({' || '.join('!' + r for r in refs)}) return E_INVALIDARG;")
    return lines


def dispatch_proxy(d):
    o = [f"// The events of the dispinterface {d.name}, each sink through InvokeSink.",
         "template <class TOwner>",
         f"class CProxy{d.name} : public XConnectionPointImpl<TOwner, &{iid_name(d)}> {{",
         " public:"]
    for m in d.methods:
        o.extend(fire_head(m))
        n = len(m.params)
        if n:
            o.append(f"    VARIANT qzArgs[{n}];")
            for i, p in enumerate(m.params):
                # The last argument first, as Invoke takes them.
                o.extend("    " + line for line in pack_argument(f"qzArgs[{n - 1 - i}]", p))
            o.append(f"    DISPPARAMS qzParams = {{qzArgs, nullptr, {n}, 0}};")
        else:
            o.append("    DISPPARAMS qzParams = {nullptr, nullptr, 0, 0};")
        o.append(f"    return QzFireDispatch(*this, {enum_value(m.memid)}, qzParams, qzOnResult);")
        o.append("  }")
    o.append("};")
    return o


def vtable_proxy(d):
    o = [f"// The methods of the vtable sink interface {d.name}, called on each sink directly.",
         "template <class TOwner>",
         f"class CProxy{d.name} : public XConnectionPointImpl<TOwner, &{iid_name(d)}> {{",
         " public:"]
    for m in events_of(d):
        args = ", ".join(p.name for p in m.params)
        o.extend(fire_head(m))
        o.append(f"    return QzFireVtable<{d.name}>(")
        o.append(f"        *this, [&]({d.name}* qzSink) {{ return qzSink->{m.cpp_name()}({args}); }}, qzOnResult);")
        o.append("  }")
    o.append("};")
    return o


def generate_proxies(lib, header_name, source_name, idl_path):
    """The fire proxy CProxy<Name><TOwner> of each [source] interface of the library's coclasses."""
    sources = source_interfaces(lib)
    enums = []
    for d in sources:
        for m in events_of(d):
            check_event(d, m, idl_path)
            for p in m.params:
                if p.flags & PARAMFLAG_FOUT and p.value_ty.kind == "enum" and p.value_ty.decl not in enums:
                    enums.append(p.value_ty.decl)
    o = []
    w = o.append
    w(f"// Generated by tools/idlc from {source_name}. Do not edit.")
    w("// Fire proxies of the source interfaces; they need src/apicore (xfireproxy.h).")
    w("#pragma once")
    w("")
    w(f'#include "{header_name}"')
    w('#include "xfireproxy.h"')
    if enums:
        w("")
        for e in enums:
            w(f'static_assert(sizeof({e.name}) == sizeof(LONG), "{e.name} travels by reference as a LONG");')
    for d in sources:
        w("")
        o.extend(dispatch_proxy(d) if d.kind == "dispinterface" else vtable_proxy(d))
    w("")
    return "\n".join(o)


class TablesWriter:
    def __init__(self, lib, header_name, source_name):
        self.lib = lib
        self.header_name = header_name
        self.source_name = source_name
        self.types = []
        self.type_index = {}
        self.params = []
        self.defaults = []
        self.stubs = []
        self.first_param = {}

    def typedesc(self, ty):
        """Index of ty in the type pool, as type information describes it."""
        if ty.kind == "base":
            key = (ty.vt, -1, -1)
        elif ty.kind in ("void", "hresult"):
            key = (ty.vt, -1, -1)
        elif ty.kind == "enum":
            key = (VT_USERDEFINED, -1, ty.decl.index)
        elif ty.kind == "itf":
            if ty.decl is None:
                key = (ty.vt, -1, -1)
            else:
                key = (VT_PTR, self.typedesc_user(ty.decl), -1)
        elif ty.kind == "array":
            key = (VT_SAFEARRAY, self.typedesc(ty.inner), -1)
        elif ty.kind == "ptr":
            key = (VT_PTR, self.typedesc(ty.inner), -1)
        else:
            raise AssertionError(ty.kind)
        return self.pool(key)

    def typedesc_user(self, decl):
        return self.pool((VT_USERDEFINED, -1, decl.index))

    def pool(self, key):
        if key not in self.type_index:
            self.type_index[key] = len(self.types)
            self.types.append(key)
        return self.type_index[key]

    def params_of(self, m):
        """Index of m's first parameter; an inherited member shares its base's rows."""
        if id(m) not in self.first_param:
            self.first_param[id(m)] = len(self.params)
            for p in m.params:
                self.params.append(f"    {{{wide_literal(p.name)}, {self.typedesc(p.ty)}, "
                                   f"0x{p.flags:02X}, {self.default_index(p)}}},")
        return self.first_param[id(m)]

    def default_index(self, p):
        if p.default is None:
            return -1
        self.defaults.append(p.default)
        return len(self.defaults) - 1

    def stub_for(self, d, m, idx):
        """A typed invoke stub of member m served through interface d."""
        name = f"Invoke_{d.name}_{idx}"
        call = "call" if m.params else ""
        lines = [f"HRESULT {name}(void* target, QzDispatchCall& {call}) {{".replace("& )", "&)")]
        decls = []
        gets = []
        args = []
        puts = []
        for i, p in enumerate(m.params):
            vty = p.value_ty
            holder = f"{vty.cpp_type()}, {vt_expr(vty.auto_vt())}"
            if p.flags & PARAMFLAG_FRETVAL:
                decls.append(f"  QzOut<{holder}> r;")
                args.append("&r.value")
                puts.append("call.PutResult(r);")
            elif p.flags & PARAMFLAG_FOUT:
                decls.append(f"  QzOut<{holder}> a{i};")
                gets.append(f"call.Out({i}, a{i})")
                args.append(f"&a{i}.value")
                puts.append(f"call.PutOut({i}, a{i});")
            else:
                decls.append(f"  QzIn<{holder}> a{i};")
                gets.append(f"call.In({i}, a{i})")
                args.append(f"a{i}.value")
        lines.extend(decls)
        lines.append("  HRESULT hr;")
        for g in gets:
            lines.append(f"  if (FAILED(hr = {g})) return hr;")
        lines.append(f"  hr = static_cast<{d.name}*>(target)->{m.cpp_name()}({', '.join(args)});")
        if puts:
            lines.append("  if (SUCCEEDED(hr)) {")
            for pu in puts:
                lines.append(f"    {pu}")
            lines.append("  }")
        lines.append("  return hr;")
        lines.append("}")
        self.stubs.append("\n".join(lines))
        return name

    def generate(self):
        lib = self.lib
        member_tables = []
        var_tables = []
        impl_tables = []
        entries = []
        for d in lib.types:
            members_name = vars_name = impls_name = "nullptr"
            n_members = n_vars = n_impls = 0
            base = -1
            slots = 0
            flags = 0
            if d.kind == "enum":
                kind = TKIND_ENUM
                rows = []
                t = self.typedesc(Ty("base", vt=VT_I4, cpp="LONG"))
                for i, (cname, value, _) in enumerate(d.consts):
                    rows.append(f"    {{{wide_literal(cname)}, 0x{ENUM_MEMID_BASE + i:08X}, {t}, 0, "
                                f"{VAR_CONST}, {enum_value(value)}}},")
                vars_name = f"kVars_{d.name}"
                var_tables.append(f"const Var {vars_name}[] = {{\n" + "\n".join(rows) + "\n};")
                n_vars = len(rows)
            elif d.kind in ("interface", "dispinterface"):
                if d.kind == "interface" and not d.dual():
                    kind = TKIND_INTERFACE
                    listed = d.methods
                else:
                    kind = TKIND_DISPATCH
                    listed = d.flat
                if isinstance(d.base, InterfaceDecl):
                    base = d.base.index
                flags |= TYPEFLAG_FHIDDEN if "hidden" in d.attrs else 0
                flags |= TYPEFLAG_FNONEXTENSIBLE if "nonextensible" in d.attrs else 0
                if d.dual():
                    flags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION
                if "oleautomation" in d.attrs:
                    flags |= TYPEFLAG_FOLEAUTOMATION
                if d.dispatchable():
                    flags |= TYPEFLAG_FDISPATCHABLE
                slots = d.vtable_slots if d.kind == "interface" else IDISPATCH_SLOTS
                rows = []
                for idx, m in enumerate(listed):
                    first = self.params_of(m)
                    stub = self.stub_for(d, m, idx) if d.dual() else "nullptr"
                    ret = self.typedesc(m.ret)
                    memid = m.memid
                    rows.append(f"    {{{wide_literal(m.name)}, {memid}, {m.invkind}, 0x{m.funcflags:02X}, "
                                f"{m.slot if d.kind == 'interface' else 0}, {len(m.params)}, {first}, {ret}, "
                                f"{stub}}},")
                if rows:
                    members_name = f"kMembers_{d.name}"
                    member_tables.append(f"const Member {members_name}[] = {{\n" + "\n".join(rows) + "\n};")
                n_members = len(rows)
                if d.props:
                    prow = []
                    for p in d.props:
                        prow.append(f"    {{{wide_literal(p.name)}, {p.dispid}, {self.typedesc(p.ty)}, "
                                    f"0x{p.flags:02X}, {VAR_DISPATCH}, 0}},")
                    vars_name = f"kVars_{d.name}"
                    var_tables.append(f"const Var {vars_name}[] = {{\n" + "\n".join(prow) + "\n};")
                    n_vars = len(prow)
            else:
                kind = TKIND_COCLASS
                flags |= TYPEFLAG_FHIDDEN if "hidden" in d.attrs else 0
                flags |= 0 if "noncreatable" in d.attrs else TYPEFLAG_FCANCREATE
                rows = [f"    {{{r.index}, {f}}}," for r, f in d.impls]
                impls_name = f"kImpls_{d.name}"
                impl_tables.append(f"const Impl {impls_name}[] = {{\n" + "\n".join(rows) + "\n};")
                n_impls = len(rows)
            guid = guid_initializer(d.uuid) if d.uuid else "{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}"
            entries.append(f"    {{{wide_literal(d.name)}, {guid}, {kind}, 0x{flags:04X}, {base}, {slots}, "
                           f"{n_members}, {members_name}, {n_vars}, {vars_name}, {n_impls}, {impls_name}}},")

        o = []
        w = o.append
        w(f"// Generated by tools/idlc from {self.source_name}. Do not edit.")
        w(f'#include "{self.header_name}"')
        w("")
        w("#include <qzinvoke.h>")
        w("#include <qztypelib.h>")
        w("")
        w("namespace {")
        w("")
        w("using namespace QzTypeData;")
        w("")
        w("const Type kTypes[] = {")
        for vt, inner, ref in self.types:
            w(f"    {{{VT_NAMES[vt]}, {inner}, {ref}}},")
        w("};")
        w("")
        if self.defaults:
            w("const DefaultValue kDefaults[] = {")
            for vt, value in self.defaults:
                if vt == VT_BSTR:
                    w(f"    {{{VT_NAMES[vt]}, 0, 0.0, {wide_literal(value)}}},")
                elif isinstance(value, float):
                    w(f"    {{{VT_NAMES[vt]}, 0, {value!r}, nullptr}},")
                else:
                    w(f"    {{{VT_NAMES[vt]}, {value}LL, 0.0, nullptr}},")
            w("};")
            w("")
        if self.params:
            w("const Param kParams[] = {")
            o.extend(self.params)
            w("};")
            w("")
        for s in self.stubs:
            w(s)
            w("")
        for t in var_tables + member_tables + impl_tables:
            w(t)
            w("")
        w("const TypeEntry kTypeEntries[] = {")
        o.extend(entries)
        w("};")
        w("")
        w(f"const Library kLibrary = {{{wide_literal(lib.name)}, {guid_initializer(lib.uuid)}, "
          f"{lib.version[0]}, {lib.version[1]}, {len(entries)}, kTypeEntries, kTypes, "
          f"{'kParams' if self.params else 'nullptr'}, {'kDefaults' if self.defaults else 'nullptr'}}};")
        w("")
        w("// Known to QzTypeLib by its LIBID from start-up until the module unloads.")
        w("const QzTypeLibRegistration kRegistration(kLibrary);")
        w("")
        w("}  // namespace")
        w("")
        return "\n".join(o)


def vt_expr(vt):
    if vt & VT_ARRAY:
        return f"VT_ARRAY | {VT_NAMES[vt & ~VT_ARRAY]}"
    return VT_NAMES[vt]


def generate_forwarders(lib, names, header_name, source_name, idl_path):
    """Forwarding templates of the interfaces in names.

    QzForwardingOf<I>::Type<Base, Face> derives from Base, then Face (typically a dispatch face
    over I), and overrides every method of I, its bases of this file included, with a call of
    Base::<same name>(<same arguments>): a value passed by value (a VARIANT, say) is passed on as
    a copy. A method with that signature in Base is overridden too, so Base's own callers reach
    the same body.
    """
    by_name = {d.name: d for d in lib.types}
    chosen = []
    for name in names:
        d = by_name.get(name)
        if d is None or d.kind not in ("interface", "dispinterface"):
            raise IdlError(f"{idl_path}: error: --forward {name}: the library declares no interface '{name}'")
        if d.kind == "dispinterface":
            raise IdlError(f"{idl_path}: error: --forward {name}: a dispinterface has no methods to forward")
        if d not in chosen:
            chosen.append(d)
    o = []
    w = o.append
    w(f"// Generated by tools/idlc from {source_name}. Do not edit.")
    w("#pragma once")
    w("")
    w(f'#include "{header_name}"')
    w("")
    w("#ifndef QZ_FORWARDING_OF_DECLARED")
    w("#define QZ_FORWARDING_OF_DECLARED")
    w("// QzForwardingOf<I>::Type<Base, Face>: Base, then Face, with every method of I calling Base's.")
    w("template <class I>")
    w("struct QzForwardingOf;")
    w("#endif")
    for d in chosen:
        cls = f"QzForwarding_{d.name}"
        w("")
        w("template <class Base, class Face>")
        w(f"class {cls} : public Base, public Face {{")
        w(" public:")
        w("  using Base::Base;")
        for itf in d.chain():
            for m in itf.methods:
                params = ", ".join(f"{p.ty.cpp_type()} {p.name}" for p in m.params)
                args = ", ".join(p.name for p in m.params)
                w(f"  HRESULT STDMETHODCALLTYPE {m.cpp_name()}({params}) override {{ "
                  f"return Base::{m.cpp_name()}({args}); }}")
        w("};")
        w("")
        w("template <>")
        w(f"struct QzForwardingOf<{d.name}> {{")
        w("  template <class Base, class Face>")
        w(f"  using Type = {cls}<Base, Face>;")
        w("};")
    w("")
    return "\n".join(o)


def compile_idl(path, text):
    tokens = tokenize(text, path)
    return Parser(tokens, path).parse_file()


def write_atomically(outputs):
    """Write every (path, text) or none: all temporaries first, then the renames."""
    temps = []
    try:
        for path, text in outputs:
            directory = os.path.dirname(os.path.abspath(path))
            os.makedirs(directory, exist_ok=True)
            fd, tmp = tempfile.mkstemp(prefix=".idlc-", dir=directory)
            temps.append(tmp)
            with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
        for (path, _), tmp in zip(outputs, temps):
            os.replace(tmp, path)
        temps = []
    finally:
        for tmp in temps:
            try:
                os.unlink(tmp)
            except OSError:
                pass


def main(argv=None):
    ap = argparse.ArgumentParser(description="Compile an automation IDL file to a C++ header and "
                                             "type-information tables.")
    ap.add_argument("--header", required=True, help="the C++ header to write")
    ap.add_argument("--tables", required=True, help="the C++ source of the tables to write")
    ap.add_argument("--forwarders", help="the C++ header of forwarding templates to write")
    ap.add_argument("--forward", action="append", default=[], metavar="NAME",
                    help="an interface to write forwarders for (repeatable; needs --forwarders)")
    ap.add_argument("--proxies", help="the C++ header of fire proxies of the source interfaces to write")
    ap.add_argument("idl", help="the IDL file")
    args = ap.parse_args(argv)
    if args.forward and not args.forwarders:
        ap.error("--forward needs --forwarders")
    try:
        try:
            with open(args.idl, "rb") as f:
                data = f.read()
            # Line ends read as text mode reads them.
            text = data.decode("utf-8").replace("\r\n", "\n").replace("\r", "\n")
        except UnicodeDecodeError as e:
            line = data.count(b"\n", 0, e.start) + 1
            col = e.start - (data.rfind(b"\n", 0, e.start) + 1) + 1
            raise IdlError(f"{args.idl}:{line}:{col}: error: not UTF-8 text ({e.reason})")
        except OSError as e:
            raise IdlError(f"{args.idl}: error: cannot read: {e.strerror}")
        lib = compile_idl(args.idl, text)
        source_name = os.path.basename(args.idl)
        header_name = os.path.basename(args.header)
        header = generate_header(lib, source_name)
        tables = TablesWriter(lib, header_name, source_name).generate()
        outputs = [(args.header, header), (args.tables, tables)]
        if args.forwarders:
            outputs.append((args.forwarders, generate_forwarders(lib, args.forward, header_name,
                                                                 source_name, args.idl)))
        if args.proxies:
            outputs.append((args.proxies, generate_proxies(lib, header_name, source_name, args.idl)))
        write_atomically(outputs)
    except IdlError as e:
        print(str(e), file=sys.stderr)
        return 1
    except OSError as e:
        print(f"idlc: error: cannot write output: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
