#include "api/globalization/NumberFormatterObject.h"

namespace Quenvar {

void NumberFormatterObject::ctor(String* requestedLocaleIDName) {
    construct(this, requestedLocaleIDName, coreplayer::globalization::kDecimalNumberStyle);
}

}  // namespace Quenvar
