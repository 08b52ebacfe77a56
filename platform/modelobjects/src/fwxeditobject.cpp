// The scene document's edit object and the in-place edit. Defined here, beside the pathed objects
// they keep and raise: the framework library does not link the model objects.
#include <cwchar>
#include <optional>
#include <string>

#include "fbxpathedobject.h"
#include "fwxscenedoc.h"
#include "rsedatabase.h"
#include "rsenotifier.h"
#include "svxapp.h"
#include "svxdocutil.h"
#include "ucxchangeeditobjectevent.h"

UTxResult FWxSceneDoc::SetEditObject(const FBxPathedObject& object) {
  if (!m_database) return UTxResult(E_FAIL);
  std::wstring value;
  if (!object.IsEmpty()) {
    m_editObjects.push_back(std::make_shared<const FBxPathedObject>(object));
    value = std::to_wstring(m_editObjects.size());
  }
  UTxResult result = m_database->SetValue(L"EditObject", value);
  if (result.IsFailure() && !object.IsEmpty()) m_editObjects.pop_back();
  return result;
}

FBxPathedObject FWxSceneDoc::GetEditObject() const {
  if (!m_database) return FBxPathedObject();
  const std::optional<std::wstring> value = m_database->GetValue(L"EditObject");
  if (!value || value->empty()) return FBxPathedObject();
  const size_t number = std::wcstoul(value->c_str(), nullptr, 10);
  if (number == 0 || number > m_editObjects.size()) return FBxPathedObject();
  return *m_editObjects[number - 1];
}

bool FWxSceneDoc::HasEditObject() const { return !GetEditObject().IsEmpty(); }


namespace {

// The edit-object change (0x630) of an in-place edit entered or left, about the document edited
// from then on: before (an observer may veto it: the abort follows, nothing changes), the change,
// then after. Without a framework application the change happens unannounced. Answers whether it
// happened; an observer that ends a document concerned meanwhile stops it, nothing more raised.
bool ChangeEditingDocument(FWxSceneDoc* document, FWxSceneDoc* inPlace) {
  SVxApp* application = SVxApp::Get();
  if (!application) {
    SVxDocUtil::SetInPlaceEditDocument(inPlace);
    return true;
  }
  UCxChangeEditObjectEvent change(application, 0x630, document);
  RSeNotifier::NotifyOf(change, RSeNotifier::kBeforeMask);
  if ((document && !SVxDocUtil::IsLiveDocument(document)) || (inPlace && !SVxDocUtil::IsLiveDocument(inPlace)))
    return false;
  if (change.Failed()) {
    RSeNotifier::NotifyOf(change, RSeNotifier::kAfterMask);
    return false;
  }
  SVxDocUtil::SetInPlaceEditDocument(inPlace);
  RSeNotifier::NotifyOf(change, RSeNotifier::kAfterMask);
  return true;
}

}  // namespace

bool SVxDocUtil::EnterInPlaceEdit(FWxSceneDoc* document) {
  if (!IsLiveDocument(document)) return false;
  return GetInPlaceEditDocument() == document || ChangeEditingDocument(document, document);
}

bool SVxDocUtil::ExitInPlaceEdit() { return !GetInPlaceEditDocument() || ChangeEditingDocument(GetActiveDocument(), nullptr); }
