#pragma once
// A locale identifier split into its three parts. After a successful `parse`,
// `language` is 2 or 3 lower-case letters, `script` is empty or 4 letters in title case
// and `region` is empty or 2 or 3 upper-case characters; after a failed one all three
// are empty. Languages written in several scripts always name their script when
// formatted; Chinese names it only when no region implies it.

#include "base/text/VantorString.h"

namespace Zunder {

// az, bs, ha, iu, sr, tg and uz.
bool isMultiScriptLanguage(const char* language);
// The multi-script languages and zh.
bool needsScript(const char* language);

class LocaleId {
public:
    LocaleId() = default;
    // Parses `text`; null leaves every part empty.
    explicit LocaleId(const char* text);

    // Tokens of ASCII letters and digits, one separator character between them:
    // language, then optionally a 4-character script, then optionally a region. A
    // second separator in a row ends the identifier; the rest is ignored.
    bool parse(const char* text);

    VantorString toName(char separator) const;
    VantorString languageAndScript(char separator) const;

    VantorString language;
    VantorString script;
    VantorString region;
};

}  // namespace Zunder
