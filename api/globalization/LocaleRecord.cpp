/*
 * Parses a locale name in place into spans for language, script, region, variant and keywords, and
 * answers questions about them. createLocaleRecord copies the text and runs parseLocaleName, which
 * takes one token at a time, lets a small state table choose its role and normalises its case
 * inside the name; the last step derives a default script and region from built-in tables. Readers
 * then cut their text out of the name by offset. The sizes they return count the terminator, and 0
 * means that no text was delivered.
 */
#include "api/globalization/LocaleRecord.h"

#include <cstring>
#include <new>
#include <string_view>

namespace coreplayer::globalization {

namespace {

struct StatusName {
    GlobalizationStatus code;
    const char* name;
};

constexpr StatusName statusNames[] = {
    {noError, "noError"},
    {errorCodeUnknown, "errorCodeUnknown"},
    {unexpectedToken, "unexpectedToken"},
    {patternSyntaxError, "patternSyntaxError"},
    {parseError, "parseError"},
    {invalidAttrValue, "invalidAttrValue"},
    {illegalArgumentError, "illegalArgumentError"},
    {numberOverflowError, "numberOverflowError"},
    {invalidCharFound, "invalidCharFound"},
    {truncatedCharFound, "truncatedCharFound"},
    {indexOutOfBoundsError, "indexOutOfBoundsError"},
    {platformAPIFailed, "platformAPIFailed"},
    {unsupportedError, "unsupportedError"},
    {bufferOverflowError, "bufferOverflowError"},
    {memoryAllocationError, "memoryAllocationError"},
    {usingFallbackWarning, "usingFallbackWarning"},
    {usingDefaultWarning, "usingDefaultWarning"},
};

// Keys are "language_REGION" or "language_Script" in the letter case the parser leaves behind, so
// a lookup needs no case folding.
struct PairEntry {
    const char* key;
    const char* value;
};

// Script by language and region, and region by language and script.
constexpr PairEntry scriptByRegion[] = {
    {"az_IR", "Arab"}, {"ha_SD", "Arab"}, {"ku_TR", "Latn"}, {"mn_CN", "Mong"}, {"pa_PK", "Arab"},
    {"uz_AF", "Arab"}, {"zh_HK", "Hant"}, {"zh_MO", "Hant"}, {"zh_TW", "Hant"},
};
// A written script can change the region: zh_Hant gives TW here, while the plain language row for
// "zh" gives CN.
constexpr PairEntry regionByScript[] = {
    {"az_Arab", "IR"}, {"ku_Latn", "TR"}, {"mn_Mong", "CN"}, {"pa_Arab", "PK"},
    {"uz_Arab", "AF"}, {"zh_Hani", "CN"}, {"zh_Hans", "CN"}, {"zh_Hant", "TW"},
};

// One default script and region per language. An empty region, as for "eo", means there is none to
// derive.
struct LikelySubtags {
    const char* language;
    const char* script;
    const char* region;
};

// clang-format off
constexpr LikelySubtags likelySubtags[] = {
{"aa", "Latn", "ET"},
{"ab", "Cyrl", "GE"},
{"ady", "Cyrl", "RU"},
{"af", "Latn", "ZA"},
{"ak", "Latn", "GH"},
{"am", "Ethi", "ET"},
{"ar", "Arab", "SA"},
{"arn", "Latn", "CL"},
{"as", "Beng", "IN"},
{"ast", "Latn", "ES"},
{"av", "Cyrl", "RU"},
{"ay", "Latn", "BO"},
{"az", "Latn", "AZ"},
{"ba", "Cyrl", "RU"},
{"be", "Cyrl", "BY"},
{"bg", "Cyrl", "BG"},
{"bi", "Latn", "VU"},
{"bn", "Beng", "BD"},
{"bo", "Tibt", "CN"},
{"br", "Latn", "FR"},
{"bs", "Latn", "BA"},
{"ca", "Latn", "ES"},
{"ce", "Cyrl", "RU"},
{"ceb", "Latn", "PH"},
{"ch", "Latn", "GU"},
{"chk", "Latn", "FM"},
{"co", "Latn", "FR"},
{"cpe", "Latn", ""},
{"crk", "Cans", "CA"},
{"cs", "Latn", "CZ"},
{"cwd", "Cans", "CA"},
{"cy", "Latn", "GB"},
{"da", "Latn", "DK"},
{"de", "Latn", "DE"},
{"dsb", "Latn", "DE"},
{"dv", "Thaa", "MV"},
{"dz", "Tibt", "BT"},
{"ee", "Latn", "GH"},
{"efi", "Latn", "NG"},
{"el", "Grek", "GR"},
{"en", "Latn", "US"},
{"eo", "Latn", ""},
{"es", "Latn", "ES"},
{"et", "Latn", "EE"},
{"eu", "Latn", "ES"},
{"fa", "Arab", "IR"},
{"fi", "Latn", "FI"},
{"fil", "Latn", "PH"},
{"fj", "Latn", "FJ"},
{"fo", "Latn", "FO"},
{"fr", "Latn", "FR"},
{"frr", "Latn", "DE"},
{"frs", "Latn", "DE"},
{"fur", "Latn", "IT"},
{"fy", "Latn", "NL"},
{"ga", "Latn", "IE"},
{"gaa", "Latn", "GH"},
{"gd", "Latn", "GB"},
{"gil", "Latn", "KI"},
{"gl", "Latn", "ES"},
{"gn", "Latn", "PY"},
{"gsw", "Latn", "FR"},
{"gu", "Gujr", "IN"},
{"gv", "Latn", "IM"},
{"ha", "Latn", "NG"},
{"haw", "Latn", "US"},
{"he", "Hebr", "IL"},
{"hi", "Deva", "IN"},
{"hil", "Latn", "PH"},
{"ho", "Latn", "PG"},
{"hr", "Latn", "HR"},
{"hsb", "Latn", "DE"},
{"ht", "Latn", "HT"},
{"hu", "Latn", "HU"},
{"hy", "Armn", "AM"},
{"id", "Latn", "ID"},
{"ig", "Latn", "NG"},
{"ii", "Yiii", "CN"},
{"ilo", "Latn", "PH"},
{"in", "Latn", "ID"},
{"inh", "Cyrl", "RU"},
{"is", "Latn", "IS"},
{"it", "Latn", "IT"},
{"iu", "Cans", "CA"},
{"iw", "Hebr", "IL"},
{"ja", "Jpan", "JP"},
{"jv", "Latn", "ID"},
{"ka", "Geor", "GE"},
{"kaj", "Latn", "NG"},
{"kam", "Latn", "KE"},
{"kbd", "Cyrl", "RU"},
{"kha", "Latn", "IN"},
{"kk", "Cyrl", "KZ"},
{"kl", "Latn", "GL"},
{"km", "Khmr", "KH"},
{"kn", "Knda", "IN"},
{"ko", "Kore", "KR"},
{"koi", "Cyrl", "RU"},
{"kok", "Deva", "IN"},
{"kos", "Latn", "FM"},
{"kpe", "Latn", "LR"},
{"kpv", "Cyrl", "RU"},
{"krc", "Cyrl", "RU"},
{"ks", "Arab", "IN"},
{"ku", "Arab", "IQ"},
{"kum", "Cyrl", "RU"},
{"kw", "Latn", "GB"},
{"ky", "Cyrl", "KG"},
{"la", "Latn", "VA"},
{"lah", "Arab", "PK"},
{"lb", "Latn", "LU"},
{"lbe", "Cyrl", "RU"},
{"lez", "Cyrl", "RU"},
{"ln", "Latn", "CD"},
{"lo", "Laoo", "LA"},
{"lt", "Latn", "LT"},
{"lv", "Latn", "LV"},
{"mai", "Deva", "IN"},
{"mdf", "Cyrl", "RU"},
{"mdh", "Latn", "PH"},
{"men", "Latn", "SL"},
{"mg", "Latn", "MG"},
{"mh", "Latn", "MH"},
{"mi", "Latn", "NZ"},
{"mk", "Cyrl", "MK"},
{"ml", "Mlym", "IN"},
{"mn", "Cyrl", "MN"},
{"mo", "Latn", "MD"},
{"moh", "Latn", "CA"},
{"mr", "Deva", "IN"},
{"ms", "Latn", "MY"},
{"mt", "Latn", "MT"},
{"my", "Mymr", "MM"},
{"myv", "Cyrl", "RU"},
{"na", "Latn", "NR"},
{"nb", "Latn", "NO"},
{"nd", "Latn", "ZW"},
{"nds", "Latn", "DE"},
{"ne", "Deva", "NP"},
{"niu", "Latn", "NU"},
{"nl", "Latn", "NL"},
{"nn", "Latn", "NO"},
{"no", "Latn", "NO"},
{"nqo", "Nkoo", ""},
{"nr", "Latn", "ZA"},
{"nso", "Latn", "ZA"},
{"ny", "Latn", "MW"},
{"oc", "Latn", "FR"},
{"om", "Latn", "ET"},
{"or", "Orya", "IN"},
{"os", "Cyrl", "GE"},
{"pa", "Guru", "IN"},
{"pag", "Latn", "PH"},
{"pap", "Latn", "AN"},
{"pau", "Latn", "PW"},
{"pl", "Latn", "PL"},
{"pon", "Latn", "FM"},
{"prs", "Arab", "AF"},
{"ps", "Arab", "AF"},
{"pt", "Latn", "BR"},
{"qu", "Latn", "PE"},
{"qut", "Latn", "GT"},
{"quz", "Latn", "BO"},
{"rm", "Latn", "CH"},
{"rn", "Latn", "BI"},
{"ro", "Latn", "RO"},
{"ru", "Cyrl", "RU"},
{"rw", "Latn", "RW"},
{"sa", "Deva", "IN"},
{"sah", "Cyrl", "RU"},
{"sat", "Beng", "IN"},
{"sd", "Arab", "IN"},
{"se", "Latn", "NO"},
{"sg", "Latn", "CF"},
{"si", "Sinh", "LK"},
{"sid", "Latn", "ET"},
{"sk", "Latn", "SK"},
{"sl", "Latn", "SI"},
{"sm", "Latn", "WS"},
{"sma", "Latn", "NO"},
{"smj", "Latn", "NO"},
{"smn", "Latn", "FI"},
{"sms", "Latn", "FI"},
{"sn", "Latn", "ZW"},
{"so", "Latn", "SO"},
{"son", "Latn", ""},
{"sq", "Latn", "AL"},
{"sr", "Cyrl", "RS"},
{"ss", "Latn", "ZA"},
{"st", "Latn", "ZA"},
{"su", "Latn", "ID"},
{"sv", "Latn", "SE"},
{"sw", "Latn", "TZ"},
{"swb", "Arab", "KM"},
{"syr", "Syrc", "SY"},
{"ta", "Taml", "IN"},
{"te", "Telu", "IN"},
{"tem", "Latn", "SL"},
{"tet", "Latn", "TL"},
{"tg", "Cyrl", "TJ"},
{"th", "Thai", "TH"},
{"ti", "Ethi", "ET"},
{"tig", "Ethi", "ER"},
{"tk", "Latn", "TM"},
{"tkl", "Latn", "TK"},
{"tl", "Latn", "PH"},
{"tmh", "Latn", "NG"},
{"tn", "Latn", "ZA"},
{"to", "Latn", "TO"},
{"tpi", "Latn", "PG"},
{"tr", "Latn", "TR"},
{"trv", "Latn", "TW"},
{"ts", "Latn", "ZA"},
{"tsg", "Latn", "PH"},
{"tt", "Cyrl", "RU"},
{"tts", "Thai", "TH"},
{"tvl", "Latn", "TV"},
{"tw", "Latn", "GH"},
{"ty", "Latn", "PF"},
{"tyv", "Cyrl", "RU"},
{"tzm", "Latn", "DZ"},
{"udm", "Cyrl", "RU"},
{"ug", "Arab", "CN"},
{"uk", "Cyrl", "UA"},
{"uli", "Latn", "FM"},
{"ur", "Arab", "PK"},
{"uz", "Cyrl", "UZ"},
{"ve", "Latn", "ZA"},
{"vi", "Latn", "VN"},
{"wal", "Ethi", "ET"},
{"war", "Latn", "PH"},
{"wo", "Latn", "SN"},
{"xh", "Latn", "ZA"},
{"yap", "Latn", "FM"},
{"yi", "Hebr", ""},
{"yo", "Latn", "NG"},
{"za", "Hans", "CN"},
{"zbl", "Blis", ""},
{"zh", "Hans", "CN"},
{"zu", "Latn", "ZA"}
};
// clang-format on

const char* lookupPair(const PairEntry* begin, const PairEntry* end, std::string_view key) {
    // A miss gives the empty string, not null, so that deriveDefaults can fall back to the
    // language row. The result points into a static table and outlives the key.
    for (const PairEntry* entry = begin; entry != end; ++entry) {
        if (key == entry->key) return entry->value;
    }
    return "";
}

// Gives null for a language without a row, which the caller has to test before it reads a default.
const LikelySubtags* lookupLikely(std::string_view language) {
    for (const LikelySubtags& row : likelySubtags) {
        if (language == row.language) return &row;
    }
    return nullptr;
}

// Takes ASCII ranges only, so the answer doesn't depend on the C locale and any other byte ends a
// token.
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char toLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char toUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Copies `length` bytes and a terminator when all of it fits; otherwise the buffer
// becomes the empty string and the status bufferOverflowError.
uint32_t produceText(const char* text, size_t length, char* buffer, uint32_t capacity,
                     GlobalizationStatus* status) {
    // Checked before the cast below, which would otherwise cut off the high bits of the size.
    if (length + 1 > 0xFFFFFFFFu) {
        raiseStatus(status, numberOverflowError);
        return 0;
    }
    uint32_t needed = static_cast<uint32_t>(length + 1);
    // Without a buffer this is a size query: "Latn" answers 5.
    if (!buffer || capacity == 0) return needed;
    if (needed > capacity) {
        buffer[0] = '\0';
        raiseStatus(status, bufferOverflowError);
        return 0;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return needed;
}

// Leaves the name and the platform locale alone, so a record can be parsed again after its name
// was replaced, as currentLocaleRecord does. A missing part is marked by absentSpan because 0 is a
// valid offset.
void resetRecord(LocaleRecord* record) {
    record->defaultScript[0] = '\0';
    record->defaultRegion[0] = '\0';
    record->languageStart = record->scriptStart = record->regionStart = absentSpan;
    record->variantStart = record->keywordsStart = absentSpan;
    record->languageLength = record->scriptLength = record->regionLength = 0;
    record->variantLength = record->keywordsLength = 0;
}

// Grows a span over the next adjacent token and counts the separator between them: "calendar" has
// length 8, and "=gregorian" makes it 8 + 1 + 9 = 18.
void extendSpan(uint32_t& start, uint32_t& length, const LocaleToken& token) {
    if (start == absentSpan) {
        start = token.start;
        length = token.length;
    } else {
        length += 1 + token.length;
    }
}

// One rule of the name grammar. A row applies in each state up to maxState, which is what makes
// the parts in between optional. firstClass is 1 for a leading letter and 2 for a leading digit;
// flags tells what follows it: 1 for letters, 2 for digits, 3 for both.
struct ParseRow {
    int maxState;
    char separator;
    uint32_t minLength, maxLength;
    int firstClass;
    int flags;
    int action;
    int nextState;
};

enum ParseAction {
    languageAction,
    scriptAction,
    regionAction,
    variantAction,
    keywordNameAction,
    keywordValueAction
};

// The first row that fits wins. "zh-Hant-TW" goes from state 0 to 1 by its language, to 2 by the
// four-letter script and to 3 by the region; in "en-US" the region row is reached straight from
// state 1. Variants repeat in state 3. A keyword name leads to state 5 and its value to state 4,
// where ';' starts another name.
constexpr ParseRow parseRows[] = {
    {0, 0, 2, 8, 1, 1, languageAction, 1},        {1, '-', 4, 4, 1, 1, scriptAction, 2},
    {2, '-', 2, 2, 1, 1, regionAction, 3},        {2, '-', 3, 3, 2, 2, regionAction, 3},
    {3, '-', 5, 8, 1, 1, variantAction, 3},       {3, '-', 4, 4, 2, 1, variantAction, 3},
    {3, '-', 1, 20, 1, 1, variantAction, 3},      {3, '@', 1, 20, 1, 1, keywordNameAction, 5},
    {4, ';', 1, 20, 1, 1, keywordNameAction, 5},  {5, '=', 1, 20, 1, 1, keywordValueAction, 4},
    {5, '=', 1, 20, 2, 2, keywordValueAction, 4}, {5, '=', 1, 20, 1, 3, keywordValueAction, 4},
};

const ParseRow* matchRow(int state, const LocaleToken& token) {
    for (const ParseRow& row : parseRows) {
        // A one-character token has flags 0, which no row carries, so it never matches, whatever
        // the row's minimum length.
        if (row.maxState >= state && row.separator == token.separator && token.length >= row.minLength &&
            token.length <= row.maxLength && row.firstClass == token.firstClass && row.flags == token.flags) {
            return &row;
        }
    }
    return nullptr;
}

void applyAction(LocaleRecord* record, const ParseRow& row, const LocaleToken& token) {
    // Case is changed inside the name, and no character is added or removed, so offsets stored
    // earlier stay right.
    char* text = record->name + token.start;
    switch (row.action) {
        case languageAction:
            record->languageStart = token.start;
            record->languageLength = token.length;
            for (uint32_t i = 0; i < token.length; ++i) text[i] = toLower(text[i]);
            break;
        case scriptAction:
            record->scriptStart = token.start;
            record->scriptLength = token.length;
            // "HANT" and "hant" both become "Hant", the spelling the lookup tables use.
            for (uint32_t i = 0; i < token.length; ++i) text[i] = toLower(text[i]);
            text[0] = toUpper(text[0]);
            break;
        case regionAction:
            record->regionStart = token.start;
            record->regionLength = token.length;
            for (uint32_t i = 0; i < token.length; ++i) text[i] = toUpper(text[i]);
            break;
        case variantAction:
            extendSpan(record->variantStart, record->variantLength, token);
            for (uint32_t i = 0; i < token.length; ++i) text[i] = toUpper(text[i]);
            break;
        case keywordNameAction:
            extendSpan(record->keywordsStart, record->keywordsLength, token);
            for (uint32_t i = 0; i < token.length; ++i) text[i] = toLower(text[i]);
            break;
        case keywordValueAction:
            // The value joins the keywords span but, unlike the name, keeps its letter case.
            extendSpan(record->keywordsStart, record->keywordsLength, token);
            break;
    }
}

// Fills in the script and region that the name itself doesn't say. "zh-TW" finds Hant through
// zh_TW but, having no written script, takes the region CN from the language row; "zh-Hant" finds
// TW through zh_Hant.
void deriveDefaults(LocaleRecord* record) {
    char language[12], script[6], region[4];
    readLocaleComponent(record, LocaleComponent::language, language);
    readLocaleComponent(record, LocaleComponent::script, script);
    readLocaleComponent(record, LocaleComponent::region, region);
    const LikelySubtags* likely = lookupLikely(language);
    std::string_view candidate = script;
    // A written region replaces a written script as the source of defaultScript: "zh-Hant-US" has
    // no entry for zh_US and ends with Hans. The written script still comes first in
    // explicitOrDerived.
    if (region[0]) {
        candidate = lookupPair(std::begin(scriptByRegion), std::end(scriptByRegion),
                               std::string(language) + "_" + region);
    }
    if (candidate.empty() && likely) candidate = likely->script;
    std::string_view candidateRegion = region;
    if (!candidate.empty()) {
        std::memcpy(record->defaultScript, candidate.data(), candidate.size());
        record->defaultScript[candidate.size()] = '\0';
        candidateRegion = lookupPair(std::begin(regionByScript), std::end(regionByScript),
                                     std::string(language) + "_" + script);
    }
    // When the language has no row either, defaultRegion stays the empty string that resetRecord
    // left.
    if (candidateRegion.empty() && likely) candidateRegion = likely->region;
    if (!candidateRegion.empty()) {
        std::memcpy(record->defaultRegion, candidateRegion.data(), candidateRegion.size());
        record->defaultRegion[candidateRegion.size()] = '\0';
    }
}

// The keyword tokens after `position` (the keywords span's start), up to the span's end.
struct KeywordReader {
    // nextLocaleToken wants a writable name, hence the const_cast below. The parse has already
    // normalised the separators inside the span, so reading it again changes nothing.
    LocaleRecord* record;
    uint32_t position;
    uint32_t end;

    explicit KeywordReader(const LocaleRecord* source)
        : record(const_cast<LocaleRecord*>(source)),
          position(source->keywordsStart),
          end(source->keywordsStart == absentSpan ? 0 : source->keywordsStart + source->keywordsLength) {}

    bool next(LocaleToken& token) {
        if (record->keywordsStart == absentSpan || position >= end) return false;
        // Resumes where the last token ended. The span's end is checked as well, because the name
        // may go on after the last keyword the parse accepted.
        int64_t after = nextLocaleToken(record->name, position, token);
        if (after < 0 || token.start >= end) return false;
        position = static_cast<uint32_t>(after);
        return true;
    }
    // The reader starts on the first letter of the first name, past its separator, so that name
    // shows separator 0; later names follow ';'.
    static bool isName(const LocaleToken& token) { return token.separator == 0 || token.separator == ';'; }
};

}  // namespace

const char* statusName(GlobalizationStatus code) {
    // A code outside the table reads "errorCodeUnknown", so the result is never null.
    for (const StatusName& entry : statusNames) {
        if (entry.code == code) return entry.name;
    }
    return "errorCodeUnknown";
}

uint32_t countTextUnits(const char16_t* chars, uint32_t length) {
    // Stops at the first NUL or at `length`, whichever comes first, so text without a terminator
    // isn't read past its end.
    uint32_t count = 0;
    while (count < length && chars[count] != 0) ++count;
    return count;
}

uint32_t copyTextUnits(std::u16string_view text, char16_t* buffer, uint32_t capacity,
                       GlobalizationStatus* status) {
    // Follows the convention of produceText in 16-bit units: the size counts the NUL, and a
    // missing buffer asks for the size. `status` is written only on overflow and must not be null
    // then.
    const auto length = uint32_t(text.size());
    if (!buffer || capacity == 0) return length + 1;
    if (length + 1 > capacity) {
        *status = bufferOverflowError;
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, text.data(), length * sizeof(char16_t));
    buffer[length] = 0;
    return length + 1;
}

bool isFailure(const GlobalizationStatus* status) {
    // Only positive codes count as failures, and so does a missing status.
    return !status || *status > 0;
}

bool raiseStatus(GlobalizationStatus* status, GlobalizationStatus code) {
    if (!status || code == noError) return false;
    // Keeps a status whose code is as high or higher, so a later and lower code can't hide it. The
    // result tells whether the status changed.
    if (*status != noError && *status >= code) return false;
    *status = code;
    return true;
}

// Reads an optional separator and the run of letters and digits after it. Returns the offset
// behind the token, or -1 when none begins there, as at the end of the name. For "en_US" at
// position 2, '_' becomes '-', the start is 3, the length 2 and the result 5.
int64_t nextLocaleToken(char* name, uint32_t position, LocaleToken& token) {
    char c = name[position];
    switch (c) {
        case ',':
            // Rewritten in the name itself, like '_' below, so that the parse rows and later
            // readers need to know only ';' and '-'.
            name[position] = ';';
            token.separator = ';';
            break;
        case '_':
            name[position] = '-';
            token.separator = '-';
            break;
        case '-':
        case ';':
        case '=':
        case '@':
            token.separator = c;
            break;
        default:
            token.separator = 0;
            break;
    }
    token.start = token.separator ? position + 1 : position;
    char first = name[token.start];
    if (!isLetter(first) && !isDigit(first)) return -1;
    // The first character is described by firstClass alone and flags covers only those after it:
    // "419" gives class 2 and flags 2, "US" gives 1 and 1.
    token.firstClass = isLetter(first) ? 1 : 2;
    token.flags = 0;
    uint32_t index = token.start + 1;
    for (;; ++index) {
        char next = name[index];
        if (isLetter(next)) {
            token.flags |= 1;
        } else if (isDigit(next)) {
            token.flags |= 2;
        } else {
            break;
        }
    }
    token.length = index - token.start;
    return index;
}

void parseLocaleName(LocaleRecord* record) {
    resetRecord(record);
    int state = 0;
    uint32_t position = 0;
    bool wholeNameIsLanguage = false;
    for (;;) {
        LocaleToken token;
        int64_t after = nextLocaleToken(record->name, position, token);
        if (after < 0) {
            // The normal end of a name also comes through here, with a position above 0. At
            // position 0 nothing was read, and the whole text, even an empty one, becomes the
            // language.
            wholeNameIsLanguage = position == 0;
            break;
        }
        const ParseRow* row = matchRow(state, token);
        if (!row) {
            // Before a keyword has been accepted, a token that fits no row turns the whole name
            // into the language; "i-default" ends here at its one-letter first token. Inside the
            // keywords (states 4 and 5) the parse just stops and keeps what it has.
            wholeNameIsLanguage = state <= 3;
            break;
        }
        applyAction(record, *row, token);
        state = row->nextState;
        position = static_cast<uint32_t>(after);
    }
    if (wholeNameIsLanguage) {
        record->languageStart = 0;
        record->languageLength = static_cast<uint32_t>(std::strlen(record->name));
        for (char* c = record->name; *c; ++c) *c = toLower(*c);
    }
    // Reads the spans, so it must come after they are final.
    deriveDefaults(record);
}

LocaleRecord* createLocaleRecord(const char* name, GlobalizationStatus* status) {
    if (!status) return nullptr;
    *status = noError;
    auto* record = new (std::nothrow) LocaleRecord;
    if (!record) {
        *status = memoryAllocationError;
        return nullptr;
    }
    // Null stands for "i-default", which resolveLocalePair answers with the current locale.
    if (!name) name = "i-default";
    size_t length = std::strlen(name);
    // A name that doesn't fit isn't cut short: it becomes empty with the status still noError, and
    // resolveLocale answers an empty name with the current locale.
    if (length < sizeof record->name) {
        std::memcpy(record->name, name, length + 1);
    } else {
        record->name[0] = '\0';
    }
    // freeLocaleRecord hands this field to CFRelease, so it is set even though nothing is resolved
    // yet. Callers that resolve the locale fill it in later.
    record->platformLocale = nullptr;
    parseLocaleName(record);
    return record;
}

LocaleRecord* copyLocaleRecord(const LocaleRecord* record, GlobalizationStatus* status) {
    if (!status) return nullptr;
    // A missing source isn't an error here: the copy is a fresh "i-default" record.
    if (!record) return createLocaleRecord(nullptr, status);
    *status = noError;
    auto* copy = new (std::nothrow) LocaleRecord(*record);
    if (!copy) {
        *status = memoryAllocationError;
        return nullptr;
    }
    // The member-wise copy still shares the source's platform locale, so it gets one of its own
    // here and each record releases what it holds. The spans are offsets, not pointers, and stay
    // valid in the copy.
    copy->platformLocale = host::CFLocaleCreateCopy(record->platformLocale);
    return copy;
}

void freeLocaleRecord(LocaleRecord* record) {
    // Accepting null lets callers clean up after a creation that failed halfway, as
    // compareLocaleNames does.
    if (!record) return;
    host::CFRelease(record->platformLocale);
    delete record;
}

uint32_t getLocaleComponent(const LocaleRecord* record, uint32_t selector, char* buffer, uint32_t capacity,
                            GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    if (!record) {
        *status = illegalArgumentError;
        return 0;
    }
    uint32_t start = absentSpan, length = 0;
    // The name and the two defaults are stored as terminated text of their own; the other parts
    // are spans of the name and share the code after the switch.
    switch (static_cast<LocaleComponent>(selector)) {
        case LocaleComponent::name:
            return produceText(record->name, std::strlen(record->name), buffer, capacity, status);
        case LocaleComponent::defaultScript:
            return produceText(record->defaultScript, std::strlen(record->defaultScript), buffer, capacity,
                               status);
        case LocaleComponent::defaultRegion:
            return produceText(record->defaultRegion, std::strlen(record->defaultRegion), buffer, capacity,
                               status);
        case LocaleComponent::language:
            start = record->languageStart, length = record->languageLength;
            break;
        case LocaleComponent::script:
            start = record->scriptStart, length = record->scriptLength;
            break;
        case LocaleComponent::region:
            start = record->regionStart, length = record->regionLength;
            break;
        case LocaleComponent::variant:
            start = record->variantStart, length = record->variantLength;
            break;
        default:
            *status = illegalArgumentError;
            return 0;
    }
    // A part that isn't there is an empty string of size 1 with noError, which sets it apart from
    // the 0 of a failure.
    if (start == absentSpan) return produceText("", 0, buffer, capacity, status);
    return produceText(record->name + start, length, buffer, capacity, status);
}

uint32_t getLocaleName(const LocaleRecord* record, char* buffer, uint32_t capacity,
                       GlobalizationStatus* status) {
    return getLocaleComponent(record, static_cast<uint32_t>(LocaleComponent::name), buffer, capacity, status);
}

uint32_t getLocaleLanguage(const LocaleRecord* record, char* buffer, uint32_t capacity,
                           GlobalizationStatus* status) {
    return getLocaleComponent(record, static_cast<uint32_t>(LocaleComponent::language), buffer, capacity,
                              status);
}

uint32_t getLocaleVariant(const LocaleRecord* record, char* buffer, uint32_t capacity,
                          GlobalizationStatus* status) {
    return getLocaleComponent(record, static_cast<uint32_t>(LocaleComponent::variant), buffer, capacity,
                              status);
}

namespace {

// Gives the written part when there is one and the derived default otherwise. The region of
// "en-US" is "US" with noError; that of "en" is "US" with usingFallbackWarning, which is how
// readRegion tells the two apart.
uint32_t explicitOrDerived(const LocaleRecord* record, LocaleComponent explicitPart,
                           LocaleComponent derivedPart, char* buffer, uint32_t capacity,
                           GlobalizationStatus* status) {
    if (!status) return 0;
    if (record) {
        uint32_t start = explicitPart == LocaleComponent::script ? record->scriptStart : record->regionStart;
        uint32_t length =
            explicitPart == LocaleComponent::script ? record->scriptLength : record->regionLength;
        if (start != absentSpan && length > 0) {
            return getLocaleComponent(record, static_cast<uint32_t>(explicitPart), buffer, capacity, status);
        }
    }
    uint32_t size = getLocaleComponent(record, static_cast<uint32_t>(derivedPart), buffer, capacity, status);
    // getLocaleComponent resets the status, so the warning can only be raised after it. A null
    // record keeps its illegalArgumentError.
    if (record) raiseStatus(status, usingFallbackWarning);
    return size;
}

}  // namespace

uint32_t getLocaleScript(const LocaleRecord* record, char* buffer, uint32_t capacity,
                         GlobalizationStatus* status) {
    return explicitOrDerived(record, LocaleComponent::script, LocaleComponent::defaultScript, buffer,
                             capacity, status);
}

uint32_t getLocaleRegion(const LocaleRecord* record, char* buffer, uint32_t capacity,
                         GlobalizationStatus* status) {
    return explicitOrDerived(record, LocaleComponent::region, LocaleComponent::defaultRegion, buffer,
                             capacity, status);
}

uint32_t countLocaleKeywords(const LocaleRecord* record, GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    if (!record) {
        *status = illegalArgumentError;
        return 0;
    }
    uint32_t count = 0;
    KeywordReader reader(record);
    LocaleToken token;
    while (reader.next(token)) {
        // Values are tokens of the span too and are passed over:
        // "calendar=gregorian;collation=phonebook" has four tokens and a count of 2.
        if (KeywordReader::isName(token)) ++count;
    }
    return count;
}

uint32_t getLocaleKeywordName(const LocaleRecord* record, uint32_t index, char* buffer, uint32_t capacity,
                              GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    if (!record) {
        *status = illegalArgumentError;
        return 0;
    }
    KeywordReader reader(record);
    LocaleToken token;
    uint32_t seen = 0;
    while (reader.next(token)) {
        if (!KeywordReader::isName(token)) continue;
        if (seen++ == index)
            return produceText(record->name + token.start, token.length, buffer, capacity, status);
    }
    if (buffer && capacity > 0) buffer[0] = '\0';
    *status = indexOutOfBoundsError;
    return 0;
}

uint32_t getLocaleKeywordValue(const LocaleRecord* record, const char* keyword, char* buffer,
                               uint32_t capacity, GlobalizationStatus* status) {
    if (!status) return 0;
    *status = noError;
    if (!record || !keyword) {
        *status = illegalArgumentError;
        return 0;
    }
    // Emptied first so that the ways out below that return 0 leave an empty string.
    if (buffer && capacity > 0) buffer[0] = '\0';
    std::string_view wanted = keyword;
    KeywordReader reader(record);
    LocaleToken token;
    while (reader.next(token)) {
        if (!KeywordReader::isName(token)) continue;
        // The comparison is exact and the parser lowered the names, so `keyword` has to be in
        // lower case.
        if (std::string_view(record->name + token.start, token.length) != wanted) continue;
        LocaleToken value;
        // The value must be the very next token; a name followed by anything else has no value to
        // give.
        if (!reader.next(value) || value.separator != '=') {
            *status = unexpectedToken;
            return 0;
        }
        // Unlike in produceText, a value that doesn't fit returns 0 with noError, and a capacity
        // of 0 doesn't work as a size query.
        if (value.length >= capacity) return 0;
        const char* text = record->name + value.start;
        // A token ends at '-', but a value may contain one. For "calendar=civil-arabic" the token
        // is just "civil", and this scan goes on past the keywords span to take "civil-arabic".
        size_t length = 0;
        while (isLetter(text[length]) || isDigit(text[length]) || text[length] == '-') ++length;
        return produceText(text, length, buffer, capacity, status);
    }
    *status = indexOutOfBoundsError;
    return 0;
}

uint32_t getLocaleDirection(const LocaleRecord* record, GlobalizationStatus* status) {
    if (!status) return 0;
    // The answer is 1 unless the script says otherwise: 2 for the right-to-left scripts listed, 4
    // for Mongolian. A null record also gets 1, with noError.
    uint32_t direction = 1;
    if (record) {
        char script[6];
        // A status of its own keeps the usingFallbackWarning of a derived script from the caller:
        // "he" derives Hebr and answers 2 with noError.
        GlobalizationStatus readStatus = noError;
        if (getLocaleScript(record, script, sizeof script, &readStatus) == 0) script[0] = '\0';
        std::string_view name = script;
        for (std::string_view rightToLeft : {"Arab", "Hebr", "Syrc", "Syre", "Syrj", "Syrn", "Thaa"}) {
            if (name == rightToLeft) direction = 2;
        }
        if (name == "Mong") direction = 4;
    }
    *status = noError;
    return direction;
}

LocaleRecord* getPairLocale(const LocalePair* pair, uint32_t selector, GlobalizationStatus* status) {
    if (!status) return nullptr;
    *status = noError;
    if (!pair || selector > 2) {
        *status = illegalArgumentError;
        return nullptr;
    }
    // Selectors 0 and 1 both give the actual record. The caller owns the copy and has to free it.
    return copyLocaleRecord(selector == 2 ? pair->requested : pair->actual, status);
}

host::CFLocaleRef getPlatformLocale(const LocaleRecord* record, GlobalizationStatus* status) {
    if (!status) return nullptr;
    *status = noError;
    if (!record) {
        *status = illegalArgumentError;
        return nullptr;
    }
    // Borrowed: the record still owns the platform locale, so the result is good only while the
    // record lives. It is null for a record that was parsed but never resolved.
    return record->platformLocale;
}

}  // namespace coreplayer::globalization
