/*
 * Answers the notebook's flags and colours straight from NBxPreferences and changes them through
 * requests that carry one field each. The puts funnel through PutFlag and PutColor, which take a
 * pointer to the request member, test the Application link and pass a small fill to SendNotebook.
 * The object caches no option value, so a get reads whatever the preferences hold at that moment.
 */
#include "qznotebookoptions.h"

#include <qzcolor.h>

#include "apiids.h"
#include "apiobject.h"
#include "qzcolorschemes.h"
#include "qzoptionpattern.h"

namespace {

using QzOptions::AnswerBool;

// Create, one value, Submit, then the notebook's own save (only after a run that succeeded).
template <class Fill>
HRESULT SendNotebook(Fill&& fill) {
  return QzOptions::SendSavedBy<NBxOptionsRequest>(&NBxPreferences::WritePreferences, std::forward<Fill>(fill));
}

HRESULT AnswerColor(const GRxColor& color, Color** out) { return CQzColorScheme::GetColor(color, out); }

}  // namespace

CQzNotebookOptions::CQzNotebookOptions(CQzApplicationBase* application)
    : XUnknown(nullptr), XObjectSupport(this), m_application(application) {}

HRESULT CQzNotebookOptions::InternalQueryInterface(REFIID riid, void** ppv) {
  // The typed locals make the compiler adjust this to the right base subobject. IDispatch is
  // answered with the NotebookOptions pointer, because that interface derives from it.
  NotebookOptions* dispatch = this;
  _IQzObjectSupport* support = this;
  return QzFindFace(riid, ppv,
                    {{&IID_NotebookOptions, dispatch}, {&IID_IDispatch, dispatch}, {&IID__IQzObjectSupport, support}});
}

ULONG CQzNotebookOptions::TypeInfoId() {
  static ULONG cache = 0xFFFFFFFFu;
  return ApiTypeInfoId(IID_NotebookOptions, cache);
}

HRESULT CQzNotebookOptions::get_Application(IDispatch** Result) { return QzGetApplication(Result); }

HRESULT CQzNotebookOptions::get_Type(ObjectTypeEnum* Result) {
  QZ_RETURN_IF_NULL(Result, E_INVALIDARG);
  *Result = kNotebookOptionsObject;
  return S_OK;
}

HRESULT CQzNotebookOptions::PutFlag(std::optional<bool> NBxOptionsRequest::*field, VARIANT_BOOL value) {
  // Tested before a request exists, so a cleared Application link answers E_FAIL with nothing sent
  // or saved.
  QZ_RETURN_IF_FAILED(QzOptions::OwnerTest(m_application));
  // Only the member that field points to is set; the other optionals stay empty. Truth accepts 1
  // as well as VARIANT_TRUE (-1).
  return SendNotebook([&](NBxOptionsRequest& r) { r.*field = QzOptions::Truth(value); });
}

HRESULT CQzNotebookOptions::PutColor(std::optional<uint32_t> NBxOptionsRequest::*field, Color* value) {
  // The argument comes before the owner: a null colour is E_INVALIDARG even when the Application
  // link is cleared.
  QZ_RETURN_IF_NULL(value, E_INVALIDARG);
  QZ_RETURN_IF_FAILED(QzOptions::OwnerTest(m_application));
  BYTE red = 0, green = 0, blue = 0;
  // All three channels are read before the request is created, so a failing Color getter leaves
  // the preferences as they were.
  QZ_RETURN_IF_FAILED(value->get_Red(&red));
  QZ_RETURN_IF_FAILED(value->get_Green(&green));
  QZ_RETURN_IF_FAILED(value->get_Blue(&blue));
  // Red goes in the lowest byte and the top byte stays zero: red 255, green 128, blue 0 packs to
  // 0x000080FF.
  const uint32_t packed = static_cast<uint32_t>(red) | static_cast<uint32_t>(green) << 8 |
                          static_cast<uint32_t>(blue) << 16;
  return SendNotebook([&](NBxOptionsRequest& r) { r.*field = packed; });
}

HRESULT CQzNotebookOptions::get_GlyphsShown(VARIANT_BOOL* Result) {
  return AnswerBool(NBxPreferences::GetInstance()->AreGlyphsShown(), Result);
}
HRESULT CQzNotebookOptions::put_GlyphsShown(VARIANT_BOOL Value) { return PutFlag(&NBxOptionsRequest::glyphsShown, Value); }
HRESULT CQzNotebookOptions::get_ToolTipsShown(VARIANT_BOOL* Result) {
  return AnswerBool(NBxPreferences::GetInstance()->AreToolTipsShown(), Result);
}
HRESULT CQzNotebookOptions::put_ToolTipsShown(VARIANT_BOOL Value) {
  return PutFlag(&NBxOptionsRequest::toolTipsShown, Value);
}
HRESULT CQzNotebookOptions::get_KeepDeletedNotes(VARIANT_BOOL* Result) {
  return AnswerBool(NBxPreferences::GetInstance()->KeepDeletedNotes(), Result);
}
HRESULT CQzNotebookOptions::put_KeepDeletedNotes(VARIANT_BOOL Value) {
  return PutFlag(&NBxOptionsRequest::keepDeletedNotes, Value);
}

HRESULT CQzNotebookOptions::get_TextAreaColor(Color** Result) {
  return AnswerColor(NBxPreferences::GetInstance()->GetTextAreaColor(), Result);
}
HRESULT CQzNotebookOptions::put_TextAreaColor(Color* Value) { return PutColor(&NBxOptionsRequest::textAreaColor, Value); }
HRESULT CQzNotebookOptions::get_ArrowColor(Color** Result) {
  return AnswerColor(NBxPreferences::GetInstance()->GetArrowColor(), Result);
}
HRESULT CQzNotebookOptions::put_ArrowColor(Color* Value) { return PutColor(&NBxOptionsRequest::arrowColor, Value); }
HRESULT CQzNotebookOptions::get_HighlightColor(Color** Result) {
  return AnswerColor(NBxPreferences::GetInstance()->GetHighlightColor(false), Result);
}
HRESULT CQzNotebookOptions::put_HighlightColor(Color* Value) {
  return PutColor(&NBxOptionsRequest::highlightColor, Value);
}
