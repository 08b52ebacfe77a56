// The VBA object model below a component: its procedures as members, a member's arguments, and
// running a member with the argument values a client set.
//
// The member collection caches members by the procedure name exactly as the client wrote it (two
// spellings, two members with their own values) under the cache rule of the projects
// (QzCachedDoRef); the procedure list is read on every Count and Item. A member reads its
// argument lists once, when its argument collection is made; arguments are cached by their
// lower-cased name until the collection dies, so their values last as long as the member. The
// member collection, the argument collection and each argument hold their owner while anyone
// else holds them (QzOwnerLink).
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <map>
#include <string>
#include <vector>

#include "vbaextensibility.h"
#include "xdispatch.h"
#include "xkeepalive.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class CQzVBAComponent;
class CQzVBAMember;
class CQzVBAArguments;
class CQzVBAArgument;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class CQzVBAMembers : public XUnknown, public XObjectSupport, public XDispatchT3<TalmarisVBAMembers> {
 public:
  explicit CQzVBAMembers(CQzVBAComponent* component);
  ~CQzVBAMembers() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_TalmarisVBAMembers; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override { m_component.DoRef(*this, adding); }

  void DropOwner() { m_component.Drop(); }
  void RemoveCachedMember(const std::wstring& name);
  size_t CachedCount() const { return m_cache.size(); }

  HRESULT STDMETHODCALLTYPE get_Parent(TalmarisVBAComponent** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override;
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT Index, TalmarisVBAMember** Result) override;

 private:
  // The component's procedure names now.
  HRESULT ProcedureNames(std::vector<std::wstring>& names);

  QzOwnerLink<CQzVBAMembers, CQzVBAComponent> m_component;
  std::map<std::wstring, CQzVBAMember*> m_cache;
};

class CQzVBAMember : public XUnknown, public XObjectSupport, public XDispatchT3<TalmarisVBAMember> {
 public:
  CQzVBAMember(CQzVBAMembers* owner, std::wstring name);
  ~CQzVBAMember() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_TalmarisVBAMember; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override;

  void DropOwner() { m_owner = nullptr; }

  HRESULT STDMETHODCALLTYPE get_Name(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Arguments(TalmarisVBAArguments** Result) override;
  HRESULT STDMETHODCALLTYPE InactiveMemberAction() override;
  HRESULT STDMETHODCALLTYPE get_MemberType(VBAMemberTypeEnum* Result) override;
  // Runs the procedure with the arguments' values in declaration order. A result VARIANT receives
  // the procedure's result; one by reference has it stored where it points (converted to its
  // type; a VT_EMPTY result leaves it alone).
  HRESULT STDMETHODCALLTYPE Execute(VARIANT* Result) override;

 private:
  // The member collection's component, its VBA component queried for _VBComponent; E_FAIL when a
  // step gives nothing.
  HRESULT ReachComponent(_VBComponent** component);

  std::wstring m_name;
  CQzVBAMembers* m_owner;
  CQzVBAArguments* m_arguments = nullptr;
};

class CQzVBAArguments : public XUnknown, public XObjectSupport, public XDispatchT3<TalmarisVBAArguments> {
 public:
  CQzVBAArguments(CQzVBAMember* member, std::vector<std::wstring> names, std::vector<std::wstring> types);
  ~CQzVBAArguments() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_TalmarisVBAArguments; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override { m_member.DoRef(*this, adding); }

  void DropOwner() { m_member.Drop(); }

  HRESULT STDMETHODCALLTYPE get_Parent(TalmarisVBAMember** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Count(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE get__NewEnum(IUnknown** Result) override;
  HRESULT STDMETHODCALLTYPE get_Item(VARIANT Index, TalmarisVBAArgument** Result) override;

 private:
  QzOwnerLink<CQzVBAArguments, CQzVBAMember> m_member;
  std::vector<std::wstring> m_names;
  std::vector<std::wstring> m_types;
  std::map<std::wstring, CQzVBAArgument*> m_cache;
};

class CQzVBAArgument : public XUnknown, public XObjectSupport, public XDispatchT3<TalmarisVBAArgument> {
 public:
  CQzVBAArgument(CQzVBAArguments* owner, std::wstring name, std::wstring type);
  ~CQzVBAArgument() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_TalmarisVBAArgument; }
  ULONG TypeInfoId() override;
  XUnknown* GetXUnknown() override { return this; }
  void _DoRef(bool adding) override { m_owner.DoRef(*this, adding); }

  void DropOwner() { m_owner.Drop(); }

  HRESULT STDMETHODCALLTYPE get_Name(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE get_TypeName(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Value(VARIANT* Result) override;
  // VT_EMPTY and VT_NULL are no value (E_INVALIDARG, the old value kept); a value by reference is
  // stored as the value it points to.
  HRESULT STDMETHODCALLTYPE put_Value(VARIANT Value) override;

 private:
  QzOwnerLink<CQzVBAArgument, CQzVBAArguments> m_owner;
  VARIANT m_value;
  std::wstring m_name;
  std::wstring m_type;
};

#pragma GCC diagnostic pop
