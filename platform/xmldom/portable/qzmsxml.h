// The MSXML 6.0 DOM on both targets: the system's on Windows, the stand-in of platform/xmldom on
// Linux, under the same class id and interfaces, so that callers are written once.
//
// The cross headers declare the interfaces but neither the DOMDocument60 class id nor the id of
// IXMLDOMDocument2; qzmsxmlids.cpp defines those two on Windows.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#include <msxml2.h>
EXTERN_C const CLSID CLSID_DOMDocument60;
EXTERN_C const IID IID_IXMLDOMDocument2;
#else
#include <msxml6.h>
#endif

#include <qziid.h>

QZ_DECLARE_IID(IXMLDOMNode, IID_IXMLDOMNode);
QZ_DECLARE_IID(IXMLDOMDocument, IID_IXMLDOMDocument);
QZ_DECLARE_IID(IXMLDOMDocument2, IID_IXMLDOMDocument2);
QZ_DECLARE_IID(IXMLDOMNodeList, IID_IXMLDOMNodeList);
QZ_DECLARE_IID(IXMLDOMElement, IID_IXMLDOMElement);
QZ_DECLARE_IID(IXMLDOMParseError, IID_IXMLDOMParseError);
