// Client node resources: an add-in's named icons in a document, which client node definitions take
// as their icon, open icon and state icon. Only this library's resource objects count, found through
// their live list (never by run-time type or a cast of a foreign pointer).
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <string>

#include <QzTalmaris.h>

#include "xdispatch.h"
#include "xliveobjects.h"
#include "xobjectsupport.h"
#include "xunknown.h"

class BRxExternalAdjustor;
class CQzClientNodeResources;

// What a definition asks of a resource: its name ("client id:resource id") and its adjustor (the
// global adjustor of that name; none E_FAIL), and the adjustor's icon shared as its open or state
// icon where it has none of its own.
class CQzClientNodeResourceBase {
 public:
  virtual const std::wstring& ResourceName() const = 0;
  virtual HRESULT GetResourceAdjustor(BRxExternalAdjustor** adjustor) = 0;
  virtual HRESULT ShareIconAsOpenIcon() = 0;
  virtual HRESULT ShareIconAsStateIcon() = 0;

 protected:
  ~CQzClientNodeResourceBase() = default;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The API object of one resource. It holds no icon data: every member finds the adjustor by name
// at each call. Made and cached by the document's ClientNodeResources, its owner while a client
// holds it.
class CQzClientNodeResource final : public XUnknown,
                                    public XObjectSupport,
                                    public XDispatchT3<ClientNodeResource>,
                                    public CQzClientNodeResourceBase {
 public:
  CQzClientNodeResource(std::wstring name, CQzClientNodeResources* owner);
  ~CQzClientNodeResource() override;

  // The live resource behind an object; null for anything else.
  static CQzClientNodeResource* FromUnknown(IUnknown* object) { return Live::FromUnknown(object); }

  // Deleted: pictures, ClientId and ResourceId answer E_FAIL until the name is added anew.
  bool IsDeleted() const { return m_deleted; }
  void SetDeleted(bool deleted) { m_deleted = deleted; }
  // The owner goes (its cache is emptied without the owner rule).
  void DropOwner() { m_owner = nullptr; }
  // The bitmap of an image id in the client's resource map for one theme (the caller owns it).
  HRESULT LoadThemeIconFromResourceMap(BSTR imageId, HBITMAP* bitmap, bool light);

  // CQzClientNodeResourceBase.
  const std::wstring& ResourceName() const override { return m_name; }
  HRESULT GetResourceAdjustor(BRxExternalAdjustor** adjustor) override;
  HRESULT ShareIconAsOpenIcon() override;
  HRESULT ShareIconAsStateIcon() override;

  HRESULT InternalQueryInterface(REFIID riid, void** ppv) override;
  const IID& PrimaryType() override { return IID_ClientNodeResource; }
  ULONG TypeInfoId() override;
  void _DoRef(bool adding) override;
  XUnknown* GetXUnknown() override { return this; }

  HRESULT STDMETHODCALLTYPE get_Application(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE get_Parent(Document** Result) override;
  HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result) override;
  HRESULT STDMETHODCALLTYPE get_Icon(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE put_Icon(IDispatch* Picture) override;
  HRESULT STDMETHODCALLTYPE Delete() override;
  HRESULT STDMETHODCALLTYPE get_ResourceId(LONG* Result) override;
  HRESULT STDMETHODCALLTYPE get_ClientId(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE get_IconImageId(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_IconImageId(BSTR ImageId) override;
  HRESULT STDMETHODCALLTYPE get_InvisibleIconImageId(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_InvisibleIconImageId(BSTR ImageId) override;
  HRESULT STDMETHODCALLTYPE get_SuppressedIconImageId(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_SuppressedIconImageId(BSTR ImageId) override;
  HRESULT STDMETHODCALLTYPE get_DisabledIconImageId(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_DisabledIconImageId(BSTR ImageId) override;
  HRESULT STDMETHODCALLTYPE get_InvisibleOpenIconImageId(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_InvisibleOpenIconImageId(BSTR ImageId) override;
  HRESULT STDMETHODCALLTYPE get_SuppressedOpenIconImageId(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_SuppressedOpenIconImageId(BSTR ImageId) override;
  HRESULT STDMETHODCALLTYPE get_DisabledOpenIconImageId(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_DisabledOpenIconImageId(BSTR ImageId) override;
  HRESULT STDMETHODCALLTYPE get_GroundedIconImageId(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_GroundedIconImageId(BSTR ImageId) override;
  HRESULT STDMETHODCALLTYPE get_GroundedSuppressedIconImageId(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_GroundedSuppressedIconImageId(BSTR ImageId) override;
  HRESULT STDMETHODCALLTYPE get_GroundedInvisibleIconImageId(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_GroundedInvisibleIconImageId(BSTR ImageId) override;
  HRESULT STDMETHODCALLTYPE get_GroundedDisabledIconImageId(BSTR* Result) override;
  HRESULT STDMETHODCALLTYPE put_GroundedDisabledIconImageId(BSTR ImageId) override;
  HRESULT STDMETHODCALLTYPE get_InvisibleIcon(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE put_InvisibleIcon(IDispatch* Picture) override;
  HRESULT STDMETHODCALLTYPE get_SuppressedIcon(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE put_SuppressedIcon(IDispatch* Picture) override;
  HRESULT STDMETHODCALLTYPE get_DisabledIcon(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE put_DisabledIcon(IDispatch* Picture) override;
  HRESULT STDMETHODCALLTYPE get_InvisibleOpenIcon(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE put_InvisibleOpenIcon(IDispatch* Picture) override;
  HRESULT STDMETHODCALLTYPE get_SuppressedOpenIcon(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE put_SuppressedOpenIcon(IDispatch* Picture) override;
  HRESULT STDMETHODCALLTYPE get_DisabledOpenIcon(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE put_DisabledOpenIcon(IDispatch* Picture) override;
  HRESULT STDMETHODCALLTYPE get_GroundedIcon(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE put_GroundedIcon(IDispatch* Picture) override;
  HRESULT STDMETHODCALLTYPE get_GroundedSuppressedIcon(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE put_GroundedSuppressedIcon(IDispatch* Picture) override;
  HRESULT STDMETHODCALLTYPE get_GroundedInvisibleIcon(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE put_GroundedInvisibleIcon(IDispatch* Picture) override;
  HRESULT STDMETHODCALLTYPE get_GroundedDisabledIcon(IDispatch** Result) override;
  HRESULT STDMETHODCALLTYPE put_GroundedDisabledIcon(IDispatch* Picture) override;

 private:
  using Live = QzLiveObjects<CQzClientNodeResource>;
  // The members of every kind, by its row.
  HRESULT GetPicture(int kind, IDispatch** picture);
  HRESULT PutPicture(int kind, IDispatch* picture);
  HRESULT GetImageId(int kind, BSTR* id);
  HRESULT PutImageId(int kind, BSTR id);

  bool m_deleted = false;
  std::wstring m_name;
  CQzClientNodeResources* m_owner;
};

#pragma GCC diagnostic pop
