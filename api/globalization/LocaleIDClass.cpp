/*
 * Turns script vectors of locale names into the null-terminated C string lists that
 * orderPreferredLocales reorders, and wraps the entries it moved to the front in a new string
 * vector. Nothing is kept between calls: the string copies live only for the duration of one call.
 */
#include "api/globalization/LocaleIDClass.h"

#include <string>
#include <vector>

#include "api/globalization/LocaleIDObject.h"
#include "api/globalization/LocaleMatch.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/NativeInstance.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// The elements as UTF-8 (a null element is the empty string).
std::vector<std::string> utf8Elements(ScriptObject* vector) {
    // An object that isn't a vector has a count of 0 and so yields an empty list, not an error.
    auto* elements = dynamic_cast<VectorBaseObject*>(vector);
    std::vector<std::string> texts;
    const uint32_t count = elements ? elements->getLength() : 0;
    for (uint32_t index = 0; index < count; ++index) {
        const Atom element = vector->getUintProperty(index);
        texts.push_back(isStringAtom(element) ? utf8Copy(atomString(element)) : std::string());
    }
    return texts;
}

// The pointers borrow from `texts`, which must outlive the result and stay unmodified. The closing
// null is how orderPreferredLocales finds the end.
std::vector<const char*> terminated(const std::vector<std::string>& texts) {
    std::vector<const char*> pointers;
    for (const std::string& text : texts) pointers.push_back(text.c_str());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

LocaleIDClass::LocaleIDClass(VTable* classVTable)
    : ClassClosure(classVTable, &createNativeInstance<LocaleIDObject>) {
    createVanillaPrototype();
}

ScriptObject* LocaleIDClass::determinePreferredLocales(ScriptObject* want, ScriptObject* have,
                                                       String* keyword) {
    if (!want) toplevel()->throwNullArgumentError("want");
    if (!have) toplevel()->throwNullArgumentError("have");
    if (!keyword) toplevel()->throwNullArgumentError("keyword");
    const std::vector<std::string> wantTexts = utf8Elements(want), haveTexts = utf8Elements(have);
    // Built from the named vectors above because the lists point into their strings; temporaries
    // would leave the pointers dangling.
    std::vector<const char*> wantList = terminated(wantTexts), haveList = terminated(haveTexts);
    const std::string keywordText = utf8Copy(keyword);
    coreplayer::globalization::GlobalizationStatus status = coreplayer::globalization::noError;
    const uint32_t count = coreplayer::globalization::orderPreferredLocales(wantList.data(), haveList.data(),
                                                                            keywordText.c_str(), &status);
    Toplevel* top = toplevel();
    ScriptObject* result = VectorClass::of(top)->newVector(top->builtinClass(Toplevel::kStringClass));
    // Only the first `count` entries of the reordered list matched; the rest are left out.
    for (uint32_t index = 0; index < count; ++index)
        result->setUintProperty(index, core()->newStringUTF8FromCString(haveList[index])->toAtom());
    return result;
}

}  // namespace Quenvar
