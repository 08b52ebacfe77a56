// A software version record: the running software's (Software) or one read back from a file.
//
// The running software's record comes from the project's version (major.minor.servicePack.rebuild),
// the build number and the release intent (0 for a production release, else the number of the
// beta), through the generated qzversion.h. Copyable; no state beyond its fields.
#pragma once

#include <cstdint>
#include <string>

class UTxVersionInfo {
 public:
  struct Fields {
    uint32_t majorRelease = 0;
    uint32_t minorRelease = 0;
    uint32_t servicePack = 0;
    uint32_t intent = 0;  // the beta's number; 0 for a production release
    uint32_t buildIdentifier = 0;
    // The build identifier as releases before the 32-bit identifier recorded it (16 bits; larger
    // identifiers read as 0xFFFF there).
    uint32_t backwardCompatibleBuildIdentifier = 0;
    uint32_t moo = 0;  // the release ordinal file-format checks compare: major * 100 + minor
    uint32_t debugOnlyNumber = 0;  // 1 marks a build not made for release (no NDEBUG)
    uint32_t rebuildNumber = 0;
  };

  // blank true: every field 0, ready to be filled from a file; false: the running software's.
  explicit UTxVersionInfo(bool blank) : m_fields(blank ? Fields{} : Software(false).m_fields) {}
  explicit UTxVersionInfo(const Fields& fields) : m_fields(fields) {}

  // The running software. asSaved: the record as files store it, without the debug-only number, so
  // that a file saved by a debug build compares equal to one of the release build.
  static UTxVersionInfo Software(bool asSaved);

  uint32_t MajorRelease() const { return m_fields.majorRelease; }
  uint32_t MinorRelease() const { return m_fields.minorRelease; }
  uint32_t ServicePack() const { return m_fields.servicePack; }
  uint32_t Intent() const { return m_fields.intent; }
  bool IsBeta() const { return m_fields.intent != 0; }
  bool IsProduction() const { return m_fields.intent == 0 && !IsBlank(); }
  uint32_t UniqueBuildIdentifier() const { return m_fields.buildIdentifier; }
  uint32_t BackwardCompatibleUniqueBuildIdentifier() const { return m_fields.backwardCompatibleBuildIdentifier; }
  uint32_t Moo() const { return m_fields.moo; }
  uint32_t DebugOnlyNumber() const { return m_fields.debugOnlyNumber; }
  uint32_t RebuildNumber() const { return m_fields.rebuildNumber; }
  // Nothing known: major, minor and build all 0.
  bool IsBlank() const { return m_fields.majorRelease == 0 && m_fields.minorRelease == 0 && m_fields.buildIdentifier == 0; }

  // "Build <n>, Release <major>.<minor>[ SP<n>][ Beta <n>]"; empty for a blank record.
  std::wstring VersionInfoLabel() const;

  const Fields& GetFields() const { return m_fields; }
  void SetFields(const Fields& fields) { m_fields = fields; }

  // The 16-bit form of a build identifier.
  static uint32_t BackwardCompatible(uint32_t buildIdentifier) {
    return buildIdentifier <= 0xFFFF ? buildIdentifier : 0xFFFF;
  }

 private:
  Fields m_fields;
};
