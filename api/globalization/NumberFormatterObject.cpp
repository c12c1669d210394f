#include "api/globalization/NumberFormatterObject.h"

namespace Quenvar {

void NumberFormatterObject::ctor(String* requestedLocaleIDName) {
    construct(requestedLocaleIDName, coreplayer::globalization::kDecimalNumberStyle);
}

}  // namespace Quenvar
