// The print spooler. On Linux the printers come from the stand-in registry (one key per test):
// HKEY_CURRENT_USER\Software\Talmaris\StandIn\Printers holds "Default" (the default printer's
// name) and "SpoolFolder"; each subkey is a printer by name with "Driver", "Port" and the DEVMODE
// defaults as DWORDs: "Copies", "Orientation", "PaperSize", "PaperLength", "PaperWidth",
// "DefaultSource", "Color", "DriverExtra" (that many bytes after the DEVMODE, each its index
// modulo 256), "Size" (dmSize, else sizeof(DEVMODEW)) and "NoDevMode" (1: level 2 information
// without a DEVMODE). A job is one file in the spool folder, named "job<n>.prn" by the spooler.
#pragma once

#include <windows.h>

typedef struct _PRINTER_INFO_2W {
  LPWSTR pServerName;
  LPWSTR pPrinterName;
  LPWSTR pShareName;
  LPWSTR pPortName;
  LPWSTR pDriverName;
  LPWSTR pComment;
  LPWSTR pLocation;
  LPDEVMODEW pDevMode;
  LPWSTR pSepFile;
  LPWSTR pPrintProcessor;
  LPWSTR pDatatype;
  LPWSTR pParameters;
  PVOID pSecurityDescriptor;
  DWORD Attributes;
  DWORD Priority;
  DWORD DefaultPriority;
  DWORD StartTime;
  DWORD UntilTime;
  DWORD Status;
  DWORD cJobs;
  DWORD AveragePPM;
} PRINTER_INFO_2W, *PPRINTER_INFO_2W, *LPPRINTER_INFO_2W;

typedef struct _DOC_INFO_1W {
  LPWSTR pDocName;
  LPWSTR pOutputFile;
  LPWSTR pDatatype;
} DOC_INFO_1W, *PDOC_INFO_1W;

typedef struct _PRINTER_DEFAULTSW {
  LPWSTR pDatatype;
  LPDEVMODEW pDevMode;
  DWORD DesiredAccess;
} PRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

extern "C" {
// A name not in the list: FALSE, ERROR_INVALID_PRINTER_NAME. Fault point "OpenPrinterW".
BOOL OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
BOOL ClosePrinter(HANDLE hPrinter);
// Level 2 only: *pcbNeeded the bytes the record and its strings take; a smaller buffer FALSE,
// ERROR_INSUFFICIENT_BUFFER.
BOOL GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
// fMode 0: the bytes a DEVMODE with its driver data takes; DM_OUT_BUFFER: the printer's defaults
// written to pDevModeOutput, IDOK (1). A negative value on failure. Fault point
// "DocumentPropertiesW".
LONG DocumentPropertiesW(HWND hWnd, HANDLE hPrinter, LPWSTR pDeviceName, PDEVMODEW pDevModeOutput,
                         PDEVMODEW pDevModeInput, DWORD fMode);
BOOL GetDefaultPrinterW(LPWSTR pszBuffer, LPDWORD pcchBuffer);
// Level 1: a new job file; its id, 0 on failure. Logged to "spooler".
DWORD StartDocPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pDocInfo);
BOOL WritePrinter(HANDLE hPrinter, LPVOID pBuf, DWORD cbBuf, LPDWORD pcWritten);
BOOL EndDocPrinter(HANDLE hPrinter);
}
