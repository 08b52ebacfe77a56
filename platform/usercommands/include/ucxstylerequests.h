// The style requests: document requests that create, clone, delete and edit a document's
// rendering and material styles (ifxstyles.h). Styles are database content, so each change is
// undone and redone with its transaction. Each is refused through its "<class>.ValidateInputs"
// fault point and logs its change to "requests".
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "fbxvelumapiutils.h"
#include "fwxchangerequest.h"
#include "ifxstyles.h"

class FWxSceneDoc;

// The two sides of a style edit.
struct UCxVelumStyleData {
  FBxAssetPropDataSet OldDataSet;
  FBxAssetPropDataSet NewDataSet;
};

// A new style of the collection for a copy of the instance, named by the style name or, when that
// is empty, by the instance's UI name. A material's create also finds (by the appearance's UI
// name) or makes the rendering style of its appearance sub-asset and links the two.
// Logged as "CreateVelumStyle <collection> <name>".
class UCxCreateVelumStyleReq : public FWxChangeRequest {
 public:
  UCxCreateVelumStyleReq(std::wstring collection, std::wstring styleName, FBxVelumAssetPtr instance);
  CRuntimeClass* GetRuntimeClass() const override;
  std::wstring GetRequestIdentityString() const override;
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

 private:
  std::wstring m_collection;
  std::wstring m_styleName;
  FBxVelumAssetPtr m_instance;
};

// A new style of the collection named newName for a copy of the instance renamed so; a material's
// clone is linked to the rendering style of its appearance as a created one is.
// Logged as "CloneVelumStyle <collection> <name>".
class UCxCloneVelumStyleReq : public FWxChangeRequest {
 public:
  UCxCloneVelumStyleReq(std::wstring newName, FBxVelumAssetPtr instance, std::wstring collection);
  CRuntimeClass* GetRuntimeClass() const override;
  std::wstring GetRequestIdentityString() const override;
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

 private:
  std::wstring m_newName;
  FBxVelumAssetPtr m_instance;
  std::wstring m_collection;
};

// Deletes the styles (each from the collection that holds it); the flag is not read. A style the
// document does not hold refuses the request. Logged as "StyleDelete <name>" per style.
class UCxStyleDeleteReq : public FWxChangeRequest {
 public:
  UCxStyleDeleteReq(FWxStyles styles, bool flag);
  CRuntimeClass* GetRuntimeClass() const override;
  std::wstring GetRequestIdentityString() const override;
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

 private:
  FWxStyles m_styles;
};

// The edit of the style of that name: the style takes a copy of the new data set's instance, and
// the instance's UI name when it differs from the style's (a rename). A material edit whose
// appearance changed links the style to the rendering style of the new appearance (as the create
// does). The collection argument is not read. Logged as "EditRendStyle <name>" and
// "EditMaterialStyle <name>".
class UCxEditVelumStyleReq : public FWxChangeRequest {
 public:
  UCxEditVelumStyleReq(bool material, std::wstring styleName, UCxVelumStyleData data);
  std::wstring GetRequestIdentityString() const override;
  UTxResult _Execute(FWxSceneDoc* document) override;

 private:
  bool m_material;
  std::wstring m_styleName;
  UCxVelumStyleData m_data;
};

class UCxEditRendStyleReq : public UCxEditVelumStyleReq {
 public:
  UCxEditRendStyleReq(std::wstring styleName, UCxVelumStyleData data, FWxStylesCollection* collection);
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();
};

class UCxEditMaterialStyleReq : public UCxEditVelumStyleReq {
 public:
  UCxEditMaterialStyleReq(std::wstring styleName, UCxVelumStyleData data, FWxStylesCollection* collection);
  CRuntimeClass* GetRuntimeClass() const override;
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();
};

// A part's appearance: the rendering style, or (reset) the part's material's own again. Refused for
// a document that is no part. Logged as "ColorChange <name>" or "ColorChange reset".
class UCxColorChangeReq : public FWxChangeRequest {
 public:
  UCxColorChangeReq(FWxRenderingStyle* style, bool reset);
  CRuntimeClass* GetRuntimeClass() const override;
  std::wstring GetRequestIdentityString() const override;
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

 private:
  // By internal name: the style object may move on before the request runs.
  std::wstring m_style;
  bool m_reset;
};

// A part's material (the part modelling library's request); the flag is not read. Refused for a
// document that is no part. Logged as "UpdateActiveMatStyle <name>".
class PMxUpdateActiveMatStyleReq : public FWxChangeRequest {
 public:
  PMxUpdateActiveMatStyleReq(FWxMaterialStyle* style, bool flag);
  CRuntimeClass* GetRuntimeClass() const override;
  std::wstring GetRequestIdentityString() const override;
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

 private:
  std::wstring m_style;
};

// The update of a style from the library asset it was made from: the style takes a copy of the
// current content of that library's asset of the style's kept asset id, else of the asset whose
// UI name is the style's name (the style keeps its name); a material's rendering style follows its
// new appearance. No library of the id, or no such asset: the request fails. Logged as
// "UpdateStyle <name>".
class UCxUpdateStyleRequest : public FWxChangeRequest {
 public:
  explicit UCxUpdateStyleRequest(FWxStyle* style);
  void SetUpdateLibraryID(std::wstring libraryId) { m_libraryId = std::move(libraryId); }
  CRuntimeClass* GetRuntimeClass() const override;
  std::wstring GetRequestIdentityString() const override;
  UTxResult ValidateInputs(FWxSceneDoc* document) override;
  UTxResult _Execute(FWxSceneDoc* document) override;
  static CRuntimeClass* GetThisClass();

 private:
  // By internal name and collection: the style object may move on before the request runs.
  std::wstring m_style;
  bool m_material;
  std::wstring m_libraryId;
};

class UCxDesignViewUtil {
 public:
  // A part's appearance: the rendering style set for it, else its material's own; null for none or
  // a document that is no part.
  static FWxRenderingStyle* GetPartRenderingStyle(FWxSceneDoc* document);
};

class UCxVelumUtil {
 public:
  // The instances of the document's styles that carry one, in collection order: the collection
  // named by kind ("RenderingStyles" or "MaterialStyles"), both (rendering first) for an empty
  // kind, none for another kind or a document without styles.
  static std::vector<FBxVelumAssetPtr> GetAllLocalStyleInstances(FWxSceneDoc* document, const std::string& kind);
};
