#pragma once
// A character of a movie's dictionary: the few fields its definition tag gives and
// the place of the tag's remaining bytes in the movie's buffer, which its consumers
// read again later. Characters keep positions, not pointers, because the buffer of a
// movie that is still arriving may move as it grows.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "base/geom/SRECT.h"
#include "display/swf/CharacterGpuCache.h"
#include "display/swf/KeptGlyphShapes.h"
#include "display/swf/SfntCharacterFace.h"

namespace render {
class BitmapDataHost;
class Canvas;
class MeshCache;
class MeshCacheEntry;
class SBitmapCore;
}  // namespace render

namespace Zunder {
struct MATRIX;
}

namespace textclassic {
class CSMFontEntry;
}

namespace coreplayer {

class BitmapDisplayRef;
struct PlayedSound;
class ScriptPlayer;

enum class CharacterType : uint32_t {
    Shape = 0,
    Bitmap = 1,
    Button = 2,
    Font = 3,
    Text = 4,
    Sound = 5,
    Sprite = 6,
    MorphShape = 7,
    EditText = 9,
    VideoStream = 10,
    BitmapDataInstance = 12,
    BinaryData = 13,
    // The synthetic character of the text engine's lines.
    TextLine = 14,
    ImportPlaceholder = 96,
    LoadedContentHolder = 97,
    MainMovieClip = 98,
};

// A sprite, or the holder of loaded content (placed and driven as a sprite).
inline bool isSpriteKind(int32_t kind) {
    return kind == int32_t(CharacterType::Sprite) || kind == int32_t(CharacterType::LoadedContentHolder);
}

namespace CharacterId {
constexpr uint16_t BitmapDataByScript = 0xFFFF;
constexpr uint16_t MainMovieClip = 0xFFFE;
constexpr uint16_t ScriptCreatedClip = 0xFFFD;
constexpr uint16_t RecreatedSprite = 0xFFFC;
// The placeholder characters of sprites, text fields, shapes, videos and buttons that
// script code makes.
constexpr uint16_t ScriptSprite = 0xFFFA;
constexpr uint16_t ScriptTextField = 0xFFF9;
constexpr uint16_t ScriptShape = 0xFFF8;
constexpr uint16_t ScriptVideo = 0xFFF7;
constexpr uint16_t ScriptButton = 0xFFF6;
constexpr uint16_t PlacedBitmap = 0xFFF4;
constexpr uint16_t TextLine = 0xFFF1;
constexpr uint16_t Freed = 0xFFF3;
}  // namespace CharacterId

// An empty rectangle has 0x7FFFFFF in every field.
constexpr Zunder::SRECT emptyRect() {
    return {0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF, 0x7FFFFFF};
}

struct SCharacter {
    static constexpr uint32_t kUnknownDataLength = 0x7FFFFFFF;
    static constexpr uint8_t kPrivate = 1;
    // Flag bits of the second and third font forms.
    static constexpr uint8_t kFontHasLayout = 0x80;
    static constexpr uint8_t kFontWideOffsets = 0x08;
    static constexpr uint8_t kFontWideCodes = 0x04;
    // The fourth form's flag that the record holds font data.
    static constexpr uint8_t kFourthFormHasData = 0x04;

    // A span of the movie's buffer; length 0 and position -1 when unset.
    struct DataSpan {
        int32_t pos = -1;
        uint32_t length = 0;
        bool isSet() const { return pos >= 0; }
    };

    Zunder::SRECT edgeBounds = emptyRect();
    Zunder::SRECT bounds = emptyRect();
    DataSpan scalingGrid;
    SCharacter* next = nullptr;
    ScriptPlayer* movie = nullptr;
    char* exportName = nullptr;  // owned, systemAlloc'd
    int32_t dataPos = -1;
    uint32_t dataLength = kUnknownDataLength;
    CharacterType type = CharacterType::Shape;
    uint16_t id = 0;
    uint16_t tagCode = 0;
    uint8_t flags = 0;
    int32_t dataOffset = 0;

    // An import placeholder's resolved character.
    SCharacter* resolved = nullptr;

    // Shape and morph.
    uint8_t shapeFlags = 0;
    Zunder::SRECT endBounds = emptyRect();
    Zunder::SRECT endEdgeBounds = emptyRect();
    // Button.
    DataSpan buttonSound;
    DataSpan buttonColorTransform;
    uint8_t trackAsMenu = 0;
    // Font.
    // The metrics of a second- or third-form font with the layout flag, by glyph index;
    // kerning adjustments by code pair (first code in the high half).
    struct FontLayout {
        int16_t ascent = 0;
        int16_t descent = 0;
        int16_t leading = 0;
        std::vector<int16_t> advances;
        std::vector<Zunder::SRECT> glyphBounds;
        std::map<uint32_t, int16_t> kerning;
    };
    // A glyph's alignment zone: its first two zone entries and the mask byte.
    struct AlignZone {
        uint32_t entries[2] = {};
        uint8_t mask = 0;
    };
    DataSpan fontInfo;
    DataSpan fontBody;                 // second and third forms: the whole body after the id
    std::vector<uint16_t> glyphCodes;  // the code table, by glyph index
    // The glyph index of a code in the ascending code table, -1 when the font has none.
    int32_t glyphIndexOf(uint16_t code) const {
        const auto found = std::lower_bound(glyphCodes.begin(), glyphCodes.end(), code);
        return found != glyphCodes.end() && *found == code ? int32_t(found - glyphCodes.begin()) : -1;
    }
    std::unique_ptr<FontLayout> layout;
    // The outlines of the glyphs drawn so far (`SObject::addGlyphShape`), made on first use.
    mutable std::unique_ptr<KeptGlyphShapes> keptGlyphShapes;
    std::map<uint16_t, AlignZone> alignZones;  // by glyph code
    uint16_t glyphCount = 0;
    uint8_t fontFlags = 0;
    uint8_t languageCode = 0;
    uint16_t fontInfoCode = 0;
    // The device-font information of a font as its DefineFontInfo tag holds it (name
    // length byte, name, flags, the second form's language byte, code table), kept even
    // when the name runs past the tag; and the device text renderer's probe of it:
    // 0 not probed, 1 usable, 2 not usable.
    DataSpan deviceFontInfo;
    uint16_t deviceFontInfoCode = 0;
    uint8_t deviceProbe = 0;
    // Static text: whether every font of its records can be drawn as device text
    // (0 not scanned, 1 usable, 2 not usable).
    uint8_t deviceTextScan = 0;
    uint8_t csmHint = 0;
    bool alignZonesRead = false;
    // The anti-aliased glyph engine's hash of the font's glyph data; 0 until computed.
    uint32_t maravexIdentity = 0;
    // The CSM entry the font's anti-aliased glyphs take, resolved on first use and kept
    // until a script table for the font's name and style replaces it. It points into
    // the engine's built-in table or a movie's table, whose entries are never deleted.
    mutable const textclassic::CSMFontEntry* csmEntry = nullptr;
    // DefineFont4: the font engine's face of the character's font data, opened on first
    // use (once: a font that does not open stays null). Null for other characters.
    SfntFont* sfntFont() const;
    // The glyph's outline through the font engine at the display transform (em units to
    // pixels, y downwards), in the face's outline; null when nothing loads. The outline
    // stays until the next load.
    const Outline* loadGlyphOutline(uint32_t glyph, const Zunder::MATRIX& transform) const;
    mutable std::unique_ptr<SfntCharacterFace> sfntFace;
    mutable bool sfntFaceTried = false;
    // Text and edit text: the edit text's second flag byte, where kEditTextWasStatic
    // marks text converted from static text, which swallows pointer input.
    static constexpr uint8_t kEditTextWasStatic = 0x04;
    DataSpan textSettings;
    uint8_t editTextFlags = 0;
    // Sound.
    uint8_t soundFormat = 0;
    uint32_t sampleCount = 0;
    uint16_t mp3SeekSamples = 0;
    bool loadedSound = false;
    // The record the mixer plays, with its own copy of the bytes (the movie's buffer may
    // move); made when the sound first starts, deleted after its channels stopped.
    PlayedSound* playedSound = nullptr;  // owned
    // Bitmap: the pixels of its tag, made and decoded on first use (header only; the
    // pixels come on demand); null when the tag cannot give a bitmap.
    render::SBitmapCore* decodedBitmap();
    void releaseDecodedBitmap();
    render::SBitmapCore* bitmapCore = nullptr;  // owned
    // Bitmap: its decoded pixels as the stored form of script bitmaps, made on first use
    // and shared by the BitmapData objects of a class bound to it until each first
    // writes. Every holder counts, so the pixels outlive the character while a sharer
    // holds them. Null when the bitmap cannot be decoded or has a refused size.
    std::shared_ptr<render::Canvas> libraryPixels(render::BitmapDataHost& host);
    std::shared_ptr<render::Canvas> sharedLibraryPixels;
    // Sprite.
    uint16_t frameCount = 0;
    int32_t streamLength = 0;
    bool initActionsDone = false;
    // Video stream. Its flag byte holds the deblocking filter (0-7) in bits 1-3 and
    // smoothing in bit 0; a tag's byte is kept with bit 0 cleared.
    static constexpr uint8_t kVideoSmoothing = 0x01;
    static constexpr uint8_t kVideoDeblockingMask = 0x0E;
    static constexpr int kVideoDeblockingShift = 1;
    uint8_t codecId = 0;
    uint8_t videoFlags = 0;
    uint16_t lastDecodedFrame = 0xFFFF;
    DataSpan* videoFrames = nullptr;  // owned, frameCount entries
    // Bitmap display: what it shows (owned).
    BitmapDisplayRef* bitmapDisplay = nullptr;

    // GPU objects kept for this character, by key; created on first use. Adding puts the
    // object in the mesh cache too (false, and the object destroyed, when it cannot be
    // held); an object already under the key is destroyed first. A hit is touched in its
    // cache. Clearing (also when the character goes) destroys every object held.
    bool addGpuCacheEntry(render::MeshCache& cache, uint32_t key,
                          std::unique_ptr<render::MeshCacheEntry> entry);
    render::MeshCacheEntry* findGpuCacheEntry(uint32_t key);
    void clearGpuCache();
    // The mesh cache's eviction callback: the character forgets the object.
    static void onGpuCacheEvict(void* character, render::MeshCacheEntry* entry);
    std::unique_ptr<CharacterGpuCache> gpuCache;
};

}  // namespace coreplayer
