// The movie's character dictionary, its exports and imports and its font tables.

#include <cstring>
#include <string>

#include "base/memory/SystemAlloc.h"
#include "display/draw/BitmapDisplay.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSounds.h"
#include "render/bitmaps/SBitmapCore.h"

namespace coreplayer {

namespace {

// Bounds both the chain of placeholders followed for one id and the depth of movies resolving each
// other's imports.
constexpr int kMaxImportNesting = 32;

// Puts the style in front of the name as one character, so fonts of the same name but different
// style get different keys. Style 0 gives a space, 1 gives '!' and 67 gives 'c'; "Body" in style 1
// is stored as "!Body".
std::string fontKey(int style, const char* name, size_t nameLength) {
    std::string key(1, static_cast<char>(' ' + style));
    key.append(name, nameLength);
    return key;
}

}  // namespace

// The dictionary has 128 chains, chosen by the low seven bits of the id: 5 and 133 share chain 5.
// An id already taken gives null and the first definition stays, so callers must expect null.
SCharacter* ScriptPlayer::createCharacter(uint16_t id) {
    for (SCharacter* c = dictionary[id & 127]; c; c = c->next)
        if (c->id == id) return nullptr;
    auto* character = new SCharacter;
    character->id = id;
    character->movie = this;
    character->next = dictionary[id & 127];
    dictionary[id & 127] = character;
    return character;
}

// Private characters have a list of their own, so findCharacter does not see them and a repeated
// id is no conflict. They stay until destroyCharacters.
SCharacter* ScriptPlayer::createPrivateCharacter(uint16_t id) {
    auto* character = new SCharacter;
    character->id = id;
    character->movie = this;
    character->flags = SCharacter::kPrivate;
    character->next = privateCharacters;
    privateCharacters = character;
    return character;
}

// An import placeholder stands for the character it resolved to; an unresolved one for
// nothing.
SCharacter* ScriptPlayer::findCharacter(uint16_t id) const {
    SCharacter* found = nullptr;
    for (SCharacter* c = dictionary[id & 127]; c; c = c->next)
        if (c->id == id) {
            found = c;
            break;
        }
    // Follows imports through several movies, since a placeholder may resolve to another one. The
    // limit ends a ring of placeholders: 33 are followed, and a further one gives null.
    for (int hops = 0; found && found->type == CharacterType::ImportPlaceholder; ++hops) {
        if (hops > kMaxImportNesting) return nullptr;
        found = found->resolved;
    }
    return found;
}

// A bitmap character's fill samples its decoded bitmap; one that cannot be decoded
// (no pixels and no cache item to rebuild them) takes the fallback fill.
render::SBitmapCore* ScriptPlayer::bitmapForFill(uint16_t id) const {
    SCharacter* character = findCharacter(id);
    if (!character || character->type != CharacterType::Bitmap) return nullptr;
    render::SBitmapCore* bitmap = character->decodedBitmap();
    // A core without pixels is still usable while its cache item remains; with neither, the caller
    // gets null.
    return bitmap && (bitmap->hasBits() || bitmap->cacheItem) ? bitmap : nullptr;
}

const uint8_t* ScriptPlayer::characterData(const SCharacter& character) const {
    if (character.dataPos < 0 || !character.movie->parser.buffer) return nullptr;
    // The position counts in the buffer of the character's own movie, which for an imported
    // character is not this one.
    return character.movie->parser.bytesAt(character.dataPos);
}

// Frees the character and what it owns, but unlinks it from nothing: the caller must have taken it
// out of its list, or have saved the next pointer. An import's resolved character is left alone,
// as it belongs to the exporting movie.
void ScriptPlayer::destroyCharacter(SCharacter* character) {
    // With a player the sound is handed to it to deal with; without one nobody else can, so it is
    // deleted here.
    if (character->playedSound) {
        CorePlayer* owner = character->movie ? character->movie->player : nullptr;
        if (owner)
            owner->soundCharacterGone(character);
        else
            delete character->playedSound;
    }
    character->releaseDecodedBitmap();
    character->clearGpuCache();
    Zunder::systemFree(character->exportName);
    delete[] character->videoFrames;
    delete character->bitmapDisplay;
    delete character;
}

// Display objects may still use a freed character: it moves to the freed list, under
// the freed id, unless `destroy` asks for it to go.
void ScriptPlayer::freeCharacter(uint16_t id, bool destroy) {
    // Holding the address of the link lets the head and later entries be unlinked alike. After a
    // match the link already names the next entry, so it is not advanced.
    SCharacter** link = &dictionary[id & 127];
    while (*link) {
        SCharacter* character = *link;
        if (character->id != id) {
            link = &character->next;
            continue;
        }
        *link = character->next;
        if (character->exportName) {
            auto entry = exportTable.find(character->exportName);
            // The entry goes only if it still names this character.
            if (entry != exportTable.end() && entry->second == character) exportTable.erase(entry);
        }
        // Fonts are removed by value, since one font may be registered under several keys.
        for (auto* table : {&fontTable, &font4Table})
            std::erase_if(*table, [character](const auto& entry) { return entry.second == character; });
        if (destroy) {
            destroyCharacter(character);
        } else {
            character->id = CharacterId::Freed;
            character->next = freedCharacters;
            freedCharacters = character;
        }
    }
}

void ScriptPlayer::destroyCharacters() {
    for (SCharacter*& head : dictionary) {
        while (head) {
            SCharacter* next = head->next;
            destroyCharacter(head);
            head = next;
        }
    }
    for (SCharacter** list : {&freedCharacters, &privateCharacters}) {
        while (*list) {
            SCharacter* next = (*list)->next;
            destroyCharacter(*list);
            *list = next;
        }
    }
    // The tables hold plain pointers to the characters just destroyed, so they are emptied with
    // them.
    exportTable.clear();
    importedByName.clear();
    fontTable.clear();
    font4Table.clear();
    // Last, because the decoded bitmaps freed above must go before their decoder.
    releaseCharacterBitmaps();
}

// Looks in the movie's own exports, then, from version 6 on, in its resolved imports, and then
// asks the movie that contains it. An import not yet resolved does not end the search.
SCharacter* ScriptPlayer::findExportedCharacter(const char* name) const {
    auto exported = exportTable.find(name);
    if (exported != exportTable.end()) return exported->second;
    if (getSwfVersion() >= 6) {
        auto imported = importedByName.find(name);
        if (imported != importedByName.end() && imported->second->resolved) return imported->second->resolved;
    }
    if (parent && parent->movie && parent->movie != this) return parent->movie->findExportedCharacter(name);
    return nullptr;
}

void ScriptPlayer::registerFontName(SCharacter* font, const uint8_t* name, int32_t nameLength, int style,
                                    bool fourthForm) {
    auto& table = fourthForm ? font4Table : fontTable;
    // The first font registered under a key stays; a later one with the same name and style is
    // ignored.
    table.try_emplace(fontKey(style, reinterpret_cast<const char*>(name), static_cast<size_t>(nameLength)),
                      font);
}

// Movies of version 9 and later that do not ask for an exact match fall back to the
// other styles in a fixed order per style.
SCharacter* ScriptPlayer::findFont(const char* name, int style, bool cff, bool exact) const {
    const auto& table = cff ? font4Table : fontTable;
    size_t nameLength = std::strlen(name);
    auto lookUp = [&](int s) -> SCharacter* {
        auto found = table.find(fontKey(s, name, nameLength));
        return found == table.end() ? nullptr : found->second;
    };
    // Bit 6 is kept through the fallback and only the low two bits vary. Style 66 tries 66 first,
    // then 64, 67 and 65.
    int small = style & 64;
    if (SCharacter* font = lookUp(style & 67)) return font;
    if (getSwfVersion() < 9 || exact) return nullptr;
    static constexpr int fallbacks[4][3] = {{1, 2, 3}, {0, 3, 2}, {0, 3, 1}, {0, 1, 2}};
    for (int other : fallbacks[style & 3])
        if (SCharacter* font = lookUp(other | small)) return font;
    return nullptr;
}

void ScriptThread::freeCharacter() {
    uint16_t id = parser.getWord();
    if (!parser.overrun) movie->freeCharacter(id, false);
}

// A name moves to the last character exported under it.
void ScriptThread::exportAssets() {
    int count = parser.getWord();
    for (int i = 0; i < count && !parser.overrun; ++i) {
        uint16_t id = parser.getWord();
        const char* name = parser.getString();
        // A string that runs past the tag's end is not a name of this tag, so the list stops
        // there.
        if (!name || parser.pos > parser.tagEnd) break;
        SCharacter* character = movie->findCharacter(id);
        if (!character) continue;
        auto previous = movie->exportTable.find(name);
        // The former holder loses its name, so a character with an export name is the one the
        // table lists under it.
        if (previous != movie->exportTable.end() && previous->second != character) {
            Zunder::systemFree(previous->second->exportName);
            previous->second->exportName = nullptr;
        }
        // A character has one export name at a time. The old entry is erased before its string is
        // freed, because the lookup reads that string.
        if (character->exportName) {
            movie->exportTable.erase(character->exportName);
            Zunder::systemFree(character->exportName);
        }
        size_t size = std::strlen(name) + 1;
        character->exportName = static_cast<char*>(Zunder::systemAlloc(size, 0));
        std::memcpy(character->exportName, name, size);
        movie->exportTable[name] = character;
    }
}

// The pairs after the URL are read again, within their tag, once the exporting movie is
// there: each id becomes a placeholder for the character exported under its name.
static void bindImportsFrom(ScriptPlayer* importer, ScriptPlayer* exporter, int32_t pairsPos,
                            int32_t pairsEnd) {
    SParser pairs;
    pairs.attachShared(importer->parser, pairsPos, pairsEnd);
    int count = pairs.getWord();
    for (int i = 0; i < count && !pairs.overrun; ++i) {
        uint16_t id = pairs.getWord();
        const char* name = pairs.getString();
        if (!name) break;
        SCharacter* placeholder = importer->createCharacter(id);
        // The id is already defined: the existing character stays and the name is not recorded
        // either, so binding the same pairs twice changes nothing.
        if (!placeholder) continue;
        placeholder->type = CharacterType::ImportPlaceholder;
        // May be null when the exporter lacks the name; the id then stays taken but finds no
        // character.
        placeholder->resolved = exporter->findExportedCharacter(name);
        importer->importedByName[name] = placeholder;
    }
    // A negative layer means that no import is pending.
    importer->importLayer = -1;
}

void ScriptThread::importAssets(bool second) {
    if (player->importNesting >= kMaxImportNesting) return;
    const char* url = parser.getString();
    if (!url || !*url || parser.pos > parser.tagEnd || !player->checkImportUrlAccess(url)) return;
    // The first form requests the movie when it is not loaded; the second carries a byte that says
    // whether to.
    bool request = true;
    if (second) {
        request = parser.getByte() != 0;
        parser.skipBytes(1);
    }
    if (parser.overrun) return;
    // Saved before anything can resolve, because the pairs may be read long after this tag has
    // been passed.
    movie->importPairsPos = parser.pos;
    movie->importPairsEnd = parser.tagEnd;
    ScriptPlayer* exporter = player->findLoadedMovie(url);
    if (exporter) {
        movie->importLayer = exporter->depth;
        // If the exporter is not ready, the layer stays set and a later call can finish the
        // import.
        movie->resolveImports();
        return;
    }
    if (request) movie->importLayer = player->requestImportMovie(url, movie);
}

// True when no import is pending, false when the caller has to try again later. The exporter must
// be completely loaded and have its own imports resolved before the pairs are bound, since a name
// it exports may itself be imported. A movie that imports from itself skips the wait.
bool ScriptPlayer::resolveImports() {
    if (importLayer < 0) return true;
    ScriptPlayer* exporter = player->findMovieByLayer(importLayer);
    if (!exporter) return false;
    if (exporter != this) {
        if (exporter->status != 0 || exporter->framesLoaded != kAllFramesLoaded) return false;
        ++player->importNesting;
        // Two movies that import from each other would recurse without end. The counter stops them
        // at 33, the call fails, and each level takes back its own step.
        bool exporterReady = player->importNesting <= kMaxImportNesting && exporter->resolveImports();
        --player->importNesting;
        if (!exporterReady) return false;
        // A layer movie plays no frames of its own: its definitions, exports among
        // them, are read here.
        if (exporter->isLayerMovie) exporter->runToFrame(exporter->frameCount);
    }
    bindImportsFrom(this, exporter, importPairsPos, importPairsEnd);
    if (isLayerMovie) runToFrame(frameCount);
    // Running the frames above can meet another import tag, which sets the layer again, so the
    // result is tested, not assumed.
    return importLayer < 0;
}

// The order of the tests matters: a level movie beside the root silences every movie,
// the root itself never.
bool ScriptPlayer::ignoresScriptBlocks() const {
    for (ScriptPlayer* movie = player->rootMovie ? player->rootMovie->nextLevel.get() : nullptr; movie;
         movie = movie->nextLevel) {
        int32_t level = movie->depth;
        const int32_t firstInternal = CorePlayer::kFirstAppRootDomainLevel;
        // Levels within the player's internal range do not count; one outside it is enough.
        if (level < firstInternal || level >= firstInternal + CorePlayer::kInternalLevelCount) return true;
    }
    if (player->rootMovie == this) return false;
    if (depth != 0) return true;
    // What remains is a movie at depth 0 other than the root: a preload or one without automatic
    // start runs its blocks, as does one with a loader.
    if ((loadFlags & kPreloadLoad) || noAutoStart) return false;
    return !hasLoader;
}

}  // namespace coreplayer
