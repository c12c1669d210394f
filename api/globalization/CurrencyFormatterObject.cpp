/*
 * Runs the shared number formatter in the currency style, with the ISO code and the symbol stored
 * as two separate text attributes.
 */
#include "api/globalization/CurrencyFormatterObject.h"

#include "vm/core/String.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using namespace coreplayer::globalization;

void CurrencyFormatterObject::ctor(String* requestedLocaleIDName) {
    construct(requestedLocaleIDName, kCurrencyNumberStyle);
}

void CurrencyFormatterObject::setCurrency(String* currencyISOCode, String* currencySymbol) {
    if (!currencyISOCode) toplevel()->throwNullArgumentError("currencyISOCode");
    if (!currencySymbol) toplevel()->throwNullArgumentError("currencySymbol");
    setText(kCurrencyISOCode, currencyISOCode);
    // The test is for noError exactly, so even a warning on the code leaves the old symbol in
    // place.
    if (status == noError) setText(kCurrencySymbol, currencySymbol);
}

bool CurrencyFormatterObject::formattingWithCurrencySymbolIsSafe(String* requestedISOCode) {
    if (!requestedISOCode) toplevel()->throwNullArgumentError("requestedISOCode");
    String* code = text(kCurrencyISOCode);
    // Drops whatever status reading the code left.
    status = noError;
    // An empty request gives false even if the stored code is empty.
    return requestedISOCode->length() > 0 && code->equals(requestedISOCode);
}

}  // namespace Quenvar
