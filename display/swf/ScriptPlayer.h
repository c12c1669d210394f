#pragma once
// One loaded movie: a timeline that also owns the movie's bytes and loading state and
// its character dictionary with the export, import and font tables.
//
// Bytes arrive in chunks of any size. Until the 8-byte file header is complete the
// chunks are header; then the movie buffer is attached to the timeline's parser and
// every later chunk is body, copied or decompressed straight into it. The buffer grows
// as data arrives, up to the declared file length plus one byte, so a header that
// declares 2 GiB asks for nothing before the body does. A nonzero `status` is final:
// later data is ignored. Content that is not a movie (images, sound) is collected in
// `sniffBuffer` until its kind is known.
//
// A movie whose stream ended short of its end (its file or frame header, a tag, or the
// declared length with no End tag before the cut) is `kTruncated` from then on, which
// a load in progress never is. What arrived stays: the frames shown keep their objects
// and keep drawing (`keepsArrivedData`), but the timeline plays no further.
//
// The frame scan and the debugger-tag scan go on where they stopped (`scanPos`,
// `debugScanPos`): every tag before that position has been read whole, so each chunk
// is scanned once from there, not from the first frame's start. The frame scan ends for
// good at the End tag (`frameScanAtEnd`): a file shorter than its declared length counts
// the frames before its End tag, however its bytes arrived.
//
// The dictionary has 128 buckets indexed by id & 127, each a chain, newest first;
// the first definition of an id wins.
//
// Levels: the player's root movie is level 0 and heads the level chain; every other
// level hangs from it through `nextLevel`, each level number at most once. A level's
// number is its depth under the stage, where its display object sits.
//
// Collection: a movie is a timeline, so a finalizable, exactly traced object of the
// player's collector, made by `create`; the player's roots hold it while it is a layer
// or root movie or is registered, and a level is held by the level before it. Its bytes, decompressor state,
// characters and tables are plain memory: `destroy` frees them with the rest of the movie's teardown, and the
// finalizer frees what a movie that was never destroyed still holds.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "display/swf/Mp3Ring.h"
#include "display/swf/SCharacter.h"
#include "display/swf/ScriptThread.h"

namespace Quenvar {
class ScriptObject;
}  // namespace Quenvar

namespace textclassic {
class CSMTable;
}  // namespace textclassic

namespace coreplayer {

class DisplayList;
class LoaderInfo;
class MovieBitmaps;
class MovieDecompressor;
struct SecurityContext;
class ScriptPlayer;
class SwfWriter;
struct MpegAudioHeaderInfo;

// How other objects refer to a movie without keeping it alive: `player` is cleared when
// the movie goes, and the handle lives until its last holder releases it. The movie
// holds one reference itself.
struct ScriptPlayerHandle {
    ScriptPlayer* player = nullptr;
    int32_t refCount = 1;
    void retain() { ++refCount; }
    void release() {
        if (--refCount == 0) delete this;
    }
};

class ScriptPlayer : public ScriptThread {
public:
    // `contentKind` bits.
    enum ContentKind : uint32_t {
        kUnknownContent = 0,
        kMovieContent = 1,
        kJpegContent = 2,
        kEventMp3Content = 4,
        kStreamingMp3Content = 8,
        kPngContent = 16,
        kGifContent = 32,
        kJpegXrContent = 64,
        kTextureContent = 256,
        kImageContent = kJpegContent | kPngContent | kGifContent | kJpegXrContent | kTextureContent,
    };
    // `status` values of the load.
    enum LoadStatus : int16_t {
        kLoading = 0,
        kNotAMovie = -1,
        kBufferFailed = -2,
        kDecompressionFailed = -4,
        kRefused = -5,
        // -3 is not used: seekFrame answers the status, and -3 is its kNoMovie.
        kTruncated = -6,
    };
    enum LoadFlag : uint32_t {
        kPreloadLoad = 0x8,
        kStreamingSoundLoad = 0x800,
        kEventSoundLoad = 0x1000,
    };
    enum FileAttribute : uint32_t {
        kUseNetwork = 0x1,
        kScript3 = 0x8,
        kFirstTagChecked = 0x20,
        kAttributeHookBits = 0xC000,
        kReloadBit = 0x1000000,
    };
    // What `wrapWholeFile` writes a movie around.
    enum WrapKind : int32_t {
        kWrapEventMp3 = 0,
        kWrapJpeg = 1,
        kWrapPng = 2,
        kWrapGif = 3,
        kWrapJpegXr = 4,
        kWrapTexture = 5,
    };
    static constexpr int32_t kAllFramesLoaded = 16000;
    static constexpr int kDictionaryBuckets = 128;
    static constexpr int32_t kFallbackVersion = 39;
    static constexpr int32_t kTextSniffLength = 4096;

    // A new movie in the player's collector, registered with the player.
    static ScriptPlayer* create(CorePlayer* player);
    ~ScriptPlayer() override;

    // Reception.
    void onStreamData(const uint8_t* data, int32_t length, bool runPreloads = false);
    void onStreamComplete();
    // Writes the one-frame movie of a whole image (or the movie of an event sound) around
    // the bytes and hands it to pushData; false, with nothing pushed, when the image's
    // header cannot be read, its size is refused, or no MP3 frame is found.
    bool wrapWholeFile(const uint8_t* data, int32_t length, int32_t kind);
    // The bitmap character of an image movie written for a script loader, defined ahead
    // of its first frame so that its pixels can be made before the frame places it; null
    // for any other movie.
    SCharacter* imageCharacter();
    // Cuts a streamed MP3 load's chunk into frames of the streaming-sound movie and
    // appends what was written (Mp3StreamMovie.cpp).
    void convertMp3Stream(const uint8_t* data, int32_t length);
    void setBytesTotal(uint32_t total) { bytesTotal = total; }
    ScriptPlayer* pushData(const uint8_t* data, int32_t length, bool* abortFlag, bool isStream);
    void setResponseHeaders(std::string text) { responseHeaders = std::move(text); }
    // Mode 4 holds the movie's chunks back until releaseHeldData hands them on.
    void setHoldMode(int32_t mode);
    void releaseHeldData(bool success);
    // The load has ended. A movie that holds its data back keeps a successful end for
    // `releaseHeldData`. A legacy movie that loaded gets its data clip event, and its load
    // clip event when its first frame was never ready; then it is done. The script
    // loader's events of the end are the loader's own.
    virtual void onLoadDone(bool success, int32_t version);
    bool getFrameSizeInPixels(int32_t& width, int32_t& height) const;
    static bool isSwfSignature(const uint8_t* bytes, int32_t length);
    static bool validateUtf8(const uint8_t* bytes, int32_t length, int32_t& state);
    bool isAttachment() const;
    bool isBlockedByNosniff() const;

    // The debugger of a debugger runtime (ScriptPlayerDebugInfo.cpp). A legacy movie
    // fetches its debug-information file from next to it: the movie's URL with ".swf"
    // turned into ".swd" before any query, or ".swd" added there; none for the settings
    // page and for resource URLs. The debugger knows the movie by its handle's identity.
    static std::optional<std::string> debugInfoUrlFor(const std::string& movieUrl,
                                                      const std::string& settingsPageUrl);
    void requestDebugInfo();
    uint64_t debuggerIdentity();
    // A loaded legacy movie joins the debugger's movie list; a destroyed one leaves it.
    void reportLoadedToDebugger();
    void withdrawFromDebugger();

    // Parse driver.
    void onDataProcessed();
    void scanFrames();
    void scanDebugTags();

    // The variables of the URL's query, when the URL has a '?' before any '#'.
    void applyQueryVariables();
    void applyHostVariables();
    // The movie's parameters in the order they were first set; a name set again keeps
    // its place and takes the new value.
    void setParameter(const std::string& name, const std::string& value);
    void deleteParameter(const std::string& name);
    const std::string* findParameter(const std::string& name) const;

    // The script loader's side of this load; null for movies no script loaded.
    void setLoaderInfo(LoaderInfo* info) { loaderInfo = info; }
    bool isFirstFrameShown() const { return firstFrameShown; }
    void setFirstFrameShown(bool shown) { firstFrameShown = shown; }

    // Lifecycle and versions.
    void clearScript();
    // Runs once: the reset, then the characters, the handle's link and the held data
    // go; without `keepBase` the timeline is destroyed too.
    void destroy(bool keepBase);
    ScriptPlayerHandle* getHandle();
    int32_t getSwfVersion() const;
    // Some byte of the movie has arrived since it was made or last cleared.
    bool hasContent() const { return headerCount > 0 || sniffLength > 0 || contentKind != kUnknownContent; }
    bool isFileComplete() const { return fileLength >= 0 && bytesAvailable >= fileLength; }
    // The arrived bytes can still be drawn from: the load goes on or ended truncated.
    bool keepsArrivedData() const { return status == kLoading || status == kTruncated; }
    static int mapFontStyle(int value, int mode);

    // Dictionary, exports, imports, fonts.
    SCharacter* createCharacter(uint16_t id);
    SCharacter* findCharacter(uint16_t id) const;
    // The bitmap a bitmap fill naming character `id` samples: the pixels of a bitmap
    // character that has them (or can rebuild them), else null and the fill falls back.
    render::SBitmapCore* bitmapForFill(uint16_t id) const;
    // A character outside the dictionary, owned by the one object that uses it.
    SCharacter* createPrivateCharacter(uint16_t id);
    void freeCharacter(uint16_t id, bool destroy);
    SCharacter* findExportedCharacter(const char* name) const;
    void registerFontName(SCharacter* font, const uint8_t* name, int32_t nameLength, int style,
                          bool fourthForm);
    SCharacter* findFont(const char* name, int style, bool cff, bool exact) const;
    bool resolveImports();
    bool ignoresScriptBlocks() const;
    // The content's context from the player's table, by the loader's security mode; a
    // movie whose context was set by its creator (`presetContext`) keeps it. False when
    // the table gives the content none.
    bool obtainSecurityContext();
    const uint8_t* characterData(const SCharacter& character) const;

    uint32_t contentKind = kUnknownContent;
    std::string url;
    int32_t fileLength = -1;
    int32_t headerCount = 0;
    uint8_t headerBytes[8] = {};
    bool frameHeaderKnown = false;
    uint32_t fileAttributes = 0;
    bool firstTagChecked = false;
    int32_t framesLoaded = -1;
    int32_t scanPos = 0;
    bool frameScanAtEnd = false;  // the frame scan met the End tag
    Zunder::SRECT frameRect = {0, 1440, 0, 1440};
    double frameRate = 0;
    double framePeriod = 1;
    int32_t importLayer = -1;
    int32_t importPairsPos = -1;  // where the (id, name) pairs of a pending import start
    int32_t importPairsEnd = -1;  // and where their tag ends
    bool isLayerMovie = false;
    bool loadRefused = false;
    bool debugScanPending = true;
    int32_t debugScanPos = 0;  // where the debugger-tag scan goes on
    // The player's clock when the debug-information file was asked for; -1 before.
    int32_t debugRequestTime = -1;
    // Tag headers read by the frame and debugger-tag scans of this load.
    int64_t scannedTagHeaders = 0;
    uint8_t* sniffBuffer = nullptr;  // systemAlloc'd
    int32_t sniffLength = 0;
    int32_t sniffCapacity = 0;
    // The search of a sound load's collected bytes for two MPEG audio frames goes on
    // where it stopped: positions before `mp3ScanPos` were read once; those whose answer
    // waits for bytes that had not arrived are kept with the length at which it can
    // change (a min-heap of {length, position}).
    int32_t mp3ScanPos = 0;
    std::vector<std::pair<int64_t, int32_t>> mp3Pending;
    int64_t mp3PositionsRead = 0;  // by that search, in this load
    // The streamed sound's conversion: the ring its chunks are cut in (from the first
    // chunk to the movie's reset), whether the movie's header is written, the samples
    // in 44.1 kHz units not yet counted, the player's clock when the header was written,
    // and the first frame's and all frames' durations in milliseconds.
    std::unique_ptr<Mp3Ring> mp3Ring;
    bool mp3HeaderWritten = false;
    int32_t mp3SampleRemainder = 0;
    int32_t mp3LoadStartTime = 0;
    double mp3FirstFrameDuration = 0;
    double mp3TotalDuration = 0;
    uint32_t bytesTotal = 0;
    int32_t bytesReceived = 0;
    uint32_t loadFlags = 0;
    std::string responseHeaders;
    std::vector<std::pair<std::string, std::string>> parameters;
    // The content's security context (the one its clip object runs with); null when it
    // has none.
    SecurityContext* securityContext = nullptr;
    // 0 own context, 1 a context in the loader's domain, 2 the loader's context.
    int32_t securityMode = 0;
    // `movieFlags` bits: the content's security context gets domains it shares with no
    // other content (SecurityContextTable::getContext).
    enum MovieFlag : uint8_t { kUnsharedSecurityDomain = 0x08 };
    uint8_t movieFlags = 0;
    bool presetContext = false;
    LoaderInfo* loaderInfo = nullptr;
    // The display list of the content that asked for the movie (its Loader's), none when
    // that is not known. Content of the older script generation is kept apart per
    // requesting display list: its context is looked up with the list as its key.
    void setDisplayList(const DisplayList* list) {
        requesterDisplayList =
            list ? std::optional<uintptr_t>(reinterpret_cast<uintptr_t>(list)) : std::nullopt;
    }
    // Only compared, never followed.
    std::optional<uintptr_t> requesterDisplayList;
    bool firstFrameShown = false;
    // The first-tag check stopped the load: later data is ignored.
    bool loadStopped = false;
    int32_t swfVersion = 0;
    bool firstFrameReady = false;
    bool caseSensitive = false;
    bool loadDone = false;
    std::unique_ptr<MovieDecompressor> decompressor;
    bool isAS3 = false;
    bool noAutoStart = false;
    bool hasLoader = false;  // a script loader asked for this movie
    int32_t blocked = 0;     // the attribute hook's answer
    bool textSniffActive = false;
    bool textSniffStarted = false;
    int32_t textSniffCount = 0;
    int32_t utf8State = 0;
    bool jpegTablesSet = false;
    SCharacter::DataSpan jpegTables;
    MovieBitmaps* characterBitmaps = nullptr;  // owned; made by the first decodedBitmap
    bool soundsDisabled = false;
    // The anti-aliased text settings scripts give a root movie (TextRenderer): the
    // override (999 none, 1 advanced for all text, 0 normal for all text) and maxLevel.
    static constexpr int32_t kNoAntiAliasOverride = 999;
    int32_t antiAliasOverride = kNoAntiAliasOverride;
    int32_t antiAliasMaxLevel = 4;
    // The CSM entries scripts set (setAdvancedAntiAliasingTable), made empty on first use;
    // owned, deleted when the movie is cleared. Entries are never removed while it lives.
    textclassic::CSMTable* csmTable = nullptr;
    textclassic::CSMTable* getCSMTable();
    uint8_t debugId[16] = {};
    bool destroyedMovie = false;
    ScriptPlayerHandle* handle = nullptr;
    int32_t holdMode = 0;
    std::vector<uint8_t> heldData;
    bool heldComplete = false;
    // The next level of the player's chain; null at its end.
    Zunder::GCMember<ScriptPlayer> nextLevel;
    // The script LoaderInfo of a root movie, made on its first use and kept while the
    // movie lives (`Quenvar::rootLoaderInfoOf`).
    Zunder::RCMember<Quenvar::ScriptObject> rootLoaderInfo;

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names what the timeline's does, nextLevel and rootLoaderInfo.

    SCharacter* dictionary[kDictionaryBuckets] = {};
    SCharacter* freedCharacters = nullptr;
    SCharacter* privateCharacters = nullptr;
    std::map<std::string, SCharacter*> exportTable;
    std::map<std::string, SCharacter*> importedByName;
    std::map<std::string, SCharacter*> fontTable;
    std::map<std::string, SCharacter*> font4Table;

protected:
    explicit ScriptPlayer(CorePlayer* player);

private:
    void releaseHandle();
    void freeSniffBuffer();
    int32_t wrappedMovieVersion() const;
    bool writeImageMovie(SwfWriter& writer, const uint8_t* data, int32_t length, int32_t kind,
                         int32_t version);
    bool writeEventSoundMovie(SwfWriter& writer, const uint8_t* data, int32_t length);
    void writeStreamFrame(SwfWriter& writer, const uint8_t* bytes, int32_t n, const MpegAudioHeaderInfo& info,
                          bool& headerNow);
    void appendStreamData(const uint8_t* data, int32_t length);
    bool collectSniffedChunk(const uint8_t* data, int32_t length);
    void classifySniffedContent();
    bool foundMp3Frames(const uint8_t* bytes, int32_t n);
    void readFileHeader(bool& done);
    bool appendBody(const uint8_t* data, int32_t length);
    bool ensureBufferRoom(size_t wanted);
    bool runTextSniff(const uint8_t* consumed, int32_t count);
    void checkFirstTag(bool* abortFlag);
    bool refusesLegacyContent() const;
    bool refusesCodeImport();
    void stopLoad();
    void checkTruncation();
    void readFrameHeader();
    std::string headerValue(const char* name) const;
    void destroyCharacters();
    static void destroyCharacter(SCharacter* character);
    // After its characters' bitmaps have gone.
    void releaseCharacterBitmaps();
};

}  // namespace coreplayer
