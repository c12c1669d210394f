/*
 * Splits a locale name into language, script and region, and formats the stored parts back into
 * names. A small state machine decides which part each token is, and the token is copied in that
 * part's letter case. A last step then fills in or overrides the script from the language and
 * region. The formatters compare the stored parts exactly, so they depend on the case that parsing
 * set.
 */
#include "base/platform/LocaleId.h"

#include <cstring>
#include <initializer_list>

namespace Zunder {

namespace {

bool isAsciiAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}
char asciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// Exact, case-sensitive comparison; `text` must not be null.
bool isOneOf(const char* text, std::initializer_list<const char*> choices) {
    for (const char* choice : choices)
        if (std::strcmp(text, choice) == 0) return true;
    return false;
}

enum class Field { Language, Script, Region };

// Parser states: 0 nothing read, 1 after the language, 2 after the script, 3 after the
// region. Returns false for a token no state accepts.
bool acceptToken(int& state, int length, Field& field) {
    // Length alone tells a script (4) from a language or region (2 or 3); the state tells those
    // two apart.
    const bool shortToken = length == 2 || length == 3;
    if (state == 0 && shortToken) {
        field = Field::Language;
        state = 1;
    } else if ((state == 1 || state == 2) && shortToken) {
        field = Field::Region;
        state = 3;
    } else if (state == 1 && length == 4) {
        field = Field::Script;
        state = 2;
    } else {
        // `state` and `field` are left as they were.
        return false;
    }
    return true;
}

}  // namespace

bool isMultiScriptLanguage(const char* language) {
    return language && isOneOf(language, {"az", "bs", "ha", "iu", "sr", "tg", "uz"});
}

bool needsScript(const char* language) {
    return language && (isMultiScriptLanguage(language) || std::strcmp(language, "zh") == 0);
}

LocaleId::LocaleId(const char* text) {
    if (text) parse(text);
}

bool LocaleId::parse(const char* text) {
    language = "";
    script = "";
    region = "";
    if (!text) return false;

    int state = 0;
    const char* position = text;
    while (isAsciiAlphanumeric(*position)) {
        // For "zh-hant-hk" the tokens become "zh", "Hant" and "HK". "en_US.UTF-8" fails at "UTF",
        // since nothing may follow a region.
        const char* start = position;
        while (isAsciiAlphanumeric(*position)) ++position;
        const int length = int(position - start);
        Field field;
        if (!acceptToken(state, length, field)) {
            language = "";
            script = "";
            region = "";
            return false;
        }
        // Tokens are at most 4 characters long here, so the case is set while copying.
        char token[5] = {};
        // Four characters at most leave the fifth, zeroed byte as the terminator.
        for (int i = 0; i < length; ++i) {
            const char c = start[i];
            if (field == Field::Language)
                token[i] = asciiLower(c);
            else if (field == Field::Region)
                token[i] = asciiUpper(c);
            else
                token[i] = i == 0 ? asciiUpper(c) : asciiLower(c);
        }
        (field == Field::Language ? language : field == Field::Script ? script : region).append(token);
        // Steps over one separator of any kind, but never past the terminating zero.
        if (*position) ++position;
    }
    // Reached without a language when the text is empty or starts with a separator.
    if (language.length() == 0) {
        script = "";
        region = "";
        return false;
    }

    const char* lang = language.buffer();
    // Taken before the defaults below, so it tells whether the text itself named a script.
    const bool scriptGiven = script.length() > 0;
    if (!scriptGiven) {
        if (isOneOf(lang, {"az", "bs", "sr", "tg", "uz"}))
            script = "Cyrl";
        else if (std::strcmp(lang, "iu") == 0)
            script = "Cans";
    }
    const char* reg = region.buffer();
    if (std::strcmp(lang, "ha") == 0) {
        // Ghana and Niger override even a given script: "ha-Arab-NE" becomes Latn, while
        // "ha-Arab-NG" keeps Arab.
        if (isOneOf(reg, {"GH", "NE"}) || !scriptGiven) script = "Latn";
    } else if (std::strcmp(lang, "zh") == 0) {
        // These regions win over a given script, so "zh-Hant-CN" ends as Hans; elsewhere Hans is
        // only the default.
        if (isOneOf(reg, {"CN", "SG"}))
            script = "Hans";
        else if (isOneOf(reg, {"TW", "HK", "MO"}))
            script = "Hant";
        else if (!scriptGiven)
            script = "Hans";
    } else if (std::strcmp(lang, "mn") == 0) {
        // For mn and pa only the listed regions set a script; otherwise a given one stays and a
        // missing one stays empty.
        if (std::strcmp(reg, "CN") == 0)
            script = "Mong";
        else if (std::strcmp(reg, "SG") == 0)
            script = "Cyrl";
    } else if (std::strcmp(lang, "pa") == 0) {
        if (std::strcmp(reg, "PK") == 0)
            script = "Arab";
        else if (std::strcmp(reg, "IN") == 0)
            script = "Guru";
    }
    return true;
}

VantorString LocaleId::toName(char separator) const {
    VantorString name(language);
    const char* lang = language.buffer() ? language.buffer() : "";
    // With '-', "sr-RS" gives "sr-Cyrl-RS", "zh-TW" stays "zh-TW" and "zh" gives "zh-Hans".
    const bool showScript =
        isMultiScriptLanguage(lang) || (std::strcmp(lang, "zh") == 0 && region.length() == 0);
    if (showScript && script.length() > 0) {
        name.appendChar(separator);
        name.append(script.buffer());
    }
    if (region.length() > 0) {
        name.appendChar(separator);
        name.append(region.buffer());
    }
    return name;
}

VantorString LocaleId::languageAndScript(char separator) const {
    VantorString name(language);
    // Chinese keeps its script here whatever the region, as the region is dropped: "zh-TW" gives
    // "zh-Hant".
    if (needsScript(language.buffer() ? language.buffer() : "") && script.length() > 0) {
        name.appendChar(separator);
        name.append(script.buffer());
    }
    return name;
}

}  // namespace Zunder
