#pragma once
// The native halves of the text-engine value objects. Every enumerated property is kept
// as its code and read back as its interned name; a setter checks before it changes
// anything. A locked description or format refuses every setter, `locked` included
// (IllegalOperationError 2185 and 2184), so it never unlocks; assigning a description
// to a format locks the description.
//
// Errors of the setters: TypeError 2007 naming the property for a null string or
// description, ArgumentError 2008 naming it for a name outside its list, ArgumentError
// 2004 for a negative font size or tab position.

#include <cstddef>
#include <cstdint>

#include "base/memory/GCMember.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/ScriptObject.h"

namespace Quenvar {

// An enumerated property's name with the code the layout stages take.
struct EngineName {
    uint32_t code;
    const char* name;
};

// The code of `value` among `names`: TypeError 2007 for null, ArgumentError 2008 for a
// name not in the list, both naming `property`.
uint32_t engineNameCode(Toplevel* toplevel, String* value, const EngineName* names, size_t count,
                        const char* property);
// The interned name of `code`, null when no entry has it.
String* engineCodeName(AvmCore* core, uint32_t code, const EngineName* names, size_t count);

class FontDescriptionObject : public ScriptObject {
public:
    FontDescriptionObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Codes: rendering 0 "cff", 1 "normal"; lookup 0 "device", 1 "embeddedCFF"; posture
    // 0 "normal", 1 "italic"; weight 0 "normal", 1 "bold"; hinting 0 "none", 1
    // "horizontalStem".
    uint32_t renderingMode = 0;
    uint32_t fontLookup = 0;
    uint32_t fontPosture = 0;
    uint32_t fontWeight = 0;
    uint32_t cffHinting = 0;
    bool locked = false;
    String* fontName() const { return m_fontName; }
    // Locks without the check a script's setter makes.
    void lock() { locked = true; }

    // ----- natives
    String* get_cffHinting();
    void set_cffHinting(String* value);
    String* get_fontLookup();
    void set_fontLookup(String* value);
    String* get_fontName();
    void set_fontName(String* value);
    String* get_fontPosture();
    void set_fontPosture(String* value);
    String* get_fontWeight();
    void set_fontWeight(String* value);
    bool get_locked() { return locked; }
    void set_locked(bool value);
    String* get_renderingMode();
    void set_renderingMode(String* value);

private:
    void checkUnlocked();
    Zunder::RCMember<String> m_fontName;
};

class ElementFormatObject : public ScriptObject {
public:
    ElementFormatObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // Codes as the layout stages take them: baselines 0 "ideographicTop",
    // 1 "ideographicCenter", 2 "ideographicBottom", 3 "roman", 4 "ascent", 5 "descent",
    // 6 "useDominantBaseline"; case 0 "default", 1 "title", 2 "caps", 3 "smallCaps",
    // 4 "uppercase", 5 "lowercase", 6 "capsAndSmallCaps"; breaks 0 "auto", 1 "none",
    // 2 "any", 3 "all"; digit case 0 "default", 1 "lining", 2 "oldStyle"; digit width
    // 0 "default", 1 "proportional", 2 "tabular"; ligature levels as nested masks 0
    // "none", 1 "minimum", 3 "common", 7 "uncommon", 15 "exotic"; kerning 0 "off", 1
    // "on", 2 "auto"; rotation 0 "rotate0", 1 "rotate270", 2 "rotate180", 3 "rotate90",
    // 4 "auto".
    uint32_t alignmentBaseline = 0;
    double alpha = 0;
    double baselineShift = 0;
    uint32_t color = 0;
    uint32_t dominantBaseline = 0;
    double fontSize = 0;
    double trackingRight = 0;
    double trackingLeft = 0;
    uint32_t typographicCase = 0;
    uint32_t breakOpportunity = 0;
    uint32_t digitCase = 0;
    uint32_t digitWidth = 0;
    uint32_t ligatureLevel = 0;
    uint32_t kerning = 0;
    uint32_t textRotation = 0;
    bool locked = false;
    FontDescriptionObject* fontDescription() const { return m_fontDescription; }
    String* locale() const { return m_locale; }
    void lock() { locked = true; }

    // ----- natives
    String* get_alignmentBaseline();
    void set_alignmentBaseline(String* value);
    double get_alpha() { return alpha; }
    void set_alpha(double value);
    double get_baselineShift() { return baselineShift; }
    void set_baselineShift(double value);
    String* get_breakOpportunity();
    void set_breakOpportunity(String* value);
    uint32_t get_color() { return color; }
    void set_color(uint32_t value);
    String* get_digitCase();
    void set_digitCase(String* value);
    String* get_digitWidth();
    void set_digitWidth(String* value);
    String* get_dominantBaseline();
    void set_dominantBaseline(String* value);
    FontDescriptionObject* get_fontDescription() { return m_fontDescription; }
    void set_fontDescription(FontDescriptionObject* value);
    double get_fontSize() { return fontSize; }
    void set_fontSize(double value);
    String* get_kerning();
    void set_kerning(String* value);
    String* get_ligatureLevel();
    void set_ligatureLevel(String* value);
    String* get_locale() { return m_locale; }
    void set_locale(String* value);
    bool get_locked() { return locked; }
    void set_locked(bool value);
    String* get_textRotation();
    void set_textRotation(String* value);
    double get_trackingLeft() { return trackingLeft; }
    void set_trackingLeft(double value);
    double get_trackingRight() { return trackingRight; }
    void set_trackingRight(double value);
    String* get_typographicCase();
    void set_typographicCase(String* value);
    // The metrics of the format's font at its size (TextEngineFontQueries.cpp).
    ScriptObject* getFontMetrics();

private:
    void checkUnlocked();
    Zunder::RCMember<FontDescriptionObject> m_fontDescription;
    Zunder::RCMember<String> m_locale;
};

class TabStopObject : public ScriptObject {
public:
    TabStopObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    // 0 "start", 1 "center", 2 "end", 3 "decimal".
    uint32_t alignment = 0;
    double position = 0;
    String* decimalAlignmentToken() const { return m_token; }

    // ----- natives
    String* get_alignment();
    void set_alignment(String* value);
    String* get_decimalAlignmentToken() { return m_token; }
    void set_decimalAlignmentToken(String* value);
    double get_position() { return position; }
    void set_position(double value);

private:
    Zunder::RCMember<String> m_token;
};

// A justifier's locale and line justification (0 "unjustified", 1 "allButLast",
// 2 "allIncludingLast", 3 "allButMandatoryBreak"). The spacings of a space justifier
// keep 0 <= minimum <= optimum <= maximum (ArgumentError 2004 otherwise); an East Asian
// justifier's style is 0 "pushInKinsoku", 1 "pushOutOnly", 2 "prioritizeLeastAdjustment".
class TextJustifierObject : public ScriptObject {
public:
    TextJustifierObject(VTable* vtable, ScriptObject* delegate);
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    uint32_t lineJustification = 0;

    // ----- natives
    String* get_locale() { return m_locale; }
    void setLocale(String* value);
    String* get_lineJustification();
    void set_lineJustification(String* value);

private:
    Zunder::RCMember<String> m_locale;
};

class SpaceJustifierObject : public TextJustifierObject {
public:
    SpaceJustifierObject(VTable* vtable, ScriptObject* delegate);

    bool letterSpacing = false;
    double minimumSpacing = 0.5;
    double optimumSpacing = 1.0;
    double maximumSpacing = 1.5;

    // ----- natives
    bool get_letterSpacing() { return letterSpacing; }
    void set_letterSpacing(bool value) { letterSpacing = value; }
    double get_minimumSpacing() { return minimumSpacing; }
    void set_minimumSpacing(double value);
    double get_optimumSpacing() { return optimumSpacing; }
    void set_optimumSpacing(double value);
    double get_maximumSpacing() { return maximumSpacing; }
    void set_maximumSpacing(double value);
    void cloneSpacing(SpaceJustifierObject* source);
};

class EastAsianJustifierObject : public TextJustifierObject {
public:
    EastAsianJustifierObject(VTable* vtable, ScriptObject* delegate);

    uint32_t justificationStyle = 0;
    bool composeTrailingIdeographicSpaces = false;

    // ----- natives
    String* get_justificationStyle();
    void set_justificationStyle(String* value);
    bool get_composeTrailingIdeographicSpaces() { return composeTrailingIdeographicSpaces; }
    void set_composeTrailingIdeographicSpaces(bool value) { composeTrailingIdeographicSpaces = value; }
};

// The class objects: plain classes whose prototype is a new empty Object.
class FontDescriptionClass : public ClassClosure {
public:
    explicit FontDescriptionClass(VTable* classVTable);

    // ----- natives (TextEngineFontQueries.cpp)
    // Whether a font of the movie embeds that name and style with outlines that open.
    bool isFontCompatible(String* fontName, String* fontWeight, String* fontPosture);
    // Whether the device has a font of that name and style.
    bool isDeviceFontCompatible(String* fontName, String* fontWeight, String* fontPosture);
};

class ElementFormatClass : public ClassClosure {
public:
    explicit ElementFormatClass(VTable* classVTable);
};

class TabStopClass : public ClassClosure {
public:
    explicit TabStopClass(VTable* classVTable);
};

class TextJustifierClass : public ClassClosure {
public:
    explicit TextJustifierClass(VTable* classVTable);
};

class SpaceJustifierClass : public ClassClosure {
public:
    explicit SpaceJustifierClass(VTable* classVTable);
};

class EastAsianJustifierClass : public ClassClosure {
public:
    explicit EastAsianJustifierClass(VTable* classVTable);
};

}  // namespace Quenvar
