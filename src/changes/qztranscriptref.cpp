/*
 * Turns an API object into a text reference and resolves such text back to an API object. A
 * reference is a run of key=value parts: an object part names a document and a model-data object
 * or kernel entity, and an occurrence part names a root document and an id path.
 * ObjectToTranscriptReference picks the writer by the object's kind; TranscriptReferenceToObject
 * finds the same keys in the text and picks the matching resolver. Writers and readers share the
 * Key functions and rely on where semicolons stand, so a change to one side must be matched in the
 * other.
 */
#include "qztranscriptref.h"

#include <QzTalmaris.h>
#include <qzmodelfactories.h>
#include <qzobjectsupport.h>
#include <qzprivateinterfaces.h>

#include "atlbase.h"
#include "fbxmodel.h"
#include "fbxpathedobject.h"
#include "fwxscenedoc.h"
#include "fwxtranscriptmgr.h"
#include "svxdocutil.h"
#include "svxutil.h"

namespace QzTranscriptRef {

namespace {

// Keys; a reference is made of them and their values only.
const std::wstring& KeyDocumentName() {
  // A function-local static is built on the first call, so the key is ready even when a caller
  // runs during static initialisation. The other keys work the same way.
  static const std::wstring key = L"DocumentName";
  return key;
}
const std::wstring& KeyRdxEntity() {
  static const std::wstring key = L"RDXENTITY";
  return key;
}
const std::wstring& KeySketchOccPath() {
  static const std::wstring key = L"SketchOccPath";
  return key;
}
const std::wstring& KeyBody() {
  static const std::wstring key = L"Body";
  return key;
}
const std::wstring& KeyTvkEntity() {
  static const std::wstring key = L"TVKENTITY";
  return key;
}
const std::wstring& KeyRootDocName() {
  static const std::wstring key = L"RootDocName";
  return key;
}
const std::wstring& KeyPassivePath() {
  static const std::wstring key = L"PassivePath";
  return key;
}

// "{}={};{}={}"
std::wstring TwoArguments(const std::wstring& k1, const std::wstring& v1, const std::wstring& k2,
                          const std::wstring& v2) {
  // For a, 1, b and 2 this gives "a=1;b=2". No semicolon closes the text; a caller that needs one
  // supplies it in the last value.
  return k1 + L"=" + v1 + L";" + k2 + L"=" + v2;
}

// The caller owns the string and frees it with SysFreeString. Empty text still gives a non-null,
// zero-length string and S_OK; null comes back only when the allocation fails.
HRESULT HandOut(const std::wstring& text, BSTR* out) {
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

// The pointer serves as a presence test: callers give up when it is null, while the conversions
// themselves go through static functions of the class.
FWxTranscriptMgr* TranscriptMgr() { return SVxUtil::GetTranscriptMgr(); }

HRESULT DocumentId(FWxSceneDoc* document, std::wstring& id) {
  if (!document) return E_FAIL;
  return FWxTranscriptMgr::GetDocumentId(document, id).IsFailure() ? E_FAIL : S_OK;
}

// The open document with that transcript id, and its document support.
HRESULT DocumentById(const std::wstring& id, FWxSceneDoc** document, _IQzTalmarisDocumentSupport** support) {
  *document = nullptr;
  // support may be null when the caller wants just the document; the interface query is then
  // skipped.
  if (support) *support = nullptr;
  if (FWxTranscriptMgr::GetDocumentByName(id, document, true).IsFailure() || !*document) return E_FAIL;
  if (!support) return S_OK;
  IUnknown* controlling = (*document)->GetControllingUnknown();
  if (!controlling) return E_FAIL;
  // On success the caller holds a reference to the support interface and must release it. When the
  // query fails, *document is already set, so callers must go by the result and not by the
  // pointer.
  return FAILED(controlling->QueryInterface(IID__IQzTalmarisDocumentSupport, reinterpret_cast<void**>(support)))
             ? E_FAIL
             : S_OK;
}

// The occurrence form, "RootDocName=<id>;PassivePath=|..|;".
HRESULT MakeOccurrenceReference(IUnknown* occurrence, std::wstring& text) {
  if (!occurrence) return E_INVALIDARG;
  if (!TranscriptMgr()) return E_FAIL;
  CComQIPtr<_IQzObjectSupport> support(occurrence);
  if (!support) return E_FAIL;
  // The document the occurrence's path starts in.
  CComPtr<IUnknown> root;
  if (FAILED(support->GetParentDocument(&root)) || !root) return E_FAIL;
  CComQIPtr<_IQzTalmarisDocumentSupport> documentSupport(root);
  FWxSceneDoc* scene = nullptr;
  if (!documentSupport || FAILED(documentSupport->GetSceneDoc(&scene)) || !scene) return E_FAIL;
  std::wstring rootId;
  if (FAILED(DocumentId(scene, rootId))) return E_FAIL;
  // Only an occurrence of the model hands out its id path as native object.
  FBxPathedObject pathed;
  if (FAILED(support->GetPathedObject(pathed)) || !dynamic_cast<const FBxOccurrenceObject*>(pathed.Object()))
    return E_FAIL;
  void* native = nullptr;
  if (FAILED(support->GetNativeObject(&native)) || !native) return E_FAIL;
  // The cast from void* holds only because the check above has established that the object is an
  // occurrence, whose native object is its id vector. The vector is borrowed from the object and
  // read at once.
  const auto& ids = *static_cast<const std::vector<ULONG>*>(native);
  // With root id A and ids 4 and 9 the text is "RootDocName=A;PassivePath=|4|9|;". The last
  // semicolon comes from FormatPassivePath, and ParsePassivePath finds no path without it.
  text = TwoArguments(KeyRootDocName(), rootId, KeyPassivePath(), FormatPassivePath(ids));
  return S_OK;
}

HRESULT MakeModelObjectReference(const RDxObject* object, const std::vector<const RDxObject*>& sketchPath,
                                 std::wstring& text) {
  // The reference is built from the database and the reference id, so an object outside a
  // database, or one with id 0, cannot be named.
  if (!object || !object->Database() || object->RefId() == 0) return E_INVALIDARG;
  if (!TranscriptMgr()) return E_FAIL;
  std::wstring reference;
  if (FWxTranscriptMgr::StringFromRef(object, reference).IsFailure()) return E_FAIL;
  std::wstring list;
  if (!sketchPath.empty()) {
    // A vector of derived pointers does not convert to a vector of base pointers, so the path is
    // copied element by element, in order.
    std::vector<const RSeObject*> instances(sketchPath.begin(), sketchPath.end());
    if (FWxTranscriptMgr::StringFromRefVect(instances, list).IsFailure()) return E_FAIL;
  }
  std::wstring documentId;
  if (FAILED(DocumentId(SVxDocUtil::DocumentOf(RSe::DatabaseOf(object)), documentId))) return E_FAIL;
  text = TwoArguments(KeyDocumentName(), documentId, KeyRdxEntity(), reference);
  // The full form is "DocumentName=D;RDXENTITY=R;SketchOccPath=L", and the last argument is left
  // out when there is no sketch path. ResolveModelObjectReference relies on the semicolon before
  // SketchOccPath to split the two values.
  if (!list.empty()) text += L";" + KeySketchOccPath() + L"=" + list;
  return S_OK;
}

// The model body an entity belongs to, looked for where the document keeps its bodies.
const RDxBody* OwningBody(const FBxModel& model, const ENTITY* entity) {
  const ULONG bodyId = mix::GetBodyId(entity);
  const FBxComponent* component = model.Component();
  if (!component || !component->HasDefinition()) return nullptr;
  if (const RDxBody* body = component->BodyWithKernelId(bodyId)) return body;
  // The order decides the answer: once the component has no match, a model with a weldment is
  // answered by the weldment alone, even with null, and the simulation and part are not asked. The
  // same goes for a simulation before a part.
  if (const FBxWeldment* weldment = model.Weldment()) return weldment->BodyWithKernelId(bodyId);
  if (const FBxSimulation* simulation = model.Simulation()) return simulation->BodyWithKernelId(bodyId);
  // The part is searched by the entity itself and not by its body id, and only once it has a
  // definition.
  if (const FBxPart* part = model.Part()) return part->HasDefinition() ? part->GetBody(entity) : nullptr;
  return nullptr;
}

HRESULT MakeKernelEntityReference(const ENTITY* entity, std::wstring& text) {
  if (!entity) return E_INVALIDARG;
  // The document is derived from the entity: its partition gives the model, and the model's
  // database gives the document. An entity without a model cannot be referenced.
  const FBxModel* model = mix::PartitionOf(entity);
  FWxSceneDoc* document = model ? SVxDocUtil::DocumentOf(model->Database()) : nullptr;
  if (!TranscriptMgr() || !document) return E_FAIL;
  std::wstring documentId;
  if (FAILED(DocumentId(document, documentId))) return E_FAIL;
  const RDxBody* body = OwningBody(*model, entity);
  if (!body) return E_FAIL;
  std::wstring bodyArgument;
  if (FWxTranscriptMgr::PutRSeRef(KeyBody(), body, bodyArgument).IsFailure()) return E_FAIL;
  bodyArgument += L";";
  const std::wstring prefix = KeyDocumentName() + L"=" + documentId + L";";
  // A whole body gets no TVKENTITY argument. That absence is what tells
  // ResolveKernelEntityReference to return the body instead of searching inside it.
  if (mix::is_BODY(entity)) {
    text = prefix + bodyArgument;
    return S_OK;
  }
  // Anything below a body is named by its entity id next to the body argument, so the resolver can
  // limit its search to that body.
  LONG entityId = 0;
  std::wstring entityArgument;
  if (FWxTranscriptMgr::GetACISEntityId(entity, entityId).IsFailure() ||
      FWxTranscriptMgr::PutENTITY(KeyTvkEntity(), entityId, entityArgument).IsFailure())
    return E_FAIL;
  text = prefix + bodyArgument + entityArgument + L";";
  return S_OK;
}

// The model-data object a reference value names, as its document's API object.
HRESULT ResolveModelObjectReference(const std::wstring& value, FWxSceneDoc* document, IDispatch** object) {
  if (!document || !object) return E_INVALIDARG;
  *object = nullptr;
  if (!TranscriptMgr()) return E_FAIL;
  std::wstring reference = value;
  std::wstring list;
  // The value may still carry the sketch path: "R;SketchOccPath=L" splits into the list L and the
  // reference R, cut at the first semicolon. With an empty list the value is passed on whole.
  if (FWxTranscriptMgr::ArgumentExists(value, KeySketchOccPath())) {
    list = ExtractReferenceValue(value, KeySketchOccPath(), KeyRootDocName());
    if (!list.empty()) reference = value.substr(0, value.find(L';'));
  }
  RSeDatabase* database = document->GetRSeDb();
  RSeObject* target = nullptr;
  if (FWxTranscriptMgr::RefFromString(reference, database, &target).IsFailure() || !target) return E_FAIL;
  // A reference can resolve to an object of another document. Such a result is refused, because
  // the API object is made below by this document's support.
  if (SVxDocUtil::DocumentOf(RSe::DatabaseOf(target)) != document) return E_FAIL;
  IUnknown* controlling = document->GetControllingUnknown();
  CComQIPtr<_IQzDocumentSupport> support(controlling);
  if (!support) return E_FAIL;
  FBxPathedObject pathed;
  if (const auto* data = dynamic_cast<const RDxObject*>(target)) {
    // Sketch geometry is wrapped together with the sketch instances it is seen through. Without a
    // list the path is empty, which stands for the geometry in its own sketch.
    if (data->IsSketchGeometry()) {
      std::vector<RSeObject*> found;
      if (!list.empty() && FWxTranscriptMgr::RefVectFromString(list, database, found).IsFailure()) return E_FAIL;
      std::vector<const RDxObject*> path;
      for (RSeObject* instance : found)
        if (const auto* step = dynamic_cast<const RDxObject*>(instance)) path.push_back(step);
      pathed = FBxPathedObject(RDxFBxSketchOccPathObject(data, std::move(path)));
    } else {
      pathed = FBxPathedObject(RDxFBxObject(data));
    }
  } else {
    // A target that is not an RDxObject has no model-data wrapper, so it is identified by its
    // database and reference id.
    pathed = FBxPathedObject(FBxIDedObject(database, target->RefId()));
  }
  return support->GetObjectInstance(pathed, IID_IDispatch, reinterpret_cast<void**>(object));
}

// The kernel entity a reference names, as its document's API object, and the entity itself.
HRESULT ResolveKernelEntityReference(const std::wstring& reference, FWxSceneDoc* document, IDispatch** object,
                                     const ENTITY** found) {
  if (!document || !object) return E_INVALIDARG;
  *object = nullptr;
  *found = nullptr;
  const FBxModel* model = FBxModel::Find(document->GetRSeDb());
  const FBxComponent* component = model ? model->Component() : nullptr;
  if (!TranscriptMgr() || !component || !component->HasDefinition()) return E_FAIL;
  CComQIPtr<_IQzDocumentSupport> support(document->GetControllingUnknown());
  CComPtr<_IQzBRepPvtFactory> factory;
  // Both successful outcomes, a whole body and an entity inside one, end here. The support pointer
  // is tested this late, so a missing one shows up as a failure after the search.
  auto makeObject = [&](const ENTITY* entity) {
    if (!support || FAILED(support->GetBRepPvtFactory(&factory)) || !factory) return E_FAIL;
    return FAILED(factory->GetEntityObject(entity, IID_IDispatch, reinterpret_cast<void**>(object))) ? E_FAIL : S_OK;
  };

  const RDxBody* body = nullptr;
  std::vector<const BODY*> candidates;
  if (FWxTranscriptMgr::ArgumentExists(reference, KeyBody())) {
    RSeObject* target = nullptr;
    if (FWxTranscriptMgr::GetRSeRef(reference, KeyBody(), document->GetRSeDb(), &target).IsFailure()) return E_FAIL;
    body = dynamic_cast<const RDxBody*>(target);
    if (!body) return E_FAIL;
    if (!FWxTranscriptMgr::ArgumentExists(reference, KeyTvkEntity())) {
      const BODY* kernelBody = body->FirstKernelBody();
      if (!kernelBody) return E_FAIL;
      *found = kernelBody;
      return makeObject(kernelBody);
    }
    // When the component does not supply the body's kernel bodies, it is accepted only as one of
    // the weldment's two weld bodies or as a body the simulation accepts. The candidates are then
    // the body's own kernel bodies.
    if (!component->GetBodies(body, candidates)) {
      const FBxWeldment* weldment = model->Weldment();
      const FBxSimulation* simulation = model->Simulation();
      const bool welded = weldment && (weldment->WeldBody(0) == body || weldment->WeldBody(1) == body);
      if (!welded && !(simulation && simulation->Accepts(body))) return E_FAIL;
      candidates = body->KernelBodies();
    }
  } else {
    // Without a Body argument the entity id is looked for in all the kernel bodies the component
    // returns.
    candidates = component->KernelBodies();
  }
  // GetENTITY takes a list of non-const bodies, hence the copy and the const_cast. The lambda is
  // used for the first candidates and again for the part's bodies.
  auto search = [&](const std::vector<const BODY*>& bodies, ENTITY** entity) {
    std::vector<BODY*> list;
    for (const BODY* b : bodies) list.push_back(const_cast<BODY*>(b));
    return FWxTranscriptMgr::GetENTITY(reference, KeyTvkEntity(), list, entity);
  };
  ENTITY* entity = nullptr;
  if (search(candidates, &entity).IsFailure()) {
    std::vector<const BODY*> partBodies;
    const FBxPart* part = model->Part();
    // The second search needs a named body. A reference without Body fails here after the first
    // search, since there is nothing to ask the part for.
    if (!body || !part || !part->GetBodies(body, partBodies) || search(partBodies, &entity).IsFailure())
      return E_FAIL;
  }
  // Below the body level, only edges, faces and vertices are turned into API objects; an id that
  // leads to another kind of entity fails.
  if (!mix::is_EDGE(entity) && !mix::is_FACE(entity) && !mix::is_VERTEX(entity)) return E_FAIL;
  *found = entity;
  return makeObject(entity);
}

// A model-data object made again on the context occurrence's path, by the root document.
HRESULT RebuildOnContext(IDispatch* object, const FBxPath& context, _IQzTalmarisDocumentSupport* root,
                         IDispatch** out) {
  CComQIPtr<_IQzObjectSupport> support(object);
  if (!support) return E_FAIL;
  FBxPathedObject own;
  if (FAILED(support->GetPathedObject(own)) || !own.Object()) return E_FAIL;
  void* native = nullptr;
  if (FAILED(support->GetNativeObject(&native)) || !native) return E_FAIL;
  FBxPathedObject rebuilt;
  // Both tests are needed: the API interface shows that the object is a sketch entity, and the
  // wrapper supplies the geometry that is put on the new path.
  CComQIPtr<SketchEntity> sketch(object);
  const auto* data = dynamic_cast<const RDxFBxObject*>(own.Object());
  if (sketch && data) {
    // Sketch geometry keeps its sketch occurrence path; the wrapper, not the bare native pointer,
    // says what the geometry is.
    const auto* occPath = dynamic_cast<const RDxFBxSketchOccPathObject*>(data);
    rebuilt = FBxPathedObject(
        occPath ? *occPath : RDxFBxSketchOccPathObject(data->Object(), std::vector<const RDxObject*>()), context);
  } else if (data) {
    rebuilt = FBxPathedObject(*data, context);
  } else {
    // An object without a model-data wrapper is carried over by database and id, matching the form
    // ResolveModelObjectReference gives it.
    rebuilt = FBxPathedObject(FBxIDedObject(own.Database(), own.ObjectId()), context);
  }
  // The root document makes the object because the context path starts there. root must not be
  // null; the caller has it whenever there is a context.
  return root->GetObjectInstance(rebuilt, IID_IDispatch, reinterpret_cast<void**>(out));
}

}  // namespace

// The first occurrence of the key is taken, as a plain substring. In "DocumentName=A;RDXENTITY=B"
// the key DocumentName is at 0, the value starts at 13 and the semicolon at 14 ends it, giving
// "A". A missing terminator lets the value run to the end of the text.
std::wstring ExtractReferenceValue(const std::wstring& reference, const std::wstring& key,
                                   const std::wstring& terminator) {
  const size_t at = reference.find(key);
  if (at == std::wstring::npos) return std::wstring();
  // The extra 1 steps over the equals sign. If the text ends right after the key, start lies past
  // the end and the check below returns empty before substr could throw.
  const size_t start = at + key.size() + 1;
  if (start > reference.size()) return std::wstring();
  size_t end = reference.find(terminator, start);
  if (end == std::wstring::npos) end = reference.size();
  return reference.substr(start, end - start);
}

// Leading blanks and one sign are accepted, and reading stops at the first character that is not a
// digit: " -12x" gives -12. Text without leading digits gives 0.
LONG ParseLong32(const std::wstring& text) {
  size_t i = 0;
  auto blank = [](wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); };
  while (i < text.size() && blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
  // The magnitude is kept just past the range's ends, so saturation never overflows.
  const long long limit = negative ? 2147483648LL : 2147483647LL;
  long long value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    value = value * 10 + (text[i] - L'0');
    // Clamping after each digit keeps the next step small: at most 2147483648 * 10 + 9, well
    // within long long. "9999999999" ends as 2147483647, and "-2147483648" is kept exactly.
    if (value > limit) value = limit;
  }
  return static_cast<LONG>(negative ? -value : value);
}

std::vector<ULONG> ParsePassivePath(const std::wstring& reference) {
  std::vector<ULONG> ids;
  const size_t at = reference.find(KeyPassivePath());
  if (at == std::wstring::npos) return ids;
  const size_t start = at + KeyPassivePath().size() + 1;
  if (start > reference.size()) return ids;
  const size_t end = reference.find(L';', start);
  if (end == std::wstring::npos) return ids;
  const std::wstring text = reference.substr(start, end - start);
  size_t bar = text.find(L'|');
  // An id counts only between two bars, and the closing bar of one opens the next: "|4|9|" gives 4
  // and 9. A lone "|", as written for an empty path, gives none.
  while (bar != std::wstring::npos) {
    const size_t next = text.find(L'|', bar + 1);
    if (next == std::wstring::npos) break;
    ids.push_back(static_cast<ULONG>(ParseLong32(text.substr(bar + 1, next - bar - 1))));
    bar = next;
  }
  return ids;
}

std::wstring FormatPassivePath(const std::vector<ULONG>& ids) {
  std::wstring text;
  for (ULONG id : ids) text += L"|" + std::to_wstring(id);
  return text + L"|;";
}

HRESULT ObjectToTranscriptReference(IDispatch* object, BSTR* reference) {
  if (!reference) return E_INVALIDARG;
  *reference = nullptr;
  if (!object) return E_INVALIDARG;
  if (!TranscriptMgr()) return E_FAIL;

  // Occurrences are handled first and completely here: their reference is the occurrence part
  // alone, with no DocumentName.
  if (CComQIPtr<ComponentOccurrence> occurrence(object); occurrence) {
    std::wstring text;
    const HRESULT hr = MakeOccurrenceReference(occurrence, text);
    // The text goes out whatever the outcome (empty when it failed); the step's result is the answer.
    const HRESULT handed = HandOut(text, reference);
    return FAILED(handed) ? handed : hr;
  }

  CComPtr<IDispatch> described(object);
  std::wstring suffix;
  // A proxy is split in two: its containing occurrence becomes the suffix, and the native object
  // behind it is described in its place. The resolver later joins the two again.
  if (CComQIPtr<OccurrenceProxy> proxy(object); proxy) {
    CComPtr<ComponentOccurrence> containing;
    if (FAILED(proxy->get_ContainingOccurrence(&containing)) || !containing) return E_FAIL;
    CComPtr<IDispatch> native;
    if (FAILED(proxy->get_NativeObject(&native)) || !native) return E_FAIL;
    if (FAILED(MakeOccurrenceReference(containing, suffix))) return E_FAIL;
    described = native;
  }

  CComQIPtr<_IQzObjectSupport> support(described);
  if (!support) return E_FAIL;
  FBxPathedObject pathed;
  if (FAILED(support->GetPathedObject(pathed))) return E_FAIL;
  std::wstring text;
  const LONG major = FBxObject::MajorType(pathed);
  if (major == kFBxModelDataMajorType || major == 8) {
    void* native = nullptr;
    HRESULT hr = support->GetNativeObject(&native);
    if (FAILED(hr)) return hr;
    const auto* data = dynamic_cast<const RDxFBxObject*>(FBxObject::RDxObj(pathed));
    std::vector<const RDxObject*> sketchPath;
    if (const auto* occPath = dynamic_cast<const RDxFBxSketchOccPathObject*>(data)) sketchPath = occPath->SketchOccPath();
    // If the wrapper is not a model-data one, null is passed and the call answers E_INVALIDARG,
    // which goes back to the caller unchanged.
    hr = MakeModelObjectReference(data ? data->Object() : nullptr, sketchPath, text);
    if (FAILED(hr)) return hr;
  } else if (major == kFBxKernelMajorType) {
    void* native = nullptr;
    if (FAILED(support->GetNativeObject(&native)) || !native) return E_FAIL;
    const auto* kernel = dynamic_cast<const MIxFBxObject*>(FBxObject::RDxObj(pathed));
    if (!kernel || FAILED(MakeKernelEntityReference(kernel->Entity(), text))) return E_FAIL;
  }
  // The suffix follows directly, as in
  // "DocumentName=D;RDXENTITY=RRootDocName=A;PassivePath=|4|9|;". This is why the reader ends the
  // RDXENTITY value at the key RootDocName and not at a semicolon, which may also occur before
  // SketchOccPath.
  return HandOut(text + suffix, reference);
}

HRESULT TranscriptReferenceToObject(BSTR referenceText, IDispatch** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  if (!referenceText) return E_INVALIDARG;
  const std::wstring reference(referenceText, SysStringLen(referenceText));
  if (reference.empty() || !TranscriptMgr()) return E_FAIL;

  const std::wstring rootId = ExtractReferenceValue(reference, KeyRootDocName(), L";");
  const std::vector<ULONG> ids = ParsePassivePath(reference);
  CComPtr<_IQzTalmarisDocumentSupport> root;
  FBxPathedObject context;
  // A context needs both a root document and at least one id; with either missing, the object is
  // resolved in its own document alone.
  const bool hasContext = !ids.empty() && !rootId.empty();
  if (hasContext) {
    FWxSceneDoc* rootDocument = nullptr;
    CComPtr<_IQzAsmPvtFactory> factory;
    if (FAILED(DocumentById(rootId, &rootDocument, &root)) || FAILED(root->GetAsmPvtFactory(&factory)) || !factory ||
        FAILED(factory->ResolveOccurrencePath(ids, context)))
      return E_FAIL;
  }

  // RDXENTITY takes precedence: the kernel keys are looked at only when it is absent or empty. Its
  // value keeps a following SketchOccPath, which ResolveModelObjectReference splits off.
  const std::wstring rdx = ExtractReferenceValue(reference, KeyRdxEntity(), KeyRootDocName());
  const bool modelData = !rdx.empty();
  const bool kernel = !modelData && (!ExtractReferenceValue(reference, KeyTvkEntity(), KeyRootDocName()).empty() ||
                                     !ExtractReferenceValue(reference, KeyBody(), KeyRootDocName()).empty());
  if (!modelData && !kernel) {
    // With no object part, the reference can only mean the occurrence itself, so it needs the
    // context.
    if (!hasContext) return E_FAIL;
    CComPtr<_IQzAsmPvtFactory> factory;
    if (FAILED(root->GetAsmPvtFactory(&factory)) || !factory) return E_FAIL;
    return factory->GetOccurrenceObject(ids, IID_IDispatch, reinterpret_cast<void**>(object));
  }

  FWxSceneDoc* document = nullptr;
  if (FAILED(DocumentById(ExtractReferenceValue(reference, KeyDocumentName(), L";"), &document, nullptr)))
    return E_FAIL;
  CComPtr<IDispatch> found;
  if (modelData) {
    if (FAILED(ResolveModelObjectReference(rdx, document, &found))) return E_FAIL;
    // The query takes a reference for the caller, since found releases its own when it goes out of
    // scope.
    if (!hasContext) return found->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
    return RebuildOnContext(found, context.Path(), root, object);
  }
  const ENTITY* entity = nullptr;
  if (FAILED(ResolveKernelEntityReference(reference, document, &found, &entity))) return E_FAIL;
  if (!hasContext) return found->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
  // The entity is wrapped anew on the context path and the root document makes the object. The one
  // in found belongs to the entity's own document and is released on return.
  return root->GetObjectInstance(FBxPathedObject(MIxFBxObject(entity), context.Path()), IID_IDispatch,
                                 reinterpret_cast<void**>(object));
}

}  // namespace QzTranscriptRef
