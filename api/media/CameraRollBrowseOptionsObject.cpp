#include "api/media/CameraRollBrowseOptionsObject.h"

#include <cmath>

#include "ApiConstants.h"
#include "api/ApiClassLookup.h"
#include "api/geom/RectangleObject.h"
#include "player/script/PlayerErrorId.h"
#include "vm/core/Atom.h"
#include "vm/core/ErrorId.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

CameraRollBrowseOptionsObject::CameraRollBrowseOptionsObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

double CameraRollBrowseOptionsObject::checkedSize(double value) {
    if (std::isnan(value) || value < 0) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    return value;
}

void CameraRollBrowseOptionsObject::set_width(double value) {
    m_width = checkedSize(value);
}

void CameraRollBrowseOptionsObject::set_height(double value) {
    m_height = checkedSize(value);
}

ScriptObject* CameraRollBrowseOptionsObject::get_origin() {
    return constructBlockClass(
        toplevel(), ClassBlock::Api, abcblock::Api::vantor_geom_Rectangle::classIndex,
        {intToAtom(m_origin.xmin), intToAtom(m_origin.ymin), intToAtom(m_origin.xmax - m_origin.xmin),
         intToAtom(m_origin.ymax - m_origin.ymin)});
}

// A null origin is refused like the other invalid ones.
void CameraRollBrowseOptionsObject::set_origin(ScriptObject* value) {
    auto* rect = dynamic_cast<RectangleObject*>(value);
    const bool valid = rect && !std::isnan(rect->m_slots.x) && !std::isnan(rect->m_slots.y) &&
                       !std::isnan(rect->m_slots.width) && !std::isnan(rect->m_slots.height) &&
                       rect->m_slots.width >= 0 && rect->m_slots.height >= 0;
    if (!valid) toplevel()->throwArgumentError(ErrorId::InvalidParam);
    m_origin = rect->toSRECT();
}

}  // namespace Quenvar
