// Units of a document: its unit manager gives the current unit system, whose length unit converts
// database lengths (centimetres) into the document's length unit (from its file, millimetre by
// default).
#pragma once

#include <string>

class RDxUnitManager;

// The conversions' context: the unit manager they are asked through.
class RDxUnitContext {
 public:
  explicit RDxUnitContext(RDxUnitManager& manager) : m_manager(manager) {}
  RDxUnitManager& Manager() const { return m_manager; }

 private:
  RDxUnitManager& m_manager;
};

class RDxLengthUnit {
 public:
  RDxLengthUnit(std::wstring name, double centimetres) : m_name(std::move(name)), m_centimetres(centimetres) {}
  virtual ~RDxLengthUnit() = default;
  const std::wstring& Name() const { return m_name; }
  // A database length (centimetres) in this unit.
  virtual double ConvertFromDatabase(const RDxUnitContext& context, double value) const;

 private:
  std::wstring m_name;
  double m_centimetres;
};

class RDxUnitSystem {
 public:
  explicit RDxUnitSystem(RDxLengthUnit length) : m_length(std::move(length)) {}
  const RDxLengthUnit& Length() const { return m_length; }

 private:
  RDxLengthUnit m_length;
};

// The unit systems of a document and which one is current (one here: the document's).
class RDxUnitSystemManager {
 public:
  explicit RDxUnitSystemManager(RDxUnitSystem current) : m_current(std::move(current)) {}
  const RDxUnitSystem& Current() const { return m_current; }

 private:
  RDxUnitSystem m_current;
};

class RDxUnitManager {
 public:
  // The unit manager of a document whose file names lengthUnit ("" or an unknown name: millimetre).
  explicit RDxUnitManager(const std::wstring& lengthUnit);
  RDxUnitSystemManager& System() { return m_system; }

 private:
  RDxUnitSystemManager m_system;
};
