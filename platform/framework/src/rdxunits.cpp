/*
 * Turns lengths from the database into a document's own length unit, picked by the name in the
 * document's record.
 */
#include "rdxunits.h"

#include "fwxscenedoc.h"
#include "rsedocumentfile.h"
#include "ufrxrep.h"

namespace {

RDxLengthUnit UnitNamed(const std::wstring& name) {
  const RSeDocumentFile::LengthUnit* unit = RSeDocumentFile::FindLengthUnit(name);
  // An unknown name falls back to a default lookup. That one has to succeed, because its result is
  // used without a test.
  if (!unit) unit = RSeDocumentFile::FindLengthUnit(L"");
  return RDxLengthUnit(unit->name, unit->centimetres);
}

}  // namespace

// Database lengths are in centimetres, so a unit of 2.54 centimetres turns 5.08 into 2.
double RDxLengthUnit::ConvertFromDatabase(const RDxUnitContext&, double value) const { return value / m_centimetres; }

RDxUnitManager::RDxUnitManager(const std::wstring& lengthUnit) : m_system(RDxUnitSystem(UnitNamed(lengthUnit))) {}

RDxUnitManager* FWxSceneDoc::GetUnitManager() {
  // Built at the first call and then kept, so a later change to the record's unit is not picked up
  // here.
  if (!m_units) m_units = std::make_shared<RDxUnitManager>(m_rep ? m_rep->Record().lengthUnit : std::wstring());
  return m_units.get();
}
