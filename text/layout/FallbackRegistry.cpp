/*
 * Chooses substitute fonts for a character by walking lists of device font names filed by script
 * and by Unicode block class, each split by locale. Registration appends name records to those
 * lists; an iterator then flattens the lists that apply to one character into a single sequence
 * and asks the host to open each name. The iterator is advanced as soon as it is created and again
 * on each step, so its current cell is either the next candidate or null at the end. The adapter
 * for the shaping driver keeps one iterator between calls and restarts it when the requested
 * number does not follow on. Name records and the host are held by pointer, so both must outlive
 * the registry.
 */
#include "text/layout/FallbackRegistry.h"

#include <initializer_list>
#include <new>

namespace coreplayer {

namespace {

// The first argument numbers the raising place, so the three out-of-memory failures of this module
// can be told apart.
constexpr uint32_t kRegistryNoMemory = fontErrorCode(0x01, kTextModuleFallbackRegistry, kTextEngineNoMemory);
constexpr uint32_t kRegistrationNoMemory =
    fontErrorCode(0x02, kTextModuleFallbackRegistry, kTextEngineNoMemory);
constexpr uint32_t kIteratorNoMemory = fontErrorCode(0x03, kTextModuleFallbackRegistry, kTextEngineNoMemory);

// First code point in the low 21 bits, block class above; sorted by code point.
constexpr uint32_t kFallbackBlockTable[] = {
    0x00000000, 0x00200370, 0x00400400, 0x00600530, 0x00A00590, 0x00C00600, 0x00E00700, 0x00C00750,
    0x01000780, 0x012007C0, 0x01400900, 0x01600980, 0x01800A00, 0x01A00A80, 0x01C00B00, 0x01E00B80,
    0x02000C00, 0x02200C80, 0x02400D00, 0x02600D80, 0x02800E00, 0x02A00E80, 0x02C00F00, 0x02E01000,
    0x008010A0, 0x03001100, 0x03201200, 0x034013A0, 0x03601400, 0x03801680, 0x03A016A0, 0x03C01700,
    0x03E01720, 0x04001740, 0x04201760, 0x04401780, 0x04601800, 0x04801900, 0x04A01950, 0x04C01980,
    0x044019E0, 0x04E01A00, 0x05001B00, 0x05201B80, 0x05401C00, 0x05601C50, 0x00001D00, 0x00201F00,
    0x05802000, 0x05A02070, 0x05C020D0, 0x05A02100, 0x05C02190, 0x05E02200, 0x05C02300, 0x06002440,
    0x07802460, 0x05C02500, 0x05E027C0, 0x05C027F0, 0x06202800, 0x05C02900, 0x05E02980, 0x05C02B00,
    0x06402C00, 0x00002C60, 0x00202C80, 0x00802D00, 0x06602D30, 0x03202D80, 0x00402DE0, 0x05802E00,
    0x06802E80, 0x06A02F00, 0x06C02FF0, 0x06E03000, 0x07003040, 0x07203100, 0x03003130, 0x07403190,
    0x072031A0, 0x076031C0, 0x070031F0, 0x03003200, 0x07803220, 0x03003260, 0x07803280, 0x07A03400,
    0x07C04DC0, 0x07A04E00, 0x07E0A000, 0x0800A500, 0x0040A640, 0x0820A700, 0x0000A720, 0x0840A800,
    0x0860A840, 0x0880A880, 0x08A0A900, 0x08C0A930, 0x08E0AA00, 0x0300AC00, 0x07A0F900, 0x0000FB00,
    0x0060FB10, 0x00A0FB1D, 0x00C0FB50, 0x0900FE10, 0x0000FE20, 0x06E0FE30, 0x00C0FE70, 0x06E0FF00,
    0x0300FFA0, 0x06E0FFE0, 0x0920FFF0, 0x09410000, 0x09610100, 0x05A10190, 0x098101D0, 0x09A10280,
    0x09C102A0, 0x09E10300, 0x0A010330, 0x0A210380, 0x0A4103A0, 0x0A610400, 0x0A810450, 0x0AA10480,
    0x0AC10800, 0x0AE10900, 0x0B010920, 0x0B210A00, 0x0B412000, 0x0B61D000, 0x0B81D300, 0x0BA1D360,
    0x05E1D400, 0x0BC1F000, 0x0BE1F030, 0x0C020000,
};
constexpr int32_t kFallbackBlockEntries =
    int32_t(sizeof(kFallbackBlockTable) / sizeof(kFallbackBlockTable[0]));
// 21 bits hold every code point up to 0x10FFFF, so the class can sit directly above: 0x01400900 is
// class 10 starting at U+0900.
constexpr uint32_t kBlockFirstMask = 0x1FFFFF;

// Appends `entry` to the list at `head`; false when the cell cannot be made.
bool appendFallbackFont(FontAllocator* allocator, FallbackFontCell** head, const FallbackFont* entry) {
    auto* cell = fontNew<FallbackFontCell>(allocator);
    if (!cell) return false;
    cell->entry = entry;
    // Pointing at the link rather than the cell lets an empty list and a filled one be handled
    // alike.
    FallbackFontCell** end = head;
    while (*end) end = &(*end)->next;
    *end = cell;
    return true;
}

// Finds or creates the slot's node for the locale and appends the entry to it. Failures are
// recorded in the registry and the entry is dropped; earlier registrations stay.
void addSlotFallback(FallbackRegistry* registry, FallbackLocaleNode** slot, const LocaleEntry* locale,
                     const FallbackFont* entry) {
    if (!locale) locale = localeRoot();
    for (FallbackLocaleNode* node = *slot; node; node = node->next) {
        // Locales are matched by pointer, so callers must pass the locale table's own entries, not
        // copies.
        if (node->locale != locale) continue;
        if (!appendFallbackFont(registry->allocator, &node->fonts, entry))
            setFirstError(&registry->error, kRegistrationNoMemory);
        return;
    }
    auto* node = fontNew<FallbackLocaleNode>(registry->allocator);
    // The node is linked only after it has its first font, so a node found in a slot never has an
    // empty list.
    if (!node || !appendFallbackFont(registry->allocator, &node->fonts, entry)) {
        fontDelete(registry->allocator, node);
        setFirstError(&registry->error, kRegistrationNoMemory);
        return;
    }
    node->locale = locale;
    // New nodes go in front; their order does not affect the candidates, because lookup goes by
    // locale and each locale has one node per slot.
    node->next = *slot;
    *slot = node;
}

// The callback runs once per cell, not once per distinct entry: an entry registered in three lists
// is passed to it three times. A null callback leaves the entries alone.
void freeFallbackFonts(FontAllocator* allocator, FallbackFontCell* cell,
                       void (*release)(FontAllocator* allocator, const FallbackFont* entry)) {
    while (cell) {
        // The link is read first because the cell is gone after the delete.
        FallbackFontCell* next = cell->next;
        if (release) release(allocator, cell->entry);
        fontDelete(allocator, cell);
        cell = next;
    }
}

void freeSlot(FontAllocator* allocator, FallbackLocaleNode* node,
              void (*release)(FontAllocator* allocator, const FallbackFont* entry)) {
    while (node) {
        FallbackLocaleNode* next = node->next;
        freeFallbackFonts(allocator, node->fonts, release);
        fontDelete(allocator, node);
        node = next;
    }
}

// Null means that the slot has nothing for exactly this locale; climbing to the parent is left to
// advanceFallback.
const FallbackFontCell* fontsUnder(const FallbackLocaleNode* slot, const LocaleEntry* locale) {
    for (const FallbackLocaleNode* node = slot; node; node = node->next)
        if (node->locale == locale) return node->fonts;
    return nullptr;
}

// Moves to the next non-empty list: the script slot up the locale chain, then the block
// slot up the chain again; leaves `current` null when both are used up.
void advanceFallback(FallbackIterator* iterator) {
    const FallbackRegistry* registry = iterator->registry;
    while (!iterator->current) {
        if (iterator->script < kFallbackScriptSlots) {
            if (!iterator->locale) {
                // The out-of-range script value marks the switch to the block phase, and the chain
                // starts again from the requested locale.
                iterator->script = kFallbackScriptSlots;
                iterator->locale = iterator->requested;
                continue;
            }
            iterator->current = fontsUnder(registry->scripts[iterator->script], iterator->locale);
        } else {
            if (!iterator->locale) return;
            iterator->current = fontsUnder(registry->blocks[iterator->blockClass], iterator->locale);
        }
        // Stepping on even after a hit makes the next call resume at the parent instead of finding
        // the same list again.
        iterator->locale = localeParent(iterator->locale);
    }
}

// The default lists' font names.
enum DefaultFallbackFont : uint32_t {
    kTimesNewRoman,
    kSdGothicNeo,
    kArialUnicode,
    kThonburi,
    kDevanagariSangam,
    kBanglaSangam,
    kGurmukhiMn,
    kGujaratiSangam,
    kOriyaSangam,
    kTamilSangam,
    kTeluguSangam,
    kKannadaSangam,
    kMalayalamSangam,
    kHeitiTc,
    kHeitiSc,
    kHeitiJ,
    kHeitiK,
    kHiraginoKakuGothic,
    kDefaultFallbackFontCount
};

constexpr const char16_t* kDefaultFallbackNames[kDefaultFallbackFontCount] = {
    u"Times New Roman",
    u"AppleSDGothicNeo-Regular",
    u"Arial Unicode MS",
    u"Thonburi",
    u"Devanagari Sangam MN",
    u"Bangla Sangam MN",
    u"Gurmukhi MN",
    u"Gujarati Sangam MN",
    u"Oriya Sangam MN",
    u"Tamil Sangam MN",
    u"Telugu Sangam MN",
    u"Kannada Sangam MN",
    u"Malayalam Sangam MN",
    u"Heiti TC",
    u"Heiti SC",
    u"Heiti J",
    u"Heiti K",
    u"Hiragino Kaku Gothic ProN",
};

// The table is built on the first call and lives to the end of the program, which lets registries
// keep bare pointers into it. A name's length excludes the terminator: "Thonburi" gives 8.
const FallbackFont* defaultFallbackFont(DefaultFallbackFont font) {
    static const struct DefaultFallbackFonts {
        FallbackFont fonts[kDefaultFallbackFontCount];
        DefaultFallbackFonts() {
            for (uint32_t i = 0; i < kDefaultFallbackFontCount; ++i) {
                const char16_t* name = kDefaultFallbackNames[i];
                uint32_t length = 0;
                while (name[length]) ++length;
                fonts[i] = FallbackFont{reinterpret_cast<const uint16_t*>(name), length, 0, 0};
            }
        }
    } table;
    return &table.fonts[font];
}

SfntFont* requestDeviceFace(FallbackHost* host, FontAllocator*, TextEngineError* error,
                            const FallbackFont* entry, const void* context) {
    // Valid only because the operation record is the first member of DeviceFallbackHost; this
    // function must not be installed in a host of another type.
    auto* device = reinterpret_cast<DeviceFallbackHost*>(host);
    const auto* style = static_cast<const FallbackStyle*>(context);
    // Bold and italic come from the request's style, not from the entry's own flags; without a
    // style both are 0.
    DeviceFontKey key{entry->name, entry->length, style ? style->bold : 0, style ? style->italic : 0};
    return getDeviceFace(error, device->cache, key);
}

// Returns the n-th candidate that yields a face, counting from 0. Requests for 0, 1, 2 in turn
// continue one iterator; asking for 1 after three were served rebuilds it, skips one face and
// returns the second.
const SfntFont* registryFace(void* context, uint32_t script, uint32_t character, const void* locale, uint32_t,
                             int32_t n) {
    auto* state = static_cast<RegistryFallbackFaces*>(context);
    if (!state->registry) return nullptr;
    // Number 0 restarts even when nothing was served yet, since it may concern a new character,
    // script or locale that the old iterator was not made for.
    if (!state->iterator || n == 0 || n != state->served) {
        destroyFallbackIterator(state->iterator);
        state->iterator =
            createFallbackIterator(state->registry, script, character,
                                   static_cast<const LocaleEntry*>(locale), state->style, state->error);
        state->served = 0;
        if (!state->iterator) return nullptr;
        // A restart in the middle of a cluster's candidates skips those already given.
        while (state->served < n && hasNextFallback(state->iterator))
            if (nextFallbackFace(state->iterator)) ++state->served;
    }
    // Names that give no face are passed over without being counted, so served stays equal to the
    // next number expected.
    while (hasNextFallback(state->iterator)) {
        if (const SfntFont* face = nextFallbackFace(state->iterator)) {
            ++state->served;
            return face;
        }
    }
    return nullptr;
}

}  // namespace

// Binary search for the last table entry starting at or below the code point. U+0915 lands on
// 0x01400900 and gives class 10; everything from U+20000 up gives 96.
uint32_t fallbackBlockClass(uint32_t codePoint) {
    if (codePoint <= 0xFF) return kFallbackBlockTable[0] >> 21;
    int32_t low = 0, high = kFallbackBlockEntries;  // the answer is in [low, high)
    while (high - low > 1) {
        int32_t middle = (low + high) / 2;
        // Entry 0 starts at code point 0, so the entry at low qualifies from the outset and the
        // search cannot come out empty.
        if ((kFallbackBlockTable[middle] & kBlockFirstMask) <= codePoint) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return kFallbackBlockTable[low] >> 21;
}

// The registry keeps a pointer to the host member, so the caller must store the returned value
// somewhere that outlives the registry.
DeviceFallbackHost deviceFallbackHost(DeviceFaceCache* cache) {
    DeviceFallbackHost host;
    host.host.requestFont = requestDeviceFace;
    host.cache = cache;
    return host;
}

// A failure here goes to the caller's error cell, as there is no registry yet to hold it; later
// registration failures go to the registry's own.
FallbackRegistry* createFallbackRegistry(FontAllocator* allocator, TextEngineError* error,
                                         FallbackHost* host) {
    auto* registry = fontNew<FallbackRegistry>(allocator);
    if (!registry) {
        setFirstError(error, kRegistryNoMemory);
        return nullptr;
    }
    registry->allocator = allocator;
    registry->host = host;
    return registry;
}

// A null registry or an out-of-range script is ignored without an error.
void addScriptFallback(FallbackRegistry* registry, uint32_t script, const LocaleEntry* locale,
                       const FallbackFont* entry) {
    if (!registry || script >= kFallbackScriptSlots) return;
    addSlotFallback(registry, &registry->scripts[script], locale, entry);
}

void addBlockFallback(FallbackRegistry* registry, uint32_t blockClass, const LocaleEntry* locale,
                      const FallbackFont* entry) {
    if (!registry || blockClass >= kFallbackBlockClasses) return;
    addSlotFallback(registry, &registry->blocks[blockClass], locale, entry);
}

void addLeadingFallback(FallbackRegistry* registry, const FallbackFont* entry) {
    if (registry && !appendFallbackFont(registry->allocator, &registry->leading, entry))
        setFirstError(&registry->error, kRegistrationNoMemory);
}

// Files the default fonts; the order of calls matters, since each one appends to what is already
// there. All entries are static and shared between lists, so a release callback given to
// destroyFallbackRegistry must not free them.
void installDefaultFallbacks(FallbackRegistry* registry) {
    if (!registry) return;
    auto scripts = [registry](std::initializer_list<uint32_t> codes,
                              std::initializer_list<DefaultFallbackFont> fonts) {
        for (uint32_t code : codes)
            for (DefaultFallbackFont font : fonts)
                addScriptFallback(registry, code, nullptr, defaultFallbackFont(font));
    };
    auto blocks = [registry](std::initializer_list<uint32_t> classes, const LocaleEntry* locale,
                             std::initializer_list<DefaultFallbackFont> fonts) {
        for (uint32_t blockClass : classes)
            for (DefaultFallbackFont font : fonts)
                addBlockFallback(registry, blockClass, locale, defaultFallbackFont(font));
    };
    // Script codes: Arabic 1, Armenian 2, Cyrillic 13, Georgian 17, Greek 20, Hangul 23,
    // Hebrew 26, Lao 34, Latin 35, Thai 60.
    scripts({1, 13, 20, 26, 35}, {kTimesNewRoman});
    scripts({23}, {kSdGothicNeo, kTimesNewRoman});
    scripts({2, 17, 34}, {kArialUnicode});
    scripts({60}, {kThonburi, kArialUnicode});

    blocks({0, 1, 2, 5}, nullptr, {kTimesNewRoman});
    blocks({6}, nullptr, {kTimesNewRoman, kArialUnicode});
    const DefaultFallbackFont indic[] = {kDevanagariSangam, kBanglaSangam,  kGurmukhiMn,
                                         kGujaratiSangam,   kOriyaSangam,   kTamilSangam,
                                         kTeluguSangam,     kKannadaSangam, kMalayalamSangam};
    // Classes 10 to 18 are the consecutive blocks from U+0900 (Devanagari) to U+0D00 (Malayalam),
    // in the same order as the array.
    for (uint32_t i = 0; i < 9; ++i)
        addBlockFallback(registry, 10 + i, nullptr, defaultFallbackFont(indic[i]));
    blocks({20}, nullptr, {kThonburi, kArialUnicode});
    blocks({21, 48}, nullptr, {kArialUnicode});
    // The symbol blocks first, so that their root lists begin with a second Times New Roman.
    blocks({46, 47}, nullptr, {kTimesNewRoman});
    // A null locale would file its fonts under the root and so offer them to every request.
    const LocaleEntry* hongKong = localeLookup("zh_HK", 5);
    const LocaleEntry* taiwan = localeLookup("zh_TW", 5);
    const LocaleEntry* macau = localeLookup("zh_MO", 5);
    const LocaleEntry* mainland = localeLookup("zh_CN", 5);
    const LocaleEntry* japanese = localeLookup("ja", 2);
    const LocaleEntry* korean = localeLookup("ko", 2);
    for (uint32_t blockClass : {44u, 45u, 46u, 47u, 52u, 55u, 56u, 60u, 61u, 96u}) {
        blocks({blockClass}, hongKong, {kHeitiTc});
        blocks({blockClass}, taiwan, {kHeitiTc});
        blocks({blockClass}, macau, {kHeitiTc});
        blocks({blockClass}, mainland, {kHeitiSc});
        blocks({blockClass}, japanese, {kHiraginoKakuGothic, kHeitiJ});
        blocks({blockClass}, korean, {kSdGothicNeo, kHeitiK});
        // The root list is reached after the locale's own. For U+4E00 (class 61) a Japanese
        // request whose parent is the root gets Hiragino and Heiti J first, then Times New Roman,
        // Heiti TC, Heiti SC and Hiragino again.
        blocks({blockClass}, nullptr, {kTimesNewRoman, kHeitiTc, kHeitiSc, kHiraginoKakuGothic});
        bool symbols =
            blockClass == 44 || blockClass == 45 || blockClass == 46 || blockClass == 47 || blockClass == 60;
        // Appended last, so Arial Unicode MS is the final resort of the symbol classes.
        if (symbols) blocks({blockClass}, nullptr, {kArialUnicode});
    }
    blocks({57}, mainland, {kHeitiSc});
    blocks({57}, nullptr, {kHeitiTc});
    blocks({53, 58}, nullptr, {kHiraginoKakuGothic});
}

// Iterators point into these lists and must not be advanced afterwards.
void destroyFallbackRegistry(FallbackRegistry* registry,
                             void (*release)(FontAllocator* allocator, const FallbackFont* entry)) {
    if (!registry) return;
    // Copied out because the registry itself is deleted through it at the end.
    FontAllocator* allocator = registry->allocator;
    freeFallbackFonts(allocator, registry->leading, release);
    for (FallbackLocaleNode* slot : registry->scripts) freeSlot(allocator, slot, release);
    for (FallbackLocaleNode* slot : registry->blocks) freeSlot(allocator, slot, release);
    fontDelete(allocator, registry);
}

FallbackIterator* createFallbackIterator(FallbackRegistry* registry, uint32_t script, uint32_t character,
                                         const LocaleEntry* locale, const void* context,
                                         TextEngineError* error) {
    if (!registry) return nullptr;
    auto* iterator = fontNew<FallbackIterator>(registry->allocator);
    if (!iterator) {
        setFirstError(error, kIteratorNoMemory);
        return nullptr;
    }
    iterator->allocator = registry->allocator;
    iterator->registry = registry;
    // A script without a slot becomes the end mark, so the search goes straight to the block lists
    // after the leading one.
    iterator->script = script < kFallbackScriptSlots ? script : kFallbackScriptSlots;
    iterator->blockClass = fallbackBlockClass(character);
    iterator->requested = locale ? locale : localeRoot();
    iterator->locale = iterator->requested;
    iterator->context = context;
    iterator->current = registry->leading;
    // Needs all the fields above: with an empty leading list it already searches the slots for the
    // first candidate.
    advanceFallback(iterator);
    return iterator;
}

bool hasNextFallback(const FallbackIterator* iterator) {
    return iterator && iterator->current;
}

// Null may mean a name without a font as well as the end, so callers loop on hasNextFallback
// rather than on the result.
SfntFont* nextFallbackFace(FallbackIterator* iterator) {
    if (!hasNextFallback(iterator)) return nullptr;
    const FallbackFont* entry = iterator->current->entry;
    iterator->current = iterator->current->next;
    // Moves on before the request, so a candidate that fails is still used up and a loop over the
    // iterator always ends.
    advanceFallback(iterator);
    FallbackHost* host = iterator->registry->host;
    if (!host || !host->requestFont) return nullptr;
    // Each candidate is requested afresh: a missing font before it must not fail it.
    iterator->error = 0;
    return host->requestFont(host, iterator->allocator, &iterator->error, entry, iterator->context);
}

void destroyFallbackIterator(FallbackIterator* iterator) {
    if (iterator) fontDelete(iterator->allocator, iterator);
}

// Only the pointer to the state is handed over, so the state must stay in place while shaping uses
// the result.
FallbackFaces registryFallbackFaces(RegistryFallbackFaces* state) {
    return FallbackFaces{state, registryFace};
}

// Resetting the fields makes a second release harmless and lets the state serve another shaping
// run.
void releaseRegistryFallbackFaces(RegistryFallbackFaces* state) {
    destroyFallbackIterator(state->iterator);
    state->iterator = nullptr;
    state->served = 0;
}

}  // namespace coreplayer
