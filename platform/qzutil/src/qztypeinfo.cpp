// ITypeLib and ITypeInfo over the generated tables.
#include "qztypeinfo.h"

#include <algorithm>

#include "qznames.h"

#include <oleauto.h>

#include <cstring>
#include <new>

using QzTypeData::Library;
using QzTypeData::Member;
using QzTypeData::Param;
using QzTypeData::TypeEntry;

namespace {

// Asked by From(): answers with the implementation itself and takes no reference.
constexpr IID IID_QzTypeInfoImpl = {0xCC7617FF, 0x4BBB, 0x4C6C, {0x98, 0x4B, 0xD5, 0xA6, 0xF9, 0x4F, 0x88, 0xD4}};

// These two types have a TYPEDESC that points to another TYPEDESC, so they need a further record.
bool Indirect(VARTYPE vt) { return vt == VT_PTR || vt == VT_SAFEARRAY; }

// TYPEDESC records the pool type needs besides the one it is written into.
UINT ExtraDescs(const Library& lib, SHORT type) {
  // A pointer to a pointer to VT_I4 needs 2 extra records: one for the inner pointer and one for
  // VT_I4. GetFuncDesc and GetVarDesc size their blocks with this count, so it must match what
  // FillDesc takes from spare.
  const QzTypeData::Type& t = lib.typePool[type];
  return Indirect(t.vt) ? 1 + ExtraDescs(lib, t.inner) : 0;
}

// Writes the type into out and takes a record from spare for each level below it. The pointer is
// passed by reference, so successive calls share one run of records without overlap.
void FillDesc(const Library& lib, SHORT type, TYPEDESC& out, TYPEDESC*& spare) {
  const QzTypeData::Type& t = lib.typePool[type];
  out.vt = t.vt;
  if (Indirect(t.vt)) {
    TYPEDESC* inner = spare++;
    out.lptdesc = inner;
    FillDesc(lib, t.inner, *inner, spare);
  } else if (t.vt == VT_USERDEFINED) {
    // The reference is an index into the library's types, which GetRefTypeInfo resolves.
    out.hreftype = static_cast<HREFTYPE>(t.ref);
  }
}

// Gives a power of two that is at least 4 and twice the entries: 5 entries give 16. A power of two
// lets a mask replace the modulo, and a table at most half full always has an empty slot to end a
// probe.
uint32_t Capacity(size_t entries) {
  uint32_t n = 4;
  while (n < entries * 2) n <<= 1;
  return n;
}

uint32_t MixId(DISPID id) {
  uint32_t h = static_cast<uint32_t>(id) * 0x9E3779B1u;
  // The mask keeps only low bits, so higher ones are folded down into them.
  return h ^ (h >> 15);
}

BSTR CopyName(const OLECHAR* name) { return SysAllocString(name); }

}  // namespace

// ------------------------------------------------------------------------------------------------
// QzTypeInfoImpl

QzTypeInfoImpl::QzTypeInfoImpl(QzTypeLibImpl& lib, UINT index)
    : m_lib(lib), m_tables(lib.Tables()), m_index(index), m_entry(lib.Tables().types[index]) {
  // Needed only while grouping; lookups afterwards use the tables built below.
  std::unordered_map<DISPID, size_t> byId;
  // Members that share a DISPID, such as the get and put of one property, form one group that
  // keeps a member index for each role.
  for (USHORT i = 0; i < m_entry.memberCount; ++i) {
    const Member& m = m_entry.members[i];
    // Anything that isn't a property accessor counts as a plain function.
    SHORT QzMemberGroup::*slot = &QzMemberGroup::func;
    if (m.invokeKind == INVOKE_PROPERTYGET) slot = &QzMemberGroup::get;
    if (m.invokeKind == INVOKE_PROPERTYPUT) slot = &QzMemberGroup::put;
    if (m.invokeKind == INVOKE_PROPERTYPUTREF) slot = &QzMemberGroup::putref;
    AddGroupMember(byId, m.dispid, m.name, slot, static_cast<SHORT>(i));
  }
  // Variables come after the members, so a DISPID used by both keeps the member's name.
  for (USHORT i = 0; i < m_entry.varCount; ++i)
    AddGroupMember(byId, m_entry.vars[i].memid, m_entry.vars[i].name, &QzMemberGroup::var, static_cast<SHORT>(i));

  const uint32_t capacity = Capacity(m_groups.size());
  m_mask = capacity - 1;
  // A slot holds a group's position plus one, so that 0 can mean empty.
  m_byId.assign(capacity, 0);
  m_byName.assign(capacity, 0);
  for (size_t g = 0; g < m_groups.size(); ++g) {
    uint32_t s = MixId(m_groups[g].id) & m_mask;
    while (m_byId[s]) s = (s + 1) & m_mask;
    m_byId[s] = static_cast<uint32_t>(g + 1);
    if (FindName(m_groups[g].name)) continue;  // the compiler keeps names unique; first one wins
    s = QzNames::Hash(m_groups[g].name) & m_mask;
    while (m_byName[s]) s = (s + 1) & m_mask;
    m_byName[s] = static_cast<uint32_t>(g + 1);
  }
  BuildPerfectIdTable();
}

// Every Invoke looks its DISPID up: a table in which each member's id has a slot of its own, found
// with one multiply and shift, spares the probe. Multipliers are tried until one separates all
// ids (the table doubles when none does); the probing table stays for a type no table fits.
void QzTypeInfoImpl::BuildPerfectIdTable() {
  // Chooses a multiplier and table size for which the ids of this type do not collide. If none is
  // found, m_idSlots stays empty and FindId probes m_byId instead.
  const size_t n = m_groups.size();
  if (n == 0) return;
  // Sizes run from 8 up to 16 * n + 16 slots and stay below 2^24. For 5 groups the limit is 96 and
  // sizes under 10 are skipped, so 16, 32 and 64 are tried.
  for (uint32_t bits = 3; (size_t{1} << bits) <= 16 * n + 16 && bits < 24; ++bits) {
    if ((size_t{1} << bits) < 2 * n) continue;
    std::vector<uint32_t> slots(size_t{1} << bits, 0);
    uint32_t multiplier = 0x9E3779B1u;
    for (int attempt = 0; attempt < 256; ++attempt, multiplier += 0x6A09E666u | 1u) {
      // The step is odd, so adding it makes the multiplier even; setting the low bit makes it odd
      // again. An even multiplier would lose the id's top bit, and ids that differ only there
      // could never be separated.
      multiplier |= 1u;
      std::fill(slots.begin(), slots.end(), 0u);
      bool separated = true;
      for (size_t g = 0; g < n && separated; ++g) {
        // The shift keeps the top bits of the 32-bit product, so the index is below 2^bits. With
        // at least 3 bits the shift is at most 29, within the range the language defines.
        uint32_t& slot = slots[(static_cast<uint32_t>(m_groups[g].id) * multiplier) >> (32 - bits)];
        // A taken slot ends this attempt. It is overwritten all the same, which does no harm
        // because the next attempt clears the table.
        separated = slot == 0;
        slot = static_cast<uint32_t>(g + 1);
      }
      if (separated) {
        m_idSlots = std::move(slots);
        m_idMultiplier = multiplier;
        m_idShift = 32 - bits;
        return;
      }
    }
  }
}

// The first member seen with an id creates the group and names it, so the order of calls in the
// constructor decides which name wins.
void QzTypeInfoImpl::AddGroupMember(std::unordered_map<DISPID, size_t>& byId, DISPID id, const OLECHAR* name,
                                    SHORT QzMemberGroup::*slot, SHORT index) {
  auto it = byId.find(id);
  if (it == byId.end()) {
    // The current size is the position the new group will get from push_back below.
    it = byId.emplace(id, m_groups.size()).first;
    QzMemberGroup g;
    g.id = id;
    g.name = name;
    m_groups.push_back(g);
  }
  QzMemberGroup& g = m_groups[it->second];
  // A negative index marks a role as unfilled; a later member with the same id and role is
  // ignored.
  if (g.*slot < 0) g.*slot = index;
}

QzTypeInfoImpl* QzTypeInfoImpl::From(ITypeInfo* info) {
  // Every Invoke asks, so the answer is known by the object's table pointer once one of ours has
  // answered the private interface: objects of this class (of this module) share it, and no other
  // object has it.
  static const void* s_ourTable = nullptr;
  if (!info) return nullptr;
  // A COM object starts with its function table pointer, so this reads the first word of the
  // object.
  const void* table = *reinterpret_cast<const void* const*>(info);
  if (s_ourTable && table == s_ourTable) return static_cast<QzTypeInfoImpl*>(info);
  void* impl = nullptr;
  // This private interface adds no reference, so there is nothing to release here.
  if (FAILED(info->QueryInterface(IID_QzTypeInfoImpl, &impl)) || !impl) return nullptr;
  QzTypeInfoImpl* ours = static_cast<QzTypeInfoImpl*>(impl);
  // The table is remembered only if the answer is the very object asked. A wrapper that forwards
  // QueryInterface would return another address, and caching its table would make the cast above
  // wrong.
  if (static_cast<ITypeInfo*>(ours) == info) s_ourTable = table;
  return ours;
}

// Returns a pointer into m_groups, or null for an unknown id; the caller does not own it.
const QzMemberGroup* QzTypeInfoImpl::FindId(DISPID id) const {
  if (!m_idSlots.empty()) {
    const uint32_t g = m_idSlots[(static_cast<uint32_t>(id) * m_idMultiplier) >> m_idShift];
    // An unknown id can land on an occupied slot, so the stored id still has to be compared.
    return g && m_groups[g - 1].id == id ? &m_groups[g - 1] : nullptr;
  }
  // Probing starts at the same slot as in the constructor and stops at the first empty one.
  for (uint32_t s = MixId(id) & m_mask;; s = (s + 1) & m_mask) {
    uint32_t g = m_byId[s];
    if (!g) return nullptr;
    if (m_groups[g - 1].id == id) return &m_groups[g - 1];
  }
}

// Names that QzNames::Equal treats as the same must also hash the same, or a match would be
// missed. The constructor calls this on the half-built name table too, which works because empty
// slots are there from the start.
const QzMemberGroup* QzTypeInfoImpl::FindName(const OLECHAR* name) const {
  for (uint32_t s = QzNames::Hash(name) & m_mask;; s = (s + 1) & m_mask) {
    uint32_t g = m_byName[s];
    if (!g) return nullptr;
    if (QzNames::Equal(m_groups[g - 1].name, name)) return &m_groups[g - 1];
  }
}

HRESULT QzTypeInfoImpl::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (riid == IID_QzTypeInfoImpl) {
    *ppv = this;
    return S_OK;
  }
  if (riid != IID_IUnknown && riid != IID_ITypeInfo) return E_NOINTERFACE;
  *ppv = static_cast<ITypeInfo*>(this);
  AddRef();
  return S_OK;
}

// Type information is owned by its library registration, not by its references.
ULONG QzTypeInfoImpl::AddRef() { return ++m_refs; }
// Reaching zero deletes nothing; the destructor of QzTypeLibImpl frees the object.
ULONG QzTypeInfoImpl::Release() { return --m_refs; }

// The caller gets a separate copy and must hand it back to ReleaseTypeAttr.
HRESULT QzTypeInfoImpl::GetTypeAttr(TYPEATTR** ppTypeAttr) {
  if (!ppTypeAttr) return E_INVALIDARG;
  *ppTypeAttr = nullptr;
  TYPEATTR* a = new (std::nothrow) TYPEATTR{};
  if (!a) return E_OUTOFMEMORY;
  a->guid = m_entry.guid;
  a->memidConstructor = MEMBERID_NIL;
  a->memidDestructor = MEMBERID_NIL;
  a->typekind = static_cast<TYPEKIND>(m_entry.kind);
  const bool isEnum = m_entry.kind == TKIND_ENUM;
  a->cbSizeInstance = isEnum ? 4 : sizeof(void*);
  a->cbAlignment = isEnum ? 4 : sizeof(void*);
  a->cFuncs = m_entry.memberCount;
  a->cVars = m_entry.varCount;
  // A coclass lists its interfaces, while another type has one entry for its base, or none when
  // the base index is negative.
  a->cImplTypes = m_entry.kind == TKIND_COCLASS ? m_entry.implCount : (m_entry.base >= 0 ? 1 : 0);
  // Slots become bytes: 7 slots make 56 with 8-byte pointers.
  a->cbSizeVft = static_cast<WORD>(m_entry.vtableSlots * sizeof(void*));
  a->wTypeFlags = m_entry.typeFlags;
  a->tdescAlias.vt = VT_EMPTY;
  *ppTypeAttr = a;
  return S_OK;
}

void QzTypeInfoImpl::ReleaseTypeAttr(TYPEATTR* pTypeAttr) { delete pTypeAttr; }

HRESULT QzTypeInfoImpl::GetTypeComp(ITypeComp** ppTComp) {
  if (ppTComp) *ppTComp = nullptr;
  return E_NOTIMPL;
}

// Builds the description in one zeroed block: the FUNCDESC, an ELEMDESC per visible parameter, the
// extra TYPEDESC records, then a PARAMDESCEX per default value. ReleaseFuncDesc can therefore free
// it with a single delete, after clearing the defaults.
HRESULT QzTypeInfoImpl::GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) {
  if (!ppFuncDesc) return E_INVALIDARG;
  *ppFuncDesc = nullptr;
  if (index >= m_entry.memberCount) return TYPE_E_ELEMENTNOTFOUND;
  const Library& lib = Tables();
  const Member& m = m_entry.members[index];
  const Param* params = m.paramCount ? lib.params + m.firstParam : nullptr;
  const UINT shown = VisibleParams(m);
  // The dispatch view returns the [retval]'s value, and nothing where the method had only HRESULT.
  SHORT resultType = m.returnType;
  // When a parameter is hidden, the first hidden one sits at index shown and supplies the result.
  // Its type is a pointer, so inner gives the value behind it: a pointer to VT_BSTR yields
  // VT_BSTR.
  if (shown < m.paramCount) resultType = lib.typePool[params[shown].type].inner;
  const bool noResult = DispatchView() && shown == m.paramCount && lib.typePool[resultType].vt == VT_HRESULT;

  // The counts taken here must cover exactly the types that FillDesc writes below, or spare would
  // run into the default values.
  UINT extra = noResult ? 0 : ExtraDescs(lib, resultType);
  UINT defaults = 0;
  for (UINT i = 0; i < shown; ++i) {
    extra += ExtraDescs(lib, params[i].type);
    if (params[i].defaultValue >= 0) ++defaults;
  }
  const size_t size = sizeof(FUNCDESC) + shown * sizeof(ELEMDESC) + extra * sizeof(TYPEDESC) + defaults * sizeof(PARAMDESCEX);
  void* raw = ::operator new(size, std::nothrow);
  if (!raw) return E_OUTOFMEMORY;
  // The zeroes matter for cleanup: ReleaseFuncDesc takes a non-null pparamdescex to mean there is
  // a default to clear.
  std::memset(raw, 0, size);
  FUNCDESC* fd = static_cast<FUNCDESC*>(raw);
  ELEMDESC* elems = reinterpret_cast<ELEMDESC*>(fd + 1);
  TYPEDESC* spare = reinterpret_cast<TYPEDESC*>(elems + shown);
  // Must be worked out before FillDesc advances spare.
  PARAMDESCEX* dex = reinterpret_cast<PARAMDESCEX*>(spare + extra);

  fd->memid = m.dispid;
  fd->lprgelemdescParam = shown ? elems : nullptr;
  fd->funckind = DispatchView() ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
  fd->invkind = static_cast<INVOKEKIND>(m.invokeKind);
  fd->callconv = CC_STDCALL;
  fd->cParams = static_cast<SHORT>(shown);
  // The offset is in bytes: slot 7 lies at 56 with 8-byte pointers.
  fd->oVft = static_cast<SHORT>(m.vtableSlot * sizeof(void*));
  fd->wFuncFlags = m.funcFlags;
  if (noResult)
    fd->elemdescFunc.tdesc.vt = VT_VOID;
  else
    FillDesc(lib, resultType, fd->elemdescFunc.tdesc, spare);
  for (UINT i = 0; i < shown; ++i) {
    FillDesc(lib, params[i].type, elems[i].tdesc, spare);
    elems[i].paramdesc.wParamFlags = params[i].flags;
    if (params[i].defaultValue < 0) continue;
    dex->cBytes = sizeof(PARAMDESCEX);
    // On failure this record isn't linked to its element yet, so ReleaseFuncDesc clears only the
    // defaults that were completed.
    if (FAILED(QzMakeDefault(lib.defaults[params[i].defaultValue], dex->varDefaultValue))) {
      ReleaseFuncDesc(fd);
      return E_OUTOFMEMORY;
    }
    elems[i].paramdesc.pparamdescex = dex++;
  }
  *ppFuncDesc = fd;
  return S_OK;
}

void QzTypeInfoImpl::ReleaseFuncDesc(FUNCDESC* pFuncDesc) {
  if (!pFuncDesc) return;
  // Default values may own strings or other resources, so they are cleared before the block that
  // holds them goes.
  for (SHORT i = 0; i < pFuncDesc->cParams; ++i) {
    PARAMDESCEX* dex = pFuncDesc->lprgelemdescParam[i].paramdesc.pparamdescex;
    if (dex) VariantClear(&dex->varDefaultValue);
  }
  ::operator delete(pFuncDesc);
}

// Uses one block as GetFuncDesc does: the VARDESC, a VARIANT if the variable is a constant, then
// the extra TYPEDESC records.
HRESULT QzTypeInfoImpl::GetVarDesc(UINT index, VARDESC** ppVarDesc) {
  if (!ppVarDesc) return E_INVALIDARG;
  *ppVarDesc = nullptr;
  if (index >= m_entry.varCount) return TYPE_E_ELEMENTNOTFOUND;
  const Library& lib = Tables();
  const QzTypeData::Var& v = m_entry.vars[index];
  const bool constant = v.varKind == VAR_CONST;
  const UINT extra = ExtraDescs(lib, v.type);
  const size_t size = sizeof(VARDESC) + (constant ? sizeof(VARIANT) : 0) + extra * sizeof(TYPEDESC);
  void* raw = ::operator new(size, std::nothrow);
  if (!raw) return E_OUTOFMEMORY;
  std::memset(raw, 0, size);
  VARDESC* vd = static_cast<VARDESC*>(raw);
  VARIANT* value = reinterpret_cast<VARIANT*>(vd + 1);
  // Without a constant no room was reserved for the VARIANT, so the type records start right after
  // the VARDESC.
  TYPEDESC* spare = reinterpret_cast<TYPEDESC*>(constant ? reinterpret_cast<char*>(value + 1) : reinterpret_cast<char*>(value));
  vd->memid = v.memid;
  if (constant) {
    // A VT_I4 owns nothing, which is why ReleaseVarDesc can free the block without VariantClear.
    value->vt = VT_I4;
    value->lVal = v.value;
    vd->lpvarValue = value;
  }
  FillDesc(lib, v.type, vd->elemdescVar.tdesc, spare);
  vd->wVarFlags = v.varFlags;
  vd->varkind = static_cast<VARKIND>(v.varKind);
  *ppVarDesc = vd;
  return S_OK;
}

void QzTypeInfoImpl::ReleaseVarDesc(VARDESC* pVarDesc) { ::operator delete(pVarDesc); }

// Returns the member's name first and then its visible parameters' names, stopping at cMaxNames.
// The caller frees the strings.
HRESULT QzTypeInfoImpl::GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) {
  if (!rgBstrNames || !pcNames) return E_INVALIDARG;
  *pcNames = 0;
  const QzMemberGroup* g = FindId(memid);
  if (!g) return TYPE_E_ELEMENTNOTFOUND;
  if (cMaxNames == 0) return S_OK;
  // The first member of the DISPID in table order speaks for it.
  SHORT first = -1;
  // Picks the lowest index among the filled roles: a get at 5 and a put at 4 give 4. For a
  // variable none is filled, first stays -1 and only the name is returned.
  for (SHORT s : {g->func, g->get, g->put, g->putref})
    if (s >= 0 && (first < 0 || s < first)) first = s;
  UINT count = 0;
  auto add = [&](const OLECHAR* name) {
    BSTR b = CopyName(name);
    if (!b) return false;
    rgBstrNames[count++] = b;
    return true;
  };
  bool ok = add(g->name);
  if (ok && first >= 0) {
    const Member& m = m_entry.members[first];
    const UINT shown = VisibleParams(m);
    for (UINT i = 0; ok && i < shown && count < cMaxNames; ++i) ok = add(Tables().params[m.firstParam + i].name);
  }
  if (!ok) {
    // Strings already handed over are taken back, so a failure leaves the caller nothing to free.
    for (UINT i = 0; i < count; ++i) {
      SysFreeString(rgBstrNames[i]);
      rgBstrNames[i] = nullptr;
    }
    return E_OUTOFMEMORY;
  }
  *pcNames = count;
  return S_OK;
}

HRESULT QzTypeInfoImpl::GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) {
  if (!pRefType) return E_INVALIDARG;
  *pRefType = 0;
  // A reference is simply the type's index in the library, so GetRefTypeInfo can pass it on to
  // GetTypeInfo.
  if (m_entry.kind == TKIND_COCLASS) {
    if (index >= m_entry.implCount) return TYPE_E_ELEMENTNOTFOUND;
    *pRefType = static_cast<HREFTYPE>(m_entry.impls[index].type);
    return S_OK;
  }
  // IDispatch and IUnknown belong to another library, which is not served here.
  if (index != 0 || m_entry.base < 0) return TYPE_E_ELEMENTNOTFOUND;
  *pRefType = static_cast<HREFTYPE>(m_entry.base);
  return S_OK;
}

HRESULT QzTypeInfoImpl::GetImplTypeFlags(UINT index, INT* pImplTypeFlags) {
  if (!pImplTypeFlags) return E_INVALIDARG;
  *pImplTypeFlags = 0;
  if (m_entry.kind == TKIND_COCLASS) {
    if (index >= m_entry.implCount) return TYPE_E_ELEMENTNOTFOUND;
    *pImplTypeFlags = m_entry.impls[index].flags;
    return S_OK;
  }
  // A base interface has no flags, so the 0 set above is the answer.
  return (index == 0 && m_entry.base >= 0) ? S_OK : TYPE_E_ELEMENTNOTFOUND;
}

// The first name selects the member, and the others name its parameters and yield their positions.
HRESULT QzTypeInfoImpl::GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) {
  if (!rgszNames || !pMemId) return E_INVALIDARG;
  // Filled in beforehand, so names that can't be resolved are left as MEMBERID_NIL.
  for (UINT i = 0; i < cNames; ++i) pMemId[i] = MEMBERID_NIL;
  if (cNames == 0) return S_OK;
  const QzMemberGroup* g = rgszNames[0] ? FindName(rgszNames[0]) : nullptr;
  if (!g) return DISP_E_UNKNOWNNAME;
  pMemId[0] = g->id;
  HRESULT hr = S_OK;
  for (UINT k = 1; k < cNames; ++k) {
    LONG position = -1;
    // Roles are searched in this order and the first with a parameter of that name decides; once a
    // position is found, the others are skipped.
    for (SHORT s : {g->func, g->get, g->put, g->putref}) {
      if (s < 0 || position >= 0 || !rgszNames[k]) continue;
      const Member& m = m_entry.members[s];
      const UINT shown = VisibleParams(m);
      for (UINT i = 0; i < shown; ++i) {
        if (QzNames::Equal(Tables().params[m.firstParam + i].name, rgszNames[k])) {
          // Positions count from the left in declaration order, starting at 0.
          position = static_cast<LONG>(i);
          break;
        }
      }
    }
    // One unknown name fails the call, but the loop goes on so the caller still gets the positions
    // of the rest.
    if (position < 0)
      hr = DISP_E_UNKNOWNNAME;
    else
      pMemId[k] = position;
  }
  return hr;
}

HRESULT QzTypeInfoImpl::Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                               VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) {
  return QzInvokeMember(*this, pvInstance, memid, wFlags, pDispParams, pVarResult, pExcepInfo, puArgErr);
}

HRESULT QzTypeInfoImpl::GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                         BSTR* pBstrHelpFile) {
  if (pBstrName) *pBstrName = nullptr;
  if (pBstrDocString) *pBstrDocString = nullptr;
  if (pdwHelpContext) *pdwHelpContext = 0;
  if (pBstrHelpFile) *pBstrHelpFile = nullptr;
  // MEMBERID_NIL asks about the type itself, so its own name is the starting value. The tables
  // supply no text for the other outputs, which stay cleared.
  const OLECHAR* name = m_entry.name;
  if (memid != MEMBERID_NIL) {
    const QzMemberGroup* g = FindId(memid);
    if (!g) return TYPE_E_ELEMENTNOTFOUND;
    name = g->name;
  }
  if (pBstrName && !(*pBstrName = CopyName(name))) return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT QzTypeInfoImpl::GetDllEntry(MEMBERID, INVOKEKIND, BSTR* pBstrDllName, BSTR* pBstrName, WORD* pwOrdinal) {
  if (pBstrDllName) *pBstrDllName = nullptr;
  if (pBstrName) *pBstrName = nullptr;
  if (pwOrdinal) *pwOrdinal = 0;
  return E_NOTIMPL;
}

HRESULT QzTypeInfoImpl::GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) {
  // The library checks the range and adds the reference that the caller must release.
  return m_lib.GetTypeInfo(hRefType, ppTInfo);
}

HRESULT QzTypeInfoImpl::AddressOfMember(MEMBERID, INVOKEKIND, PVOID* ppv) {
  if (ppv) *ppv = nullptr;
  return E_NOTIMPL;
}

HRESULT QzTypeInfoImpl::CreateInstance(IUnknown*, REFIID, PVOID* ppvObj) {
  if (ppvObj) *ppvObj = nullptr;
  return E_NOTIMPL;
}

HRESULT QzTypeInfoImpl::GetMops(MEMBERID, BSTR* pBstrMops) {
  if (pBstrMops) *pBstrMops = nullptr;
  return E_NOTIMPL;
}

HRESULT QzTypeInfoImpl::GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) {
  // Either output may be left out, but not both.
  if (!ppTLib && !pIndex) return E_INVALIDARG;
  if (ppTLib) {
    *ppTLib = &m_lib;
    m_lib.AddRef();
  }
  if (pIndex) *pIndex = m_index;
  return S_OK;
}

// ------------------------------------------------------------------------------------------------
// QzTypeLibImpl

QzTypeLibImpl::QzTypeLibImpl(const Library& tables) : m_tables(tables) {
  m_infos.reserve(tables.typeCount);
  for (UINT i = 0; i < tables.typeCount; ++i) {
    // Pushed in table order, so a position in m_infos is also the type's index in the tables.
    m_infos.push_back(new QzTypeInfoImpl(*this, i));
    // Types without a GUID can't be found by one; if two share a GUID, emplace keeps the first.
    if (tables.types[i].guid != GUID_NULL) m_byGuid.emplace(tables.types[i].guid, i);
  }
}

QzTypeLibImpl::~QzTypeLibImpl() {
  // The objects go whatever their reference counts are, so pointers still held by callers become
  // invalid.
  for (QzTypeInfoImpl* info : m_infos) delete info;
}

LONG QzTypeLibImpl::IndexOf(REFGUID guid) const {
  auto it = m_byGuid.find(guid);
  return it == m_byGuid.end() ? -1 : static_cast<LONG>(it->second);
}

// Adds the library's own count to those of its types; anything above zero means that references
// are still held.
ULONG QzTypeLibImpl::OutstandingRefs() const {
  ULONG refs = m_refs.load();
  for (const QzTypeInfoImpl* info : m_infos) refs += info->RefCount();
  return refs;
}

HRESULT QzTypeLibImpl::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_INVALIDARG;
  *ppv = nullptr;
  if (riid != IID_IUnknown && riid != IID_ITypeLib) return E_NOINTERFACE;
  *ppv = static_cast<ITypeLib*>(this);
  AddRef();
  return S_OK;
}

ULONG QzTypeLibImpl::AddRef() { return ++m_refs; }
// As with the types, a count of zero does not delete the library.
ULONG QzTypeLibImpl::Release() { return --m_refs; }

UINT QzTypeLibImpl::GetTypeInfoCount() { return m_tables.typeCount; }

HRESULT QzTypeLibImpl::GetTypeInfo(UINT index, ITypeInfo** ppTInfo) {
  if (!ppTInfo) return E_INVALIDARG;
  *ppTInfo = nullptr;
  if (index >= m_infos.size()) return TYPE_E_ELEMENTNOTFOUND;
  *ppTInfo = m_infos[index];
  // The reference is for the caller; m_infos keeps its pointer without counting one.
  m_infos[index]->AddRef();
  return S_OK;
}

HRESULT QzTypeLibImpl::GetTypeInfoType(UINT index, TYPEKIND* pTKind) {
  if (!pTKind) return E_INVALIDARG;
  if (index >= m_infos.size()) return TYPE_E_ELEMENTNOTFOUND;
  *pTKind = static_cast<TYPEKIND>(m_tables.types[index].kind);
  return S_OK;
}

HRESULT QzTypeLibImpl::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) {
  if (!ppTinfo) return E_INVALIDARG;
  *ppTinfo = nullptr;
  LONG index = IndexOf(guid);
  // The negative result is tested before the cast, which would otherwise turn -1 into a huge
  // index.
  return index < 0 ? TYPE_E_ELEMENTNOTFOUND : GetTypeInfo(static_cast<UINT>(index), ppTinfo);
}

HRESULT QzTypeLibImpl::GetLibAttr(TLIBATTR** ppTLibAttr) {
  if (!ppTLibAttr) return E_INVALIDARG;
  *ppTLibAttr = nullptr;
  TLIBATTR* a = new (std::nothrow) TLIBATTR{};
  if (!a) return E_OUTOFMEMORY;
  a->guid = m_tables.libid;
  a->syskind = SYS_WIN64;
  a->wMajorVerNum = m_tables.major;
  a->wMinorVerNum = m_tables.minor;
  *ppTLibAttr = a;
  return S_OK;
}

void QzTypeLibImpl::ReleaseTLibAttr(TLIBATTR* pTLibAttr) { delete pTLibAttr; }

HRESULT QzTypeLibImpl::GetTypeComp(ITypeComp** ppTComp) {
  if (ppTComp) *ppTComp = nullptr;
  return E_NOTIMPL;
}

HRESULT QzTypeLibImpl::GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                        BSTR* pBstrHelpFile) {
  if (pBstrName) *pBstrName = nullptr;
  if (pBstrDocString) *pBstrDocString = nullptr;
  if (pdwHelpContext) *pdwHelpContext = 0;
  if (pBstrHelpFile) *pBstrHelpFile = nullptr;
  // Index -1 stands for the library itself. The size is cast to INT to keep the comparison signed;
  // as an unsigned value, -1 would fail the range test.
  if (index < -1 || index >= static_cast<INT>(m_infos.size())) return TYPE_E_ELEMENTNOTFOUND;
  const OLECHAR* name = index == -1 ? m_tables.name : m_tables.types[index].name;
  if (pBstrName && !(*pBstrName = CopyName(name))) return E_OUTOFMEMORY;
  return S_OK;
}

HRESULT QzTypeLibImpl::IsName(LPOLESTR, ULONG, BOOL* pfName) {
  // The output is set even though the call isn't supported, so a caller that ignores the result
  // reads a defined value.
  if (pfName) *pfName = FALSE;
  return E_NOTIMPL;
}

HRESULT QzTypeLibImpl::FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT* pcFound) {
  if (pcFound) *pcFound = 0;
  return E_NOTIMPL;
}
