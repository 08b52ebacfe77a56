// VBA's extensibility objects as the host stand-in hands them out: projects, one project,
// components, one component, the editor's automation object and VBA's runtime object. Each is an
// IDispatch with an id of its own; callers reach what the objects hold through the framework's VBA
// services (fwxvbautil.h), not through these interfaces. Late-bound, a project and a component
// answer Name and Type, the two collections Count, the editor VBProjects, the runtime VBE.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include "qziid.h"

// {3B0F5A7C-1E2D-4C6B-9A8F-7D6E5C4B3A21}
inline constexpr IID IID__VBProjects = {0x3B0F5A7C, 0x1E2D, 0x4C6B, {0x9A, 0x8F, 0x7D, 0x6E, 0x5C, 0x4B, 0x3A, 0x21}};
// {3B0F5A7C-1E2D-4C6B-9A8F-7D6E5C4B3A22}
inline constexpr IID IID__VBProject = {0x3B0F5A7C, 0x1E2D, 0x4C6B, {0x9A, 0x8F, 0x7D, 0x6E, 0x5C, 0x4B, 0x3A, 0x22}};
// {3B0F5A7C-1E2D-4C6B-9A8F-7D6E5C4B3A23}
inline constexpr IID IID__VBComponents = {0x3B0F5A7C, 0x1E2D, 0x4C6B, {0x9A, 0x8F, 0x7D, 0x6E, 0x5C, 0x4B, 0x3A, 0x23}};
// {3B0F5A7C-1E2D-4C6B-9A8F-7D6E5C4B3A24}
inline constexpr IID IID__VBComponent = {0x3B0F5A7C, 0x1E2D, 0x4C6B, {0x9A, 0x8F, 0x7D, 0x6E, 0x5C, 0x4B, 0x3A, 0x24}};

// {3B0F5A7C-1E2D-4C6B-9A8F-7D6E5C4B3A25}
inline constexpr IID IID_VBE = {0x3B0F5A7C, 0x1E2D, 0x4C6B, {0x9A, 0x8F, 0x7D, 0x6E, 0x5C, 0x4B, 0x3A, 0x25}};
// {3B0F5A7C-1E2D-4C6B-9A8F-7D6E5C4B3A26}
inline constexpr IID IID_VBARuntime = {0x3B0F5A7C, 0x1E2D, 0x4C6B, {0x9A, 0x8F, 0x7D, 0x6E, 0x5C, 0x4B, 0x3A, 0x26}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

struct _VBProjects : public IDispatch {};
struct _VBProject : public IDispatch {};
struct _VBComponents : public IDispatch {};
struct _VBComponent : public IDispatch {};
struct VBE : public IDispatch {};
struct VBARuntime : public IDispatch {};

#pragma GCC diagnostic pop

QZ_DECLARE_IID(_VBProjects, IID__VBProjects);
QZ_DECLARE_IID(_VBProject, IID__VBProject);
QZ_DECLARE_IID(_VBComponents, IID__VBComponents);
QZ_DECLARE_IID(_VBComponent, IID__VBComponent);
QZ_DECLARE_IID(VBE, IID_VBE);
QZ_DECLARE_IID(VBARuntime, IID_VBARuntime);

// vbext_ComponentType values the host uses.
enum : LONG { vbext_ct_StdModule = 1, vbext_ct_ClassModule = 2, vbext_ct_Document = 100 };
