// CQzApplicationBase: the Application automation object, exported so that the design application's
// interactive Application derives from it as the headless server Application does.
//
// The class owns its sub-objects through one member table (qzappmembers.h): each member is made on
// its first request, kept with one reference and handed out by the lazy member getter of
// apiobject.h; the destructor walks the table in its release order. The concrete class supplies
// the IUnknown slots, registers the Application with QzUtil::SetApplication and clears it again.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <QzTalmaris.h>

#include <new>

#include "apiobject.h"
#include "qzappmembers.h"
#include "qziid.h"

#if defined(_WIN32)
#if defined(PANDELI_BUILDING)
#define QZ_PANDELI_EXPORT __declspec(dllexport)
#else
#define QZ_PANDELI_EXPORT __declspec(dllimport)
#endif
#else
#define QZ_PANDELI_EXPORT __attribute__((visibility("default")))
#endif

class RSeTxn;
class RSeTxnObserver;
class _IQzApplicationDesignCommonPvtFactory;

// Classes of the members that the internal accessors give; their subsystems build them.
class CQzApplicationEvents;
class CQzAssemblyEvents;
class CQzAssetLibraries;
class CQzColorSchemes;
class CQzCustomDataEvents;
class CQzClientOperationEvents;
class CQzFileAccessEvents;
class CQzDrawingEvents;
class CQzFileOptions;
class CQzModelStateEvents;
class CQzModelingEvents;
class CQzPublicationEvents;
class CQzRepresentationEvents;
class CQzSketchEvents;
class CQzStyleEvents;
class CQzTransactionManager;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// The Application's private face: IUnknown, then the hooks and methods of CQzApplicationBase.
class _IQzApplicationSupport : public IUnknown {};

#pragma GCC diagnostic pop

// {6ADF2638-821E-4A42-AE79-C5D5D2B1FF95}
inline constexpr IID IID__IQzApplicationSupport = {
    0x6ADF2638, 0x821E, 0x4A42, {0xAE, 0x79, 0xC5, 0xD5, 0xD2, 0xB1, 0xFF, 0x95}};
QZ_DECLARE_IID(_IQzApplicationSupport, IID__IQzApplicationSupport);

// Creates a member into its slot on first request (the slot is empty when called). iid is the
// interface the getter hands out, which a Form B member is queried for. Wired makers are listed in
// one place, qzapplicationbase.cpp; QzAppMake is the maker of every row made with new.
using QzAppCreate = HRESULT (*)(CQzApplicationBase& application, QzAppSlot& slot, REFIID iid);

class QZ_PANDELI_EXPORT CQzApplicationBase : public _IQzApplicationSupport {
 public:
  // Clears every member and both flags; nothing else.
  CQzApplicationBase() = default;
  CQzApplicationBase(const CQzApplicationBase&) = delete;
  CQzApplicationBase& operator=(const CQzApplicationBase&) = delete;

  // Hooks for the interactive Application, in their slot order. Slots 20 to 29, 31 to 33 and 35 to
  // 38 (services and automation-test hooks) take their places among them.
  virtual HRESULT STDMETHODCALLTYPE OnAddInDeactivate();    // S_OK
  virtual HRESULT STDMETHODCALLTYPE OnBalloonTipClicked();  // S_OK
  // The application events subscribe to the framework without a client sink; E_POINTER when
  // there are none.
  virtual HRESULT STDMETHODCALLTYPE StartObserving();
  virtual HRESULT STDMETHODCALLTYPE CreateCommand();                // E_NOTIMPL
  virtual HRESULT STDMETHODCALLTYPE GetButtonDefinitionHandler();   // E_NOTIMPL
  virtual HRESULT STDMETHODCALLTYPE GetEnvironmentBaseHandler();    // E_NOTIMPL
  virtual HRESULT STDMETHODCALLTYPE OnCommandDeleted();             // S_OK
  virtual HRESULT STDMETHODCALLTYPE OnContextMenu();                // S_OK
  virtual HRESULT STDMETHODCALLTYPE OnContextMenu(void* context);   // S_OK
  virtual HRESULT STDMETHODCALLTYPE OnContextualMiniToolbar();      // S_OK
  virtual HRESULT STDMETHODCALLTYPE GetSubTypeHandler();            // E_NOTIMPL
  virtual HRESULT STDMETHODCALLTYPE OnMarkingMenu();                // S_OK
  virtual HRESULT STDMETHODCALLTYPE IsFistTimeFlagValid();          // E_NOTIMPL
  virtual HRESULT STDMETHODCALLTYPE OnSaveFirstTimeFlagInfo();      // E_NOTIMPL
  virtual HRESULT STDMETHODCALLTYPE OnStartCommand();               // E_NOTIMPL
  virtual HRESULT STDMETHODCALLTYPE OnStopCommand();                // E_NOTIMPL
  virtual HRESULT STDMETHODCALLTYPE OnPanelBarDropDown();           // S_OK
  // 20 to 25: graphics levels of detail, command maps and kernel memory figures.
  // Count 1 to 4 and values non-null, else E_FAIL with nothing changed; the rest padded with 0.0.
  virtual HRESULT STDMETHODCALLTYPE SetGraphicsLOD(LONG count, const double* values);
  // Both maps OR the masks of the listed bits (qzapplicationservices.cpp); they do not round-trip.
  virtual HRESULT STDMETHODCALLTYPE MapCmdTypeToCmdClass(CommandTypesEnum commandType, ULONG* classification);
  virtual HRESULT STDMETHODCALLTYPE MapCmdClassToCmdType(ULONG classification, CommandTypesEnum* commandType);
  // For callers holding a command type as a plain 32-bit value (the enum is 32-bit, any bits).
  HRESULT MapCmdTypeToCmdClass(LONG commandType, ULONG* classification) {
    return MapCmdTypeToCmdClass(static_cast<CommandTypesEnum>(commandType), classification);
  }
  // Any null out E_FAIL; a figure above the out type's range is clamped to its largest value.
  virtual HRESULT STDMETHODCALLTYPE GetTVKMemoryTotals(LONGLONG* a, LONGLONG* b, LONG* c, LONG* d);
  virtual HRESULT STDMETHODCALLTYPE GetTVKFreeListMemory(LONG* a, LONG* b, LONG* c, LONG* d);
  virtual HRESULT STDMETHODCALLTYPE GetTVKMemoryUtilizationRatios(double* a, double* b, double* c);
  // 26, 27: the kernel's entity and history memory, clamped to the out type; a null out E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE get_TVKActiveEntityMemory(LONG* Result);
  virtual HRESULT STDMETHODCALLTYPE get_TVKHistoryMemory(LONG* Result);
  // 28, 29: every open document closed (skip-save), the untitled-document counter reset.
  virtual HRESULT STDMETHODCALLTYPE InitializeForTesting();
  virtual HRESULT STDMETHODCALLTYPE OnStartAutomationTest(IDispatch* testCase);
  virtual HRESULT STDMETHODCALLTYPE OnStopAutomationTest();         // S_OK
  // 31 to 33: no-transaction requests of the framework's metrics; a null name E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE StartTimer(const wchar_t* name);
  virtual HRESULT STDMETHODCALLTYPE LogElapsedTime(const wchar_t* name);
  virtual HRESULT STDMETHODCALLTYPE LogMemoryStatistics(const wchar_t* name);
  virtual HRESULT STDMETHODCALLTYPE OnUpdateCommand();              // S_OK
  // 35 to 38: the metrics read back.
  virtual HRESULT STDMETHODCALLTYPE OutputElapsedTime(const wchar_t* name, LONG* milliseconds);
  virtual HRESULT STDMETHODCALLTYPE OutputMemoryStatistics(const wchar_t* name, BSTR* a, BSTR* b, BSTR* c);
  virtual HRESULT STDMETHODCALLTYPE InitStats();
  virtual HRESULT STDMETHODCALLTYPE OutputMetrics(BSTR* xml);

  // Releases the members in the table's order, after the add-ins enumerator.
  virtual ~CQzApplicationBase();

  // Services (qzapplicationservices.cpp). Internal names: the text's name-based GUID without
  // braces; the revision id from the build number, after the suffix when there is one.
  virtual HRESULT STDMETHODCALLTYPE CreateInternalName(BSTR a, BSTR b, BSTR c, BSTR* Result);
  virtual HRESULT STDMETHODCALLTYPE ConstructInternalNameAndRevisionId(BSTR name, BSTR suffix, BSTR* internalName,
                                                                      BSTR* revisionId);
  // Any registered class by braced class id or ProgID, through CoCreateInstance (CLSCTX_ALL).
  virtual HRESULT STDMETHODCALLTYPE GetInterfaceObject(BSTR progIdOrClsid, IUnknown** Result);
  // In the 32-bit host when IFxActiveXUtil says it is there; else GetInterfaceObject.
  virtual HRESULT STDMETHODCALLTYPE GetInterfaceObject32(BSTR progIdOrClsid, IUnknown** Result);
  // No asset object is this library's yet: E_INVALIDARG.
  virtual HRESULT STDMETHODCALLTYPE GetMaterialXFromAsset(IUnknown* asset, VARIANT options, BSTR* Result);
  // The registered private factory's template lookup; none E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE GetTemplateFile(DocumentTypeEnum documentType, SystemOfMeasureEnum systemOfMeasure,
                                                    DraftingStandardEnum draftingStandard, VARIANT documentSubType,
                                                    BSTR* Result);
  // Starts the 2D-format kit, loading its library at most once.
  virtual HRESULT STDMETHODCALLTYPE LoadGzdRealKitInfrastructure();
  // Called by the transaction observer around undo and redo; nothing is returned.
  virtual void OnPreUndo(RSeTxn* transaction);
  virtual void OnPostUndo(RSeTxn* transaction);
  virtual void OnPreRedo(RSeTxn* transaction);
  virtual void OnPostRedo(RSeTxn* transaction);

  // The member getters of the Application interface. Null out E_INVALIDARG, the out pointer cleared
  // first, one reference for the caller; a getter whose member is not wired yet answers E_NOTIMPL.
  virtual HRESULT STDMETHODCALLTYPE get_Documents(Documents** Result);
  // A new object on every call, over the running software's version record.
  virtual HRESULT STDMETHODCALLTYPE get_SoftwareVersion(SoftwareVersion** Result);
  virtual HRESULT STDMETHODCALLTYPE get_ApplicationEvents(ApplicationEventsObject** Result);
  virtual HRESULT STDMETHODCALLTYPE get_ModelingEvents(ModelingEventsObject** Result);
  virtual HRESULT STDMETHODCALLTYPE get_SketchEvents(SketchEventsObject** Result);
  virtual HRESULT STDMETHODCALLTYPE get_StyleEvents(StyleEventsObject** Result);
  virtual HRESULT STDMETHODCALLTYPE get_RepresentationEvents(RepresentationEventsObject** Result);
  virtual HRESULT STDMETHODCALLTYPE get_AssemblyEvents(AssemblyEventsObject** Result);
  // Not on the server interface.
  virtual HRESULT STDMETHODCALLTYPE get_DrawingEvents(DrawingEventsObject** Result);
  virtual HRESULT STDMETHODCALLTYPE get__PublicationEvents(PublicationEvents** Result);
  virtual HRESULT STDMETHODCALLTYPE get_FileAccessEvents(FileAccessEventsObject** Result);
  virtual HRESULT STDMETHODCALLTYPE get_ModelStateEvents(ModelStateEventsObject** Result);
  virtual HRESULT STDMETHODCALLTYPE get_FileLocations(FileLocations** Result);
  virtual HRESULT STDMETHODCALLTYPE get_TransactionManager(TransactionManager** Result);
  virtual HRESULT STDMETHODCALLTYPE get_ChangeManager(ChangeManager** Result);
  virtual HRESULT STDMETHODCALLTYPE get_TransientGeometry(TransientGeometry** Result);
  virtual HRESULT STDMETHODCALLTYPE get_TransientObjects(TransientObjects** Result);
  virtual HRESULT STDMETHODCALLTYPE get_VBAProjects(TalmarisVBAProjects** Result);
  virtual HRESULT STDMETHODCALLTYPE get_AssemblyOptions(AssemblyOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_GeneralOptions(GeneralOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_SketchOptions(SketchOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_PartOptions(PartOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_Sketch3DOptions(Sketch3DOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_DrawingOptions(DrawingOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_SaveOptions(SaveOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_FileOptions(FileOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_HardwareOptions(HardwareOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_ContentCenter(ContentCenter** Result);
  virtual HRESULT STDMETHODCALLTYPE get_PlexonOptions(PlexonOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_NotebookOptions(NotebookOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_DisplayOptions(DisplayOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_LanguageTools(LanguageTools** Result);
  virtual HRESULT STDMETHODCALLTYPE get_TransientBRep(TransientBRep** Result);
  virtual HRESULT STDMETHODCALLTYPE get_ErrorManager(ErrorManager** Result);
  virtual HRESULT STDMETHODCALLTYPE get_ContentCenterOptions(ContentCenterOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_StylesManager(StylesManager** Result);
  // What a client stored: E_FAIL while empty, else the stored object's IDispatch.
  virtual HRESULT STDMETHODCALLTYPE get__TestIO(IDispatch** Result);
  // Null E_INVALIDARG; the pointer already held changes nothing; another replaces it (the previous
  // one is released after the new one is held).
  virtual HRESULT STDMETHODCALLTYPE put__TestIO(IDispatch* Value);
  virtual HRESULT STDMETHODCALLTYPE get__AppPerformanceMonitor(AppPerformanceMonitor** Result);
  virtual HRESULT STDMETHODCALLTYPE get_TestManager(TestManager** Result);
  virtual HRESULT STDMETHODCALLTYPE get_PresentationOptions(PresentationOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_AssetLibraries(AssetLibraries** Result);
  virtual HRESULT STDMETHODCALLTYPE get_ColorSchemes(ColorSchemes** Result);
  virtual HRESULT STDMETHODCALLTYPE get_ClientOperationEvents(ClientOperationEventsObject** Result);
  virtual HRESULT STDMETHODCALLTYPE get_ZorbicOptions(ZorbicOptions** Result);
  virtual HRESULT STDMETHODCALLTYPE get_ReferenceKeyEvents(ReferenceKeyEvents** Result);
  virtual HRESULT STDMETHODCALLTYPE get__CustomDataEvents(CustomDataEventsObject** Result);
  virtual HRESULT STDMETHODCALLTYPE get_ClientResourceMaps(ClientResourceMaps** Result);
  // The asset libraries' active appearance and material libraries: no collection E_FAIL (after
  // the getter's null-out test), else the collection's answer.
  virtual HRESULT STDMETHODCALLTYPE get_ActiveAppearanceLibrary(AssetLibrary** Result);
  virtual HRESULT STDMETHODCALLTYPE put_ActiveAppearanceLibrary(AssetLibrary* Library);
  virtual HRESULT STDMETHODCALLTYPE get_ActiveMaterialLibrary(AssetLibrary** Result);
  virtual HRESULT STDMETHODCALLTYPE put_ActiveMaterialLibrary(AssetLibrary* Library);
  // The VBA editor's automation object: the framework's failure unchanged, else its IDispatch.
  virtual HRESULT STDMETHODCALLTYPE get_VBE(IDispatch** Result);
  virtual HRESULT STDMETHODCALLTYPE get_FavoriteAssets(AssetsEnumerator** Result);
  // The colour schemes' current scheme: E_FAIL while GetColorSchemes gives no object.
  virtual HRESULT STDMETHODCALLTYPE get_ActiveColorScheme(ColorScheme** Result);
  // Members the Application does not support (the server interface lists them).
  virtual HRESULT STDMETHODCALLTYPE get_MeasureTools(IDispatch** Result) {
    (void)Result;
    return E_NOTIMPL;
  }
  virtual HRESULT STDMETHODCALLTYPE put__UpdateAnnotationsOnSheetActivate(VARIANT_BOOL Update) {
    (void)Update;
    return E_NOTIMPL;
  }

  // Object properties of the platform (qzappproperties.cpp): the framework's add-ins (no framework
  // application E_FAIL), the utility library's instrumentation, the file-reference factory's design
  // projects and files and the design-common factory's units (no factory E_FAIL).
  virtual HRESULT STDMETHODCALLTYPE get_ApplicationAddIns(ApplicationAddIns** Result);
  virtual HRESULT STDMETHODCALLTYPE get__DebugInstrumentation(DebugInstrumentation** Result);
  virtual HRESULT STDMETHODCALLTYPE get_DesignProjectManager(DesignProjectManager** Result);
  virtual HRESULT STDMETHODCALLTYPE get_FileManager(FileManager** Result);
  virtual HRESULT STDMETHODCALLTYPE get_UnitsOfMeasure(UnitsOfMeasure** Result);
  // Waits for the options objects it is made over: E_NOTIMPL after the null-out test.
  virtual HRESULT STDMETHODCALLTYPE get_Preferences(ObjectsEnumeratorByVariant** Result);

  // Values (qzappvalues.cpp). The framework switches: a getter's null out E_INVALIDARG before a
  // missing framework application E_FAIL; a setter only the latter.
  virtual HRESULT STDMETHODCALLTYPE get_Type(ObjectTypeEnum* Result);
  virtual HRESULT STDMETHODCALLTYPE get_Ready(VARIANT_BOOL* Result);
  virtual HRESULT STDMETHODCALLTYPE get_SupportsFileManagement(VARIANT_BOOL* Result);
  virtual HRESULT STDMETHODCALLTYPE put_SupportsFileManagement(VARIANT_BOOL Supports);
  virtual HRESULT STDMETHODCALLTYPE get__ForceMigrationOnOpen(VARIANT_BOOL* Result);
  virtual HRESULT STDMETHODCALLTYPE put__ForceMigrationOnOpen(VARIANT_BOOL Force);
  virtual HRESULT STDMETHODCALLTYPE get__HarvestStylesOnOpen(VARIANT_BOOL* Result);
  virtual HRESULT STDMETHODCALLTYPE put__HarvestStylesOnOpen(VARIANT_BOOL Harvest);
  virtual HRESULT STDMETHODCALLTYPE get__PurgeStylesOnOpen(VARIANT_BOOL* Result);
  virtual HRESULT STDMETHODCALLTYPE put__PurgeStylesOnOpen(VARIANT_BOOL Purge);
  virtual HRESULT STDMETHODCALLTYPE get__LibraryDocumentModifiable(VARIANT_BOOL* Result);
  virtual HRESULT STDMETHODCALLTYPE put__LibraryDocumentModifiable(VARIANT_BOOL Modifiable);
  virtual HRESULT STDMETHODCALLTYPE get__IsTranscriptingOn(VARIANT_BOOL* Result);
  virtual HRESULT STDMETHODCALLTYPE put__IsTranscriptingOn(VARIANT_BOOL On);
  // Whether transcripting is on: get__IsTranscriptingOn itself.
  virtual HRESULT STDMETHODCALLTYPE get__CanReplayTranscript(VARIANT_BOOL* Result);
  virtual HRESULT STDMETHODCALLTYPE get__IsReplayingTranscript(VARIANT_BOOL* Result);
  // The inverse of the framework's file-dirty events flag; no framework application needed.
  virtual HRESULT STDMETHODCALLTYPE get__SuppressFileDirtyEvents(VARIANT_BOOL* Result);
  virtual HRESULT STDMETHODCALLTYPE put__SuppressFileDirtyEvents(VARIANT_BOOL Suppress);
  virtual HRESULT STDMETHODCALLTYPE get__TranscriptAPIChanges(VARIANT_BOOL* Result);
  virtual HRESULT STDMETHODCALLTYPE put__TranscriptAPIChanges(VARIANT_BOOL Transcript);
  // No transcript manager: S_OK with a null string.
  virtual HRESULT STDMETHODCALLTYPE get__TranscriptFileName(BSTR* Result);
  // The three paths write the out pointer without clearing it first.
  virtual HRESULT STDMETHODCALLTYPE get_InstallPath(BSTR* Result);
  virtual HRESULT STDMETHODCALLTYPE get_AllUsersAppDataPath(BSTR* Result);
  virtual HRESULT STDMETHODCALLTYPE get_CurrentUserAppDataPath(BSTR* Result);
  virtual HRESULT STDMETHODCALLTYPE get_LanguageName(BSTR* Result);
  virtual HRESULT STDMETHODCALLTYPE get_Locale(LONG* Result);
  virtual HRESULT STDMETHODCALLTYPE get_UserName(BSTR* Result);
  virtual HRESULT STDMETHODCALLTYPE put_UserName(BSTR Name);
  virtual HRESULT STDMETHODCALLTYPE get__DefaultPrinter3DName(BSTR* Result);
  virtual HRESULT STDMETHODCALLTYPE put__DefaultPrinter3DName(BSTR Name);
  // A null out E_INVALIDARG with nothing written; always S_OK otherwise.
  virtual HRESULT STDMETHODCALLTYPE _GetTorvaneVersion(LONG* Major, LONG* Minor, LONG* Build);
  // The pointer is opaque: recorded as "External" with its value, never read through.
  virtual HRESULT STDMETHODCALLTYPE _LogExceptionDump(LONGLONG ExceptionPointers);
  // Migration: a null out or no framework application E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE _CanMigrateCustomSettings(CustomSettingsTypeEnum Kind, BSTR Path,
                                                              VARIANT_BOOL* Result);
  virtual HRESULT STDMETHODCALLTYPE _MigrateCustomSettings(CustomSettingsTypeEnum Kind, BSTR Path, VARIANT_BOOL* Result);
  virtual HRESULT STDMETHODCALLTYPE _MigrateStylesLibrary(BSTR LibraryPath, BSTR* MigratedPath, LONG* MigratedCount);
  // The asset libraries' display units, passed through unchanged; a null out E_INVALIDARG with
  // nothing written, no collection E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE get_MaterialDisplayUnits(MaterialDisplayUnitsEnum* Result);
  virtual HRESULT STDMETHODCALLTYPE put_MaterialDisplayUnits(MaterialDisplayUnitsEnum Units);

  // Replay (qzappreplay.cpp): S_FALSE while the framework refuses replays, before the path is
  // looked at; then by the extension a framework transcript, a command file (".uic") or an add-in
  // journal (".jtc", an existing local file, handed to the active add-in's "ReplayJournal").
  virtual HRESULT STDMETHODCALLTYPE _ReplayTranscript(BSTR FileName);

  // Registry entries (qzappregistry.cpp): QzRegistryUtil's results unchanged.
  virtual HRESULT STDMETHODCALLTYPE get__IsRegistryEntry(BSTR KeyPath, BSTR ValueName, _RegistryHiveTypeEnum Hive,
                                                         VARIANT_BOOL* Result);
  virtual HRESULT STDMETHODCALLTYPE get__RegistryEntry(BSTR KeyPath, BSTR ValueName, _RegistryHiveTypeEnum Hive,
                                                       VARIANT* Result);
  virtual HRESULT STDMETHODCALLTYPE _SetRegistryEntry(BSTR KeyPath, BSTR ValueName, VARIANT Value,
                                                      _RegistryHiveTypeEnum Hive, VARIANT_BOOL CreateKey);
  virtual HRESULT STDMETHODCALLTYPE _DeleteRegistryEntry(BSTR KeyPath, BSTR ValueName, _RegistryHiveTypeEnum Hive);

  // File checks and names (qzappfilechecks.cpp). A path that names no existing file E_INVALIDARG
  // with the answer false.
  virtual HRESULT STDMETHODCALLTYPE get__IsTalmarisFile(BSTR FullFileName, VARIANT_BOOL* Result);
  // Own formats by their saved major release; foreign ones by their translator's file test.
  virtual HRESULT STDMETHODCALLTYPE get__IsFileVersionSupported(BSTR FullFileName, VARIANT_BOOL* Result);
  // The translator's document type; none (12289) E_FAIL.
  virtual HRESULT STDMETHODCALLTYPE get__DefaultDocType(BSTR FileName, DocumentTypeEnum* Result);
  // CreateInternalName's text of the first three; the file version stays null.
  virtual HRESULT STDMETHODCALLTYPE _ConstructInternalNameAndFileVersion(BSTR Name, BSTR Number, BSTR CustomInput,
                                                                         BSTR Unused, BSTR* InternalName,
                                                                         BSTR* FileVersion);

  // What the design application's Application face answers as ActiveEditObject: the API object of
  // the active editing document's edit object (the document's GetObjectInstance), the document
  // itself when it edits nothing, S_OK with null when no document is being edited.
  HRESULT get_ActiveEditObject(IDispatch** Result);

  // Internal accessors: no reference for the caller. These four make their member on first call
  // (null when it cannot be made, or while its class is not wired); the application events also
  // make the transaction observer.
  CQzApplicationEvents* GetAppEvents();
  CQzAssetLibraries* GetAssetLibraries();
  CQzColorSchemes* GetColorSchemes();
  CQzFileOptions* GetFileOptions();
  // The member as it is now; these never create.
  CQzModelingEvents* GetModelingEvents();
  CQzSketchEvents* GetSketchEvents();
  CQzStyleEvents* GetStyleEvents();
  CQzRepresentationEvents* GetRepresentationEvents();
  CQzModelStateEvents* GetModelStateEvents();
  CQzCustomDataEvents* GetCustomDataEvents();
  CQzClientOperationEvents* GetClientOperationEvents();
  CQzFileAccessEvents* GetFileAccessEvents();
  CQzAssemblyEvents* GetAssemblyEvents();
  CQzPublicationEvents* GetPublicationEvents();
  CQzDrawingEvents* GetDrawingEvents();
  CQzTransactionManager* GetTxnMgr();

  // Made by class id once a server Application is registered, initialised with (1, that
  // Application); null when any step fails, and a later call tries again.
  _IQzApplicationDesignCommonPvtFactory* ApplicationDesignCommonPvtFactory();
  // Makes the transaction observer once; always true.
  bool InitTxnObserver();
  void SetReady(bool ready);
  bool IsReady() const { return m_ready; }
  bool SupportsFileManagement() const { return m_supportsFileManagement; }
  // The error manager calls it when only the Application's reference is left: the member is
  // cleared first, then released, so the next request makes a new one. The argument is not used.
  void ReleaseErrorManager(ErrorManager* errorManager);
  // Drops the test manager the same way.
  void ResetTestManager();

 protected:
  // A member getter: null out E_INVALIDARG, the out pointer cleared; no maker (not wired) E_NOTIMPL;
  // else the lazy member getter in the row's form with the row's specials.
  HRESULT MemberGetter(QzAppMember member, REFIID iid, void** out, QzAppCreate create);

  // Filling a slot as its maker would, for a derived class that makes members itself: the slot
  // takes over one reference of object; link is where the object keeps this Application (only for
  // rows whose link the table clears); classObject is what the internal accessors give. The slot
  // must be empty and belong to an interface member (E_INVALIDARG otherwise).
  HRESULT FillMember(QzAppMember member, IUnknown* object, CQzApplicationBase** link = nullptr,
                     void* classObject = nullptr);
  // The design-common private factory's slot (one reference taken over).
  HRESULT FillDesignCommonPvtFactory(_IQzApplicationDesignCommonPvtFactory* factory);
  // The transaction observer's slot: owned outright from now on.
  HRESULT FillTxnObserver(RSeTxnObserver* observer);

 private:
  template <class I>
  static HRESULT NotWired(I** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    return E_NOTIMPL;
  }
  template <class I>
  HRESULT GetMember(QzAppMember member, I** out);
  // The member's class object, made first when it is empty and wired.
  void* MadeMember(QzAppMember member);
  QzAppSlot& Slot(QzAppMember member) { return m_slots[static_cast<size_t>(member)]; }
  void ReleaseMember(const QzAppMemberRow& row);
  void DropMember(QzAppMember member);

  QzAppSlot m_slots[kQzAppMemberCount] = {};
  bool m_ready = false;
  bool m_supportsFileManagement = false;
};

// The running Application's base (QzUtil::GetApplication through its private face); null without
// one. No reference: the Application outlives the caller's use of it.
CQzApplicationBase* QzRunningApplicationBase();


// The maker of a row made with new: T's constructor gets this Application where the table says so;
// Form A keeps the object, Form B queries it for the getter's interface (the row's special decides
// what a failed query gives); a row whose link the table clears takes the object's ApplicationLink()
// (the address of its CQzApplicationBase* back pointer) and, when T has one, its static
// OnApplicationUnlinked(void*) hook. An allocation failure is E_OUTOFMEMORY with
// the slot left empty.
template <QzAppMember Member, class T>
HRESULT QzAppMake(CQzApplicationBase& application, QzAppSlot& slot, REFIID iid) {
  static constexpr QzAppMemberRow kRow = QzAppRow(Member);
  static_assert(kRow.made == QzAppMade::KeepNew || kRow.made == QzAppMade::HoldNew ||
                    kRow.made == QzAppMade::Accessor,
                "QzAppMake makes the rows constructed with new");
  T* made = nullptr;
  auto make = [&application, &made]() -> T* {
    if constexpr (kRow.argument == QzAppArgument::Application) {
      made = new (std::nothrow) T(&application);
    } else {
      (void)application;
      made = new (std::nothrow) T();
    }
    return made;
  };
  const QzFailedQuery failed =
      kRow.special == QzAppSpecial::FailedQueryIsFail ? QzFailedQuery::Fail : QzFailedQuery::Returned;
  HRESULT hr = kRow.made == QzAppMade::HoldNew ? QzHoldNew(iid, failed, make)(&slot.unknown)
                                               : QzKeepNew(make)(&slot.unknown);
  if (FAILED(hr) || !slot.unknown) return hr;
  slot.object = made;
  if constexpr (kRow.link == QzAppLink::Cleared) {
    slot.link = made->ApplicationLink();
    if constexpr (requires { &T::OnApplicationUnlinked; }) slot.unlink = &T::OnApplicationUnlinked;
  }
  return hr;
}
