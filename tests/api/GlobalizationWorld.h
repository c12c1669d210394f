#pragma once
// What the globalization tests share: a player's world with the platform's own locale
// list and an en_US current locale around each test, UTF-8 texts in and out, and the
// elements of a Vector.<String> as texts.

#include <string>
#include <vector>

#include "api/globalization/LocaleMatch.h"
#include "host/corefoundation/CFLocale.h"
#include "tests/api/CorePlayerWorld.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/Utf8StringHolder.h"

namespace Quenvar {

template <class World>
std::vector<std::string> vectorTexts(World& world, Atom vector) {
    auto* list = dynamic_cast<VectorBaseObject*>(atomObject(vector));
    std::vector<std::string> texts;
    for (uint32_t i = 0; list && i < list->getLength(); ++i)
        texts.push_back(world.textOf(list->getUintProperty(i)));
    return texts;
}

class GlobalizationWorldTest : public CorePlayerWorldTest {
protected:
    void SetUp() override {
        CorePlayerWorldTest::SetUp();
        usePlatformLocales();
    }
    void TearDown() override {
        usePlatformLocales();
        CorePlayerWorldTest::TearDown();
    }
    static void usePlatformLocales() {
        host::CFLocaleSetAvailableIdentifiers({});
        host::CFLocaleSetCurrentIdentifier("en_US");
        coreplayer::globalization::releaseAvailableLocales();
    }
    // Interned, as a script's string constants are.
    Atom utf8(const char* value) {
        return keep(core->internString(core->newStringUTF8FromCString(value))->toAtom());
    }
    std::string utf8Of(Atom value) { return utf8Copy(core->convertToString(value)); }
    std::string status(Atom object) { return textOf(get(object, "lastOperationStatus")); }
    std::vector<std::string> textsOf(Atom vector) { return vectorTexts(*this, vector); }
};

}  // namespace Quenvar
