#pragma once
// The native half of a DateTimeFormatter: its date format record (styles or a custom
// pattern over the locale pair) and the status of the last operation.

#include "api/globalization/DateFormatService.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

class String;

class DateTimeFormatterObject : public ScriptObject {
public:
    DateTimeFormatterObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
    ~DateTimeFormatterObject() override;

    // ----- natives
    // TypeError 2007 for a null argument or no record ("custom" too); ArgumentError 2008
    // for a style that is not one of the constants.
    void ctor(String* requestedLocaleIDName, String* dateStyle, String* timeStyle);
    void setDateTimeStyles(String* dateStyle, String* timeStyle);
    String* getDateStyle() { return styleName(1); }
    String* getTimeStyle() { return styleName(2); }
    void setDateTimePattern(String* pattern);
    String* getDateTimePattern();
    // TypeError 2007 naming "dateTime" for null; the empty string after an error.
    String* formatImplementation(ScriptObject* dateTime, bool utc);
    ScriptObject* getMonthNames(String* nameStyle, String* context) {
        return names(nameStyle, context, true);
    }
    ScriptObject* getWeekdayNames(String* nameStyle, String* context) {
        return names(nameStyle, context, false);
    }
    int32_t getFirstWeekday();
    String* get_lastOperationStatus();
    String* get_requestedLocaleIDName();
    String* get_actualLocaleIDName();

private:
    uint32_t styleCode(String* name);
    String* styleName(uint32_t selector);
    ScriptObject* names(String* nameStyle, String* context, bool months);

    coreplayer::globalization::DateFormatRecord* m_formatter = nullptr;  // owned
    coreplayer::globalization::GlobalizationStatus m_lastOperationStatus = coreplayer::globalization::noError;
};

}  // namespace Quenvar
