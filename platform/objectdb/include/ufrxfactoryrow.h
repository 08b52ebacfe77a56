// A row of a factory document's table: one model-state member (UFRxRep::CreateLODMember) that the
// factory generates. Rows are plain values; two rows are equal when they name the same member.
#pragma once

#include <string>

class UFRxRep;

class UFRxFactoryRow {
 public:
  UFRxFactoryRow() = default;
  // The member's row: its model state is the name and the field, its open name the path. Not yet
  // elaborated.
  explicit UFRxFactoryRow(const UFRxRep* member);
  UFRxFactoryRow(std::wstring memberName, std::wstring memberPath, std::wstring memberField, bool elaboratedAndUpToDate)
      : m_name(std::move(memberName)),
        m_path(std::move(memberPath)),
        m_field(std::move(memberField)),
        m_upToDate(elaboratedAndUpToDate) {}

  const std::wstring& GetMemberName() const { return m_name; }
  // The file the member is generated into.
  const std::wstring& GetMemberPath() const { return m_path; }
  // The row's member field; empty for a row that generates nothing.
  const std::wstring& GetMemberField() const { return m_field; }
  void SetMemberField(std::wstring field) { m_field = std::move(field); }
  // Generated and not changed since.
  bool IsElaboratedAndUpToDate() const { return m_upToDate; }
  void SetElaboratedAndUpToDate(bool upToDate) { m_upToDate = upToDate; }

  bool operator==(const UFRxFactoryRow& other) const { return m_name == other.m_name && m_path == other.m_path; }

 private:
  std::wstring m_name;
  std::wstring m_path;
  std::wstring m_field;
  bool m_upToDate = false;
};
