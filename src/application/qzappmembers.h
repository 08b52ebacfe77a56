// The members of the Application object: one table, in the order the destructor releases them.
//
// Columns: the release step; what the member's constructor is given; whether the member keeps a
// pointer to this Application that the destructor clears before the release (a separate column:
// the error manager and the client resource maps are given the Application but keep no link the
// Application clears); how the member is made; and the row's special behaviour in its getter.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cstddef>
#include <cstdint>

class CQzApplicationBase;

// The index of each row in kQzAppMembers.
enum class QzAppMember : uint8_t {
  // Step 2: the ten event objects.
  ApplicationEvents,
  ModelingEvents,
  SketchEvents,
  StyleEvents,
  RepresentationEvents,
  ModelStateEvents,
  AssemblyEvents,
  DrawingEvents,
  PublicationEvents,
  CustomDataEvents,
  // Step 3.
  TxnObserver,
  // Step 4.
  FileAccessEvents,
  TransactionManager,
  ChangeManager,
  VBAProjects,
  PerformanceMonitor,
  FileOptions,
  ClientOperationEvents,
  DisplayOptions,
  AssemblyOptions,
  PresentationOptions,
  GeneralOptions,
  SketchOptions,
  HardwareOptions,
  PartOptions,
  Sketch3DOptions,
  PlexonOptions,
  NotebookOptions,
  SaveOptions,
  ContentCenterOptions,
  AssetLibraries,
  ColorSchemes,
  ZorbicOptions,
  ClientResourceMaps,
  // Step 5.
  DesignCommonPvtFactory,
  // Step 6: interface members.
  ReferenceKeyEvents,
  DrawingOptions,
  StylesManager,
  ErrorManager,
  LanguageTools,
  ContentCenter,
  TestManager,
  TestIO,
  FileLocations,
  TransientBRep,
  TransientObjects,
  TransientGeometry,
  Documents,
  // The two flags.
  Ready,
  SupportsFileManagement,
};
inline constexpr size_t kQzAppMemberCount = static_cast<size_t>(QzAppMember::SupportsFileManagement) + 1;

// What the destructor does with a member (after step 1, the add-ins enumerator).
enum class QzAppStep : uint8_t {
  Events = 2,        // clear the back pointer, Release
  Observer = 3,      // delete
  Owned = 4,         // clear the back pointer where there is one, Release
  DesignCommon = 5,  // the factory's shutdown, then Release
  Interfaces = 6,    // Release
  Flag = 7,          // nothing to release
};

// What the member's constructor is given.
enum class QzAppArgument : uint8_t { None, Application };

// Whether the member keeps a pointer to this Application that is cleared before its release.
enum class QzAppLink : uint8_t { None, Cleared };

// How the member comes into being, and so how its getter hands it out.
enum class QzAppMade : uint8_t {
  KeepNew,         // Form A: constructed and kept; every request queries it
  HoldNew,         // Form B: constructed and queried into the member; requests hand it out as held
  Accessor,        // kept, made by its internal accessor (GetAppEvents, GetFileOptions, ...); queried
  ClassIdKept,     // a component made by class id, queried on every request (TestManager)
  ClassIdHeld,     // the pointer a component gave, handed out as held (StylesManager, TransientGeometry)
  ClassIdOwnGetter,  // a component whose own getter answers every request (ContentCenter)
  DesignCommon,    // made by class id by ApplicationDesignCommonPvtFactory
  FileRefFactory,  // given by the file-reference private factory, queried on every request
  Client,          // what the client stored (_TestIO)
  Observer,        // the transaction observer, owned outright
  Flag,
};

// What a getter does besides the common rules.
enum class QzAppSpecial : uint8_t {
  None,
  FailedQueryIsFail,  // Form B: a failed query is E_FAIL, not its own code
  NoObjectIsPointer,  // no object from the accessor: E_POINTER, not E_FAIL
};

struct QzAppMemberRow {
  QzAppMember member;
  const char* name;
  QzAppStep step;
  QzAppArgument argument;
  QzAppLink link;
  QzAppMade made;
  QzAppSpecial special;
};

namespace QzAppColumns {
using S = QzAppStep;
using A = QzAppArgument;
using L = QzAppLink;
using M = QzAppMade;
using X = QzAppSpecial;
using Q = QzAppMember;
// clang-format off
inline constexpr QzAppMemberRow kRows[] = {
    {Q::ApplicationEvents,      "application events",      S::Events,       A::Application, L::Cleared, M::Accessor,         X::NoObjectIsPointer},
    {Q::ModelingEvents,         "modeling events",         S::Events,       A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::SketchEvents,           "sketch events",           S::Events,       A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::StyleEvents,            "style events",            S::Events,       A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::RepresentationEvents,   "representation events",   S::Events,       A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::ModelStateEvents,       "model-state events",      S::Events,       A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::AssemblyEvents,         "assembly events",         S::Events,       A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::DrawingEvents,          "drawing events",          S::Events,       A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::PublicationEvents,      "publication events",      S::Events,       A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::CustomDataEvents,       "custom-data events",      S::Events,       A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::TxnObserver,            "transaction observer",    S::Observer,     A::Application, L::None,    M::Observer,         X::None},
    {Q::FileAccessEvents,       "file-access events",      S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::TransactionManager,     "transaction manager",     S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::ChangeManager,          "change manager",          S::Owned,        A::None,        L::None,    M::KeepNew,          X::None},
    {Q::VBAProjects,            "VBA projects",            S::Owned,        A::None,        L::None,    M::KeepNew,          X::None},
    {Q::PerformanceMonitor,     "performance monitor",     S::Owned,        A::None,        L::None,    M::KeepNew,          X::None},
    {Q::FileOptions,            "file options",            S::Owned,        A::None,        L::None,    M::Accessor,         X::None},
    {Q::ClientOperationEvents,  "client-operation events", S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::DisplayOptions,         "display options",         S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::AssemblyOptions,        "assembly options",        S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::PresentationOptions,    "presentation options",    S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::GeneralOptions,         "general options",         S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::SketchOptions,          "sketch options",          S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::HardwareOptions,        "hardware options",        S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::PartOptions,            "part options",            S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::Sketch3DOptions,        "3D sketch options",       S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::PlexonOptions,          "reusable-feature options", S::Owned,       A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::NotebookOptions,        "notebook options",        S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::SaveOptions,            "save options",            S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::ContentCenterOptions,   "content-center options",  S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::AssetLibraries,         "asset libraries",         S::Owned,        A::Application, L::Cleared, M::Accessor,         X::None},
    {Q::ColorSchemes,           "color schemes",           S::Owned,        A::Application, L::Cleared, M::Accessor,         X::None},
    {Q::ZorbicOptions,          "rules-feature options",   S::Owned,        A::Application, L::Cleared, M::KeepNew,          X::None},
    {Q::ClientResourceMaps,     "client resource maps",    S::Owned,        A::Application, L::None,    M::KeepNew,          X::None},
    {Q::DesignCommonPvtFactory, "design-common private factory", S::DesignCommon, A::None, L::None,    M::DesignCommon,     X::None},
    {Q::ReferenceKeyEvents,     "reference-key events",    S::Interfaces,   A::None,        L::None,    M::FileRefFactory,   X::None},
    {Q::DrawingOptions,         "drawing options",         S::Interfaces,   A::None,        L::None,    M::HoldNew,          X::None},
    {Q::StylesManager,          "styles manager",          S::Interfaces,   A::None,        L::None,    M::ClassIdHeld,      X::None},
    {Q::ErrorManager,           "error manager",           S::Interfaces,   A::Application, L::None,    M::HoldNew,          X::None},
    {Q::LanguageTools,          "language tools",          S::Interfaces,   A::None,        L::None,    M::HoldNew,          X::FailedQueryIsFail},
    {Q::ContentCenter,          "content library",         S::Interfaces,   A::None,        L::None,    M::ClassIdOwnGetter, X::None},
    {Q::TestManager,            "test manager",            S::Interfaces,   A::None,        L::None,    M::ClassIdKept,      X::None},
    {Q::TestIO,                 "test I/O",                S::Interfaces,   A::None,        L::None,    M::Client,           X::None},
    {Q::FileLocations,          "file locations",          S::Interfaces,   A::None,        L::None,    M::HoldNew,          X::None},
    {Q::TransientBRep,          "transient B-rep",         S::Interfaces,   A::None,        L::None,    M::ClassIdHeld,      X::None},
    {Q::TransientObjects,       "transient objects",       S::Interfaces,   A::None,        L::None,    M::HoldNew,          X::FailedQueryIsFail},
    {Q::TransientGeometry,      "transient geometry",      S::Interfaces,   A::None,        L::None,    M::ClassIdHeld,      X::None},
    {Q::Documents,              "Documents",               S::Interfaces,   A::None,        L::None,    M::HoldNew,          X::None},
    {Q::Ready,                  "ready",                   S::Flag,         A::None,        L::None,    M::Flag,             X::None},
    {Q::SupportsFileManagement, "supports file management", S::Flag,        A::None,        L::None,    M::Flag,             X::None},
};
// clang-format on
}  // namespace QzAppColumns

inline constexpr const QzAppMemberRow (&kQzAppMembers)[kQzAppMemberCount] = QzAppColumns::kRows;

constexpr const QzAppMemberRow& QzAppRow(QzAppMember member) { return kQzAppMembers[static_cast<size_t>(member)]; }

// The table is indexed by member and walked in release order.
constexpr bool QzAppMembersInOrder() {
  for (size_t i = 0; i < kQzAppMemberCount; ++i) {
    if (static_cast<size_t>(kQzAppMembers[i].member) != i) return false;
    if (i > 0 && kQzAppMembers[i].step < kQzAppMembers[i - 1].step) return false;
  }
  return true;
}
static_assert(QzAppMembersInOrder(), "kQzAppMembers: one row per member, in release order");

// What the Application holds for one object member.
struct QzAppSlot {
  // The member with the Application's one reference: for Form A and the accessors the object's own
  // IUnknown, otherwise the interface the member was made or queried for.
  IUnknown* unknown = nullptr;
  // The class object its maker made, for the internal accessors that give it without a reference;
  // the transaction observer lives here alone.
  void* object = nullptr;
  // Where the member keeps its pointer to this Application.
  CQzApplicationBase** link = nullptr;
  // Called with object right after the link is cleared, for a member that must let go of what
  // it holds for this Application then (null: nothing to do).
  void (*unlink)(void* object) = nullptr;
};
