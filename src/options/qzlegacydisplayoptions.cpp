/*
 * Defines the shared Parent getter out of line, so both instantiations at the end must stay for
 * the classes to link.
 */
#include "qzlegacydisplayoptions.h"

#include "qzapplicationbase.h"

template <class I, ObjectTypeEnum kType>
HRESULT CQzLegacyDisplayOptionsT<I, kType>::get_Parent(IDispatch** parent) {
  return QzOptions::ParentForm1(*m_ownerLink, parent);
}

template class CQzLegacyDisplayOptionsT<ShadedDisplayOptions, kShadedDisplayOptionsObject>;
template class CQzLegacyDisplayOptionsT<WireframeDisplayOptions, kWireframeDisplayOptionsObject>;
