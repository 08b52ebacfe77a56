// The framework's performance metrics: named timers on a steady clock and named memory dumps,
// read back as numbers or as XML. Main thread only.
#pragma once

#include <utxresult.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "svxnotxnrequest.h"

class FWxPerformanceMetricsUtil {
 public:
  static FWxPerformanceMetricsUtil& Instance();

  struct Timer {
    std::chrono::steady_clock::time_point start;
    int64_t logged = 0;  // the sum of the values LogElapsedTime added, in milliseconds
    int logCount = 0;
  };
  struct MemoryDump {
    uint64_t resident = 0, peakResident = 0, privateData = 0;
  };

  // (Re)starts the timer.
  void StartTimer(const std::wstring& name);
  // Adds the timer's current value to its record; a timer never started fails.
  UTxResult LogElapsedTime(const std::wstring& name);
  // Stores the process's three memory figures under the name.
  void DumpMemory(const std::wstring& name);
  // Milliseconds since the timer's start; a name never started fails (out untouched).
  UTxResult GetElapsedTime(const std::wstring& name, LONG* milliseconds) const;
  // The figures stored under the name; a name never dumped fails.
  UTxResult GetMemoryStats(const std::wstring& name, uint64_t* resident, uint64_t* peakResident,
                           uint64_t* privateData) const;

  const std::map<std::wstring, Timer>& Timers() const { return m_timers; }
  const std::map<std::wstring, MemoryDump>& Dumps() const { return m_dumps; }

  // One child per timer and per dump, names as attribute values. Any element type with
  // SetAttribute and AppendChild (FBxXmlElement), so the framework needs no XML library.
  template <class Element>
  UTxResult DumpXML(Element& root) const;

  void Reset();

 private:
  std::map<std::wstring, Timer> m_timers;
  std::map<std::wstring, MemoryDump> m_dumps;
};

template <class Element>
UTxResult FWxPerformanceMetricsUtil::DumpXML(Element& root) const {
  const auto now = std::chrono::steady_clock::now();
  for (const auto& [name, timer] : m_timers) {
    Element child(L"Timer");
    child.SetAttribute(L"Name", name);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - timer.start).count();
    child.SetAttribute(L"Elapsed", std::to_wstring(elapsed));
    child.SetAttribute(L"Logged", std::to_wstring(timer.logged));
    child.SetAttribute(L"LogCount", std::to_wstring(timer.logCount));
    root.AppendChild(std::move(child));
  }
  for (const auto& [name, dump] : m_dumps) {
    Element child(L"Memory");
    child.SetAttribute(L"Name", name);
    child.SetAttribute(L"Resident", std::to_wstring(dump.resident));
    child.SetAttribute(L"PeakResident", std::to_wstring(dump.peakResident));
    child.SetAttribute(L"PrivateData", std::to_wstring(dump.privateData));
    root.AppendChild(std::move(child));
  }
  return UTxResult::Success();
}

// The three requests that the Application runs through SVxApp::ProcessNoTxnRequest.
class FWxPerformanceTimerStartRequest : public SVxNoTxnRequest {
 public:
  explicit FWxPerformanceTimerStartRequest(std::wstring name) : m_name(std::move(name)) {}
  std::string Name() const override { return "FWxPerformanceTimerStartRequest"; }
  UTxResult _Execute(FWxSceneDoc*) override;

 private:
  std::wstring m_name;
};

class FWxPerformanceTimerElapsedRequest : public SVxNoTxnRequest {
 public:
  explicit FWxPerformanceTimerElapsedRequest(std::wstring name) : m_name(std::move(name)) {}
  std::string Name() const override { return "FWxPerformanceTimerElapsedRequest"; }
  UTxResult _Execute(FWxSceneDoc*) override;

 private:
  std::wstring m_name;
};

class FWxPerformanceMemoryDumpRequest : public SVxNoTxnRequest {
 public:
  explicit FWxPerformanceMemoryDumpRequest(std::wstring name) : m_name(std::move(name)) {}
  std::string Name() const override { return "FWxPerformanceMemoryDumpRequest"; }
  UTxResult _Execute(FWxSceneDoc*) override;

 private:
  std::wstring m_name;
};
