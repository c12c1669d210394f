#pragma once
// The native half of a Collator: its collation record (locale pair and options) and the
// status of the last operation that reports one.

#include "api/globalization/CollatorService.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class String;

class CollatorObject : public ScriptObject {
public:
    CollatorObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    ~CollatorObject() override;

    // ----- natives
    // TypeError 2007 for a null argument or when no collator can be made; ArgumentError
    // 1508 for a mode that is not the constant "sorting" or "matching".
    void ctor(String* requestedLocaleIDName, String* initialMode);
    int32_t compare(String* string1, String* string2);
    bool equals(String* string1, String* string2);
    bool get_ignoreCase() { return option(coreplayer::globalization::kIgnoreCase); }
    bool get_ignoreDiacritics() { return option(coreplayer::globalization::kIgnoreDiacritics); }
    bool get_ignoreKanaType() { return option(coreplayer::globalization::kIgnoreKanaType); }
    bool get_ignoreCharacterWidth() { return option(coreplayer::globalization::kIgnoreCharacterWidth); }
    bool get_ignoreSymbols() { return option(coreplayer::globalization::kIgnoreSymbols); }
    bool get_numericComparison() { return option(coreplayer::globalization::kNumericComparison); }
    void set_ignoreCase(bool on) { setOption(coreplayer::globalization::kIgnoreCase, on); }
    void set_ignoreDiacritics(bool on) { setOption(coreplayer::globalization::kIgnoreDiacritics, on); }
    void set_ignoreKanaType(bool on) { setOption(coreplayer::globalization::kIgnoreKanaType, on); }
    void set_ignoreCharacterWidth(bool on) {
        setOption(coreplayer::globalization::kIgnoreCharacterWidth, on);
    }
    void set_ignoreSymbols(bool on) { setOption(coreplayer::globalization::kIgnoreSymbols, on); }
    void set_numericComparison(bool on) { setOption(coreplayer::globalization::kNumericComparison, on); }
    String* get_lastOperationStatus();
    String* get_requestedLocaleIDName();
    String* get_actualLocaleIDName();

private:
    bool option(uint32_t bit);
    void setOption(uint32_t bit, bool on);

    coreplayer::globalization::CollatorRecord* m_collator = nullptr;  // owned
    coreplayer::globalization::GlobalizationStatus m_lastOperationStatus = coreplayer::globalization::noError;
};

}  // namespace Quenvar
