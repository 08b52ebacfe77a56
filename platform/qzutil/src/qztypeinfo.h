// ITypeLib and ITypeInfo over the generated tables (not a public header).
#pragma once

#include <qztypedata.h>

#include <windows.h>
#include <ole2.h>
#include <oaidl.h>

#include <atomic>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <qziid.h>

class QzTypeLibImpl;

// The members of one DISPID (or one name): up to one of each invoke kind, or a variable.
struct QzMemberGroup {
  DISPID id;
  const OLECHAR* name;
  SHORT func = -1;
  SHORT get = -1;
  SHORT put = -1;
  SHORT putref = -1;
  SHORT var = -1;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class QzTypeInfoImpl final : public ITypeInfo {
 public:
  QzTypeInfoImpl(QzTypeLibImpl& lib, UINT index);
  QzTypeInfoImpl(const QzTypeInfoImpl&) = delete;
  QzTypeInfoImpl& operator=(const QzTypeInfoImpl&) = delete;

  // Our implementation behind info, or null for anyone else's. No reference is taken: the object
  // lives as long as its library stays registered.
  static QzTypeInfoImpl* From(ITypeInfo* info);

  const QzTypeData::Library& Tables() const { return m_tables; }
  const QzTypeData::TypeEntry& Entry() const { return m_entry; }
  const QzMemberGroup* FindId(DISPID id) const;
  void BuildPerfectIdTable();
  const QzMemberGroup* FindName(const OLECHAR* name) const;
  // Members of the dispatch view show [retval] as their result, not as a parameter.
  bool DispatchView() const { return m_entry.kind == TKIND_DISPATCH; }
  // Parameters a client passes (and names): all but a [retval] in the dispatch view.
  UINT VisibleParams(const QzTypeData::Member& m) const {
    if (DispatchView() && m.paramCount && (m_tables.params[m.firstParam + m.paramCount - 1].flags & PARAMFLAG_FRETVAL))
      return m.paramCount - 1u;
    return m.paramCount;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** ppTypeAttr) override;
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) override;
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) override;
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** ppVarDesc) override;
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) override;
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* pImplTypeFlags) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) override;
  HRESULT STDMETHODCALLTYPE Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override;
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) override;
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName, BSTR* pBstrName,
                                        WORD* pwOrdinal) override;
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) override;
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID memid, BSTR* pBstrMops) override;
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) override;
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* pTypeAttr) override;
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* pFuncDesc) override;
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* pVarDesc) override;

  ULONG RefCount() const { return m_refs.load(); }

 private:
  void AddGroupMember(std::unordered_map<DISPID, size_t>& byId, DISPID id, const OLECHAR* name,
                      SHORT QzMemberGroup::*slot, SHORT index);

  QzTypeLibImpl& m_lib;
  const QzTypeData::Library& m_tables;
  const UINT m_index;
  const QzTypeData::TypeEntry& m_entry;
  std::atomic<ULONG> m_refs{0};
  std::vector<QzMemberGroup> m_groups;
  // Open addressing, group index + 1 (0 = free), sized to a power of two.
  std::vector<uint32_t> m_byId;
  // The perfect table of member ids (empty: none found, the probe answers): group + 1 by slot.
  std::vector<uint32_t> m_idSlots;
  uint32_t m_idMultiplier = 0;
  uint32_t m_idShift = 32;
  std::vector<uint32_t> m_byName;
  uint32_t m_mask = 0;
};

class QzTypeLibImpl final : public ITypeLib {
 public:
  explicit QzTypeLibImpl(const QzTypeData::Library& tables);
  ~QzTypeLibImpl();
  QzTypeLibImpl(const QzTypeLibImpl&) = delete;
  QzTypeLibImpl& operator=(const QzTypeLibImpl&) = delete;

  const QzTypeData::Library& Tables() const { return m_tables; }
  QzTypeInfoImpl* Info(UINT index) const { return m_infos[index]; }
  // Index of the type with this guid, or -1.
  LONG IndexOf(REFGUID guid) const;
  // References still held by clients on the library and its type information.
  ULONG OutstandingRefs() const;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  UINT STDMETHODCALLTYPE GetTypeInfoCount() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** ppTInfo) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* pTKind) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) override;
  HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** ppTLibAttr) override;
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** ppTComp) override;
  HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                             BSTR* pBstrHelpFile) override;
  HRESULT STDMETHODCALLTYPE IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) override;
  HRESULT STDMETHODCALLTYPE FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo, MEMBERID* rgMemId,
                                     USHORT* pcFound) override;
  void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* pTLibAttr) override;

 private:
  const QzTypeData::Library& m_tables;
  std::atomic<ULONG> m_refs{0};
  std::vector<QzTypeInfoImpl*> m_infos;
  std::unordered_map<GUID, UINT, QzGuidHash> m_byGuid;
};
#pragma GCC diagnostic pop

// The dispatch path (qzdispatch.cpp): calls the member of info chosen by DISPID and flags on target.
HRESULT QzInvokeMember(const QzTypeInfoImpl& info, void* target, DISPID dispid, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr);
// A default value as a VARIANT (a BSTR default allocated).
HRESULT QzMakeDefault(const QzTypeData::DefaultValue& value, VARIANT& out);
