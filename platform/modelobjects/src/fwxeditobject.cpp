// The scene document's edit object. Defined here, beside the pathed objects it keeps: the
// framework library does not link the model objects.
#include <cwchar>
#include <optional>
#include <string>

#include "fbxpathedobject.h"
#include "fwxscenedoc.h"
#include "rsedatabase.h"

UTxResult FWxSceneDoc::SetEditObject(const FBxPathedObject& object) {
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
  const std::optional<std::wstring> value = m_database->GetValue(L"EditObject");
  if (!value || value->empty()) return FBxPathedObject();
  const size_t number = std::wcstoul(value->c_str(), nullptr, 10);
  if (number == 0 || number > m_editObjects.size()) return FBxPathedObject();
  return *m_editObjects[number - 1];
}

bool FWxSceneDoc::HasEditObject() const { return !GetEditObject().IsEmpty(); }

