#include "display/swf/ScriptPlayer.h"

#include "text/classic/maravex/CSMTable.h"

#include "api/display/LoaderInfo.h"
#include "net/security/SecurityContextTable.h"
#include "vm/core/ErrorId.h"

#include <algorithm>
#include <cstring>

#include "base/geom/CoordinateUnits.h"
#include "base/memory/GC.h"
#include "base/memory/SystemAlloc.h"
#include "base/threads/LifeEventsLog.h"
#include "display/node/SObject.h"
#include "display/swf/MovieDecompressor.h"
#include "display/swf/TagCode.h"
#include "media/sound/codecs/MpegAudioDecoder.h"
#include "net/security/AccessDecisions.h"
#include "player/core/CorePlayer.h"
#include "player/input/BroadcastListeners.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"

namespace coreplayer {

using Zunder::systemAlloc;
using Zunder::systemFree;

namespace {

constexpr size_t kInitialBodyRoom = 64 * 1024;

bool startsWith(const uint8_t* bytes, int32_t length, const char* prefix) {
    auto size = static_cast<int32_t>(std::strlen(prefix));
    return length >= size && std::memcmp(bytes, prefix, static_cast<size_t>(size)) == 0;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string lowerCased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), lowerAscii);
    return text;
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && lowerCased(text.substr(0, prefix.size())) == lowerCased(prefix);
}

// The movie buffer as the decompressor's output: it grows on demand, at least doubling,
// and never beyond the declared file length plus the one byte kept after the data.
class MovieBufferSpace final : public MovieDecompressor::OutputSpace {
public:
    MovieBufferSpace(SharedDataBuffer& buffer, int32_t bytesAvailable, int32_t fileLength)
        : m_buffer(buffer),
          m_start(static_cast<size_t>(bytesAvailable)),
          m_fileLength(static_cast<size_t>(fileLength)) {}

    uint8_t* room(size_t produced, size_t& available) override {
        size_t at = m_start + produced;
        size_t declared = m_fileLength > at ? m_fileLength - at : 0;
        if (declared > 0 && m_buffer.capacity() <= at) {
            size_t grown = std::max(m_buffer.capacity() * 2, at + kInitialBodyRoom);
            if (!m_buffer.reserve(std::min(grown, m_fileLength + 1))) return nullptr;
        }
        available = std::min(declared, m_buffer.capacity() > at ? m_buffer.capacity() - at : 0);
        return m_buffer.data + std::min(at, m_buffer.capacity() - 1);
    }

    size_t declaredRoom(size_t produced) const override {
        size_t at = m_start + produced;
        return m_fileLength > at ? m_fileLength - at : 0;
    }

private:
    SharedDataBuffer& m_buffer;
    size_t m_start;
    size_t m_fileLength;
};

}  // namespace

ScriptPlayer::ScriptPlayer(CorePlayer* owner) : ScriptThread(owner) {
    movie = this;
    clearScript();
}

ScriptPlayer* ScriptPlayer::create(CorePlayer* owner) {
    return new (owner->heap()) ScriptPlayer(owner);
}

// The finalizer of a movie nothing names any more: its display object, if any, is
// gone too and its player may be, so only the plain memory is freed.
ScriptPlayer::~ScriptPlayer() {
    destroyCharacters();
    delete csmTable;
    systemFree(sniffBuffer);
    sniffBuffer = nullptr;
    releaseHandle();
}

textclassic::CSMTable* ScriptPlayer::getCSMTable() {
    if (!csmTable) csmTable = new textclassic::CSMTable();
    return csmTable;
}

bool ScriptPlayer::gcTrace(Zunder::GC* gc, size_t cursor) {
    ScriptThread::gcTrace(gc, cursor);
    gc->traceObjectPointer(nextLevel);
    gc->traceObjectPointer(rootLoaderInfo);
    return false;
}

void ScriptPlayer::destroy(bool keepBase) {
    if (destroyedMovie) return;
    destroyedMovie = true;
    fileLength = 0;
    withdrawFromDebugger();
    clearScript();
    destroyCharacters();
    releaseHandle();
    heldData.clear();
    // Weak references to the movie answer null from now on, as after its collection.
    if (Zunder::GC::stateOf(this) & Zunder::kGCHasWeakRef) Zunder::GC::gcOf(this)->clearWeakRef(this);
    if (!keepBase) ScriptThread::destroy();
}

// Holders of the handle see the movie as gone from now on.
void ScriptPlayer::releaseHandle() {
    if (!handle) return;
    handle->player = nullptr;
    handle->release();
    handle = nullptr;
}

ScriptPlayerHandle* ScriptPlayer::getHandle() {
    if (!handle) {
        handle = new ScriptPlayerHandle;
        handle->player = this;
    }
    return handle;
}

void ScriptPlayer::setHoldMode(int32_t mode) {
    holdMode = mode;
    heldData.clear();
    heldComplete = false;
}

void ScriptPlayer::onLoadDone(bool success, int32_t /*version*/) {
    if (holdMode != 0 && success && !player->closing && !player->resourceLimitHit) {
        heldComplete = true;
        return;
    }
    if (success && !isAS3 && !player->closing) {
        if (!isLayerMovie) dispatchClipEvent(kDataEvent);
        if (!firstFrameReady) dispatchClipEvent(kLoadEvent);
    }
    loadDone = true;
    if (success && !player->closing) reportLoadedToDebugger();
}

// Hands the held chunks on as one, unless the load is already over.
void ScriptPlayer::releaseHeldData(bool success) {
    std::vector<uint8_t> held = std::move(heldData);
    bool complete = heldComplete;
    setHoldMode(0);
    if (loadDone) return;
    if (!success) {
        onLoadDone(false, getSwfVersion());
        return;
    }
    if (!held.empty()) onStreamData(held.data(), static_cast<int32_t>(held.size()));
    if (complete) {
        if (contentKind == kUnknownContent)
            onStreamComplete();
        else
            checkTruncation();
        onLoadDone(status != kTruncated, getSwfVersion());
    }
}

// Returns the movie to its state before any byte arrived: no buffer, no characters,
// no timers, the reception fields at their start values.
void ScriptPlayer::clearScript() {
    if (player) {
        player->intervalManager.cancelTimersOf(this);
        if (player->broadcastListeners) player->broadcastListeners->releaseMovie(this);
    }
    if (player && rootObject) {
        SObject* parent = rootObject->parent ? rootObject->parent.get() : player->displayList.getRoot();
        player->removeObjectAtDepth(parent, depth, this);
        flags &= static_cast<uint16_t>(~kOwnsDisplayObject);
        rootObject = nullptr;
    }
    destroyCharacters();
    decompressor.reset();
    exportTable.clear();
    importedByName.clear();
    fontTable.clear();
    font4Table.clear();
    jpegTablesSet = false;
    antiAliasOverride = kNoAntiAliasOverride;
    antiAliasMaxLevel = 4;
    delete csmTable;
    csmTable = nullptr;
    parameters.clear();
    jpegTables = {};
    reset();
    frameHeaderKnown = false;
    fileAttributes = 0;
    firstTagChecked = false;
    fileLength = -1;
    headerCount = 0;
    framesLoaded = -1;
    scanPos = 0;
    frameScanAtEnd = false;
    debugScanPos = 0;
    scannedTagHeaders = 0;
    responseHeaders.clear();
    loadDone = false;
    debugScanPending = true;
    systemFree(sniffBuffer);
    sniffBuffer = nullptr;
    sniffLength = sniffCapacity = 0;
    mp3ScanPos = 0;
    mp3Pending.clear();
    mp3PositionsRead = 0;
    mp3Ring.reset();
    mp3HeaderWritten = false;
    mp3SampleRemainder = 0;
    mp3LoadStartTime = 0;
    mp3FirstFrameDuration = mp3TotalDuration = 0;
    bytesReceived = 0;
    bytesTotal = 0;
    contentKind = kUnknownContent;
    loadFlags = 0;
    isAS3 = false;
    textSniffActive = textSniffStarted = false;
    textSniffCount = utf8State = 0;
    importLayer = -1;
    blocked = 0;
    swfVersion = 0;
    loadStopped = false;
    loadRefused = false;
    firstFrameReady = false;
    frameRect = {0, 1440, 0, 1440};
    frameRate = 0;
    framePeriod = 1;
}

int32_t ScriptPlayer::getSwfVersion() const {
    return swfVersion != 0 ? swfVersion : kFallbackVersion;
}

int ScriptPlayer::mapFontStyle(int value, int mode) {
    bool known = value >= 1 && value <= 3;
    switch (mode) {
        case 2:
            return known ? (value == 2 ? 1 : 2) : 3;
        case 1:
            return known ? (value == 3 ? 1 : 3) : 2;
        case 0:
            return known ? 0 : 1;
        default:
            return value;
    }
}

bool ScriptPlayer::isSwfSignature(const uint8_t* bytes, int32_t length) {
    if (length < 3) return false;
    char first = lowerAscii(static_cast<char>(bytes[0]));
    return (first == 'f' || first == 'c' || first == 'z') && lowerAscii(static_cast<char>(bytes[1])) == 'w' &&
           lowerAscii(static_cast<char>(bytes[2])) == 's';
}

bool ScriptPlayer::validateUtf8(const uint8_t* bytes, int32_t length, int32_t& state) {
    for (int32_t i = 0; i < length; ++i) {
        uint8_t byte = bytes[i];
        if (state > 0) {
            if ((byte & 0xC0) != 0x80) return false;
            --state;
        } else if (byte < 0x80) {
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            state = 1;
        } else if ((byte & 0xF0) == 0xE0) {
            state = 2;
        } else if ((byte & 0xF8) == 0xF0) {
            state = 3;
        } else if ((byte & 0xFC) == 0xF8) {
            state = 4;
        } else if ((byte & 0xFE) == 0xFC) {
            state = 5;
        } else {
            return false;
        }
    }
    return true;
}

// Every response line whose name matches without regard to case, values joined with
// ", ".
std::string ScriptPlayer::headerValue(const char* name) const {
    std::string wanted = lowerCased(name);
    std::string joined;
    size_t start = 0;
    while (start < responseHeaders.size()) {
        size_t end = responseHeaders.find('\n', start);
        if (end == std::string::npos) end = responseHeaders.size();
        std::string line = responseHeaders.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t colon = line.find(':');
        if (colon != std::string::npos && lowerCased(line.substr(0, colon)) == wanted) {
            size_t valueStart = line.find_first_not_of(' ', colon + 1);
            if (!joined.empty()) joined += ", ";
            joined += valueStart == std::string::npos ? "" : line.substr(valueStart);
        }
        start = end + 1;
    }
    return joined;
}

bool ScriptPlayer::isAttachment() const {
    return lowerCased(headerValue("Content-Disposition")).find("attachment") != std::string::npos;
}

bool ScriptPlayer::isBlockedByNosniff() const {
    if (lowerCased(headerValue("X-Content-Type-Options")).find("nosniff") == std::string::npos) return false;
    std::string type = headerValue("Content-Type");
    return !type.empty() && !startsWithIgnoringCase(type, player->movieMimeType);
}

// A movie cut after its frame header keeps its arrived frames drawable, so it has the
// header's size too. The header is read with the first tag, so a movie cut before that
// has its size as soon as the frame rectangle has wholly arrived: the rectangle's first
// five bits say how long it is.
bool ScriptPlayer::getFrameSizeInPixels(int32_t& width, int32_t& height) const {
    if (!keepsArrivedData()) return false;
    SRECT rect = frameRect;
    if (!frameHeaderKnown) {
        if (!parser.buffer || bytesAvailable <= 8) return false;
        const int32_t fieldBits = *parser.bytesAt(8) >> 3;
        const int32_t rectBytes = (5 + 4 * fieldBits + 7) / 8;
        if (bytesAvailable < 8 + rectBytes) return false;
        SParser header;
        header.attachShared(parser, 8, 8 + rectBytes);
        header.getRect(rect);
        if (header.overrun) return false;
    }
    width = (rect.xmax - rect.xmin) / kTwipsPerPixel;
    height = (rect.ymax - rect.ymin) / kTwipsPerPixel;
    return true;
}

// ---- Reception ----

void ScriptPlayer::onStreamData(const uint8_t* data, int32_t length, bool) {
    if (length < 1) return;
    bytesReceived += length;
    if (!sniffBuffer) {
        if (isSwfSignature(data, length) || (length >= 3 && data[0] == '<' && data[1] == '?'))
            contentKind = kMovieContent;
    }
    if (isSwfSignature(data, length) && isAttachment()) {
        status = kRefused;
        loadRefused = true;
        return;
    }
    if (contentKind == kMovieContent) {
        if (refusesCodeImport()) return;
        if (holdMode == 4) {
            if (heldData.size() + static_cast<size_t>(length) > 0x7FFFFFFF) return;
            heldData.insert(heldData.end(), data, data + length);
            return;
        }
        if (loadFlags & (kStreamingSoundLoad | kEventSoundLoad)) return;
        bool abort = false;
        pushData(data, length, &abort, true);
        if (!abort) onDataProcessed();
        return;
    }
    if (!collectSniffedChunk(data, length)) return;
    if (contentKind == kUnknownContent) classifySniffedContent();
    if (contentKind == kStreamingMp3Content) {
        convertMp3Stream(sniffBuffer, sniffLength);
        sniffLength = 0;
        onDataProcessed();
    }
}

// Appends a chunk of content not yet handed on; a failed allocation drops the chunk and
// leaves the bytes collected so far. The load's declared total is a hint, not a size:
// the first block holds it only when it is within a step of the first chunk, and the
// block grows by a fifth of what has arrived, so memory follows the bytes that came.
bool ScriptPlayer::collectSniffedChunk(const uint8_t* data, int32_t length) {
    if (sniffLength + static_cast<int64_t>(length) > sniffCapacity) {
        int64_t capacity;
        if (!sniffBuffer)
            capacity = (bytesTotal == 0xFFFFFFFF || (loadFlags & kStreamingSoundLoad))
                           ? length
                           : std::clamp<int64_t>(bytesTotal, length, length + int64_t{kInitialBodyRoom});
        else
            capacity = sniffLength + std::max<int64_t>(sniffLength / 5, length);
        if (capacity > 0x7FFFFFFE) return false;
        auto* block =
            static_cast<uint8_t*>(systemAlloc(static_cast<size_t>(capacity), Zunder::kSystemAllocMayFail));
        if (!block) return false;
        if (sniffBuffer) std::memcpy(block, sniffBuffer, static_cast<size_t>(sniffLength));
        systemFree(sniffBuffer);
        sniffBuffer = block;
        sniffCapacity = static_cast<int32_t>(capacity);
    }
    std::memcpy(sniffBuffer + sniffLength, data, static_cast<size_t>(length));
    sniffLength += length;
    return true;
}

void ScriptPlayer::classifySniffedContent() {
    const uint8_t* bytes = sniffBuffer;
    int32_t n = sniffLength;
    int32_t version = getSwfVersion();
    bool soundLoad = loadFlags & (kStreamingSoundLoad | kEventSoundLoad);
    if (isSwfSignature(bytes, n) || (n >= 3 && bytes[0] == '<' && bytes[1] == '?')) {
        contentKind = kMovieContent;
        if (!soundLoad && !refusesCodeImport()) {
            bool abort = false;
            pushData(bytes, n, &abort, true);
            if (!abort) onDataProcessed();
        }
        systemFree(sniffBuffer);
        sniffBuffer = nullptr;
        sniffLength = sniffCapacity = 0;
        return;
    }
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)
        contentKind = kJpegContent;
    else if (version >= 8 && n >= 8 && std::memcmp(bytes, pngSignature, 8) == 0)
        contentKind = kPngContent;
    else if (version >= 8 && (startsWith(bytes, n, "GIF87a") || startsWith(bytes, n, "GIF89a")))
        contentKind = kGifContent;
    else if (version >= 8 && n >= 4 && bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 0xBC &&
             bytes[3] == 0x01)
        contentKind = kJpegXrContent;
    else if (version >= 8 && startsWith(bytes, n, "ZQT"))
        contentKind = kTextureContent;
    else if (soundLoad && n >= 4 &&
             lowerCased(std::string(reinterpret_cast<const char*>(bytes), 4)) != "riff" &&
             foundMp3Frames(bytes, n))
        contentKind = (loadFlags & kStreamingSoundLoad) ? kStreamingMp3Content : kEventMp3Content;
}

// Whether some position starts a frame header whose frame either ends exactly at the end
// of the bytes or is followed by a second header. A position's answer can change only
// once the bytes reach its frame's end (exactly there, or 4 bytes past it), so each
// position is read when it arrives and at most twice more.
bool ScriptPlayer::foundMp3Frames(const uint8_t* bytes, int32_t n) {
    auto later = [](const std::pair<int64_t, int32_t>& a, const std::pair<int64_t, int32_t>& b) {
        return a > b;
    };
    bool found = false;
    auto decide = [&](int32_t p, int32_t frameBytes) {
        ++mp3PositionsRead;
        const int64_t frameEnd = int64_t(p) + frameBytes;
        MpegAudioHeaderInfo second;
        if (n == frameEnd) {
            found = true;
        } else if (n >= frameEnd + 4) {
            found = found || parseMpegAudioHeader(bytes + frameEnd, second);
        } else {
            mp3Pending.emplace_back(n < frameEnd ? frameEnd : frameEnd + 4, p);
            std::push_heap(mp3Pending.begin(), mp3Pending.end(), later);
        }
    };
    std::vector<std::pair<int64_t, int32_t>> due;
    while (!mp3Pending.empty() && mp3Pending.front().first <= n) {
        std::pop_heap(mp3Pending.begin(), mp3Pending.end(), later);
        due.push_back(mp3Pending.back());
        mp3Pending.pop_back();
    }
    for (const auto& [length, p] : due) {
        MpegAudioHeaderInfo first;
        parseMpegAudioHeader(bytes + p, first);
        decide(p, first.frameBits / 8);
    }
    for (; mp3ScanPos + 4 <= n; ++mp3ScanPos) {
        ++mp3PositionsRead;
        MpegAudioHeaderInfo first;
        if (bytes[mp3ScanPos] == 0xFF && parseMpegAudioHeader(bytes + mp3ScanPos, first))
            decide(mp3ScanPos, first.frameBits / 8);
    }
    return found;
}

// A whole image or event sound becomes the movie written around it (MediaMovies.cpp);
// content that was never classified ends as a movie that is not one, unless a sound
// load asked for it.
void ScriptPlayer::onStreamComplete() {
    if (holdMode == 4) {
        heldComplete = true;
        return;
    }
    int32_t wrap = -1;
    switch (contentKind) {
        case kJpegContent:
            wrap = kWrapJpeg;
            break;
        case kEventMp3Content:
            wrap = kWrapEventMp3;
            break;
        case kPngContent:
            wrap = kWrapPng;
            break;
        case kGifContent:
            wrap = kWrapGif;
            break;
        case kJpegXrContent:
            wrap = kWrapJpegXr;
            break;
        case kTextureContent:
            wrap = kWrapTexture;
            break;
        default:
            break;
    }
    if (wrap >= 0) {
        if (sniffBuffer) wrapWholeFile(sniffBuffer, sniffLength, wrap);
    } else if (contentKind != kStreamingMp3Content && sniffBuffer &&
               !(loadFlags & (kStreamingSoundLoad | kEventSoundLoad))) {
        bool abort = false;
        pushData(sniffBuffer, sniffLength, &abort, true);
    }
    freeSniffBuffer();
    onDataProcessed();
    checkTruncation();
}

void ScriptPlayer::freeSniffBuffer() {
    systemFree(sniffBuffer);
    sniffBuffer = nullptr;
    sniffLength = sniffCapacity = 0;
}

// The stream is over. Tags are walked from the first frame over what arrived: an End
// tag means the movie is whole even short of its declared length, and so does a file
// of its declared length that ends between tags; any other end is a cut, which the
// life-events log names with its place.
void ScriptPlayer::checkTruncation() {
    if (status != kLoading || loadStopped || headerCount == 0) return;
    if (headerCount < 8) {
        status = kTruncated;
        Zunder::writeLifeEvent("Movie cut in its file header: %d of 8 bytes arrived\n", headerCount);
        return;
    }
    SParser walker;
    walker.attachShared(parser, 8, bytesAvailable);
    SRECT rect;
    walker.getRect(rect);
    walker.getWord();
    walker.getWord();
    if (walker.overrun) {
        status = kTruncated;
        Zunder::writeLifeEvent("Movie cut in its frame header: %d bytes arrived\n", bytesAvailable);
        return;
    }
    const uint8_t* data = parser.bytesAt(0);
    int32_t frames = 0;
    for (int32_t at = walker.pos;;) {
        const char* when = frames == 0 ? ", before its first ShowFrame" : "";
        const int32_t left = bytesAvailable - at;
        if (left == 0) {
            if (isFileComplete()) return;
            status = kTruncated;
            Zunder::writeLifeEvent("Movie cut between tags at byte %d%s\n", at, when);
            return;
        }
        if (left < 2) {
            status = kTruncated;
            Zunder::writeLifeEvent("Movie cut in a tag header at byte %d: 1 of 2 bytes arrived%s\n", at,
                                   when);
            return;
        }
        const uint32_t code = static_cast<uint32_t>(data[at] | data[at + 1] << 8) >> 6;
        int64_t length = data[at] & 0x3F;
        int32_t headerLength = 2;
        if (length == 0x3F) {
            if (left < 6) {
                status = kTruncated;
                Zunder::writeLifeEvent(
                    "Movie cut in the long header of tag %u at byte %d: %d of 6 bytes arrived%s\n", code, at,
                    left, when);
                return;
            }
            length = data[at + 2] | data[at + 3] << 8 | data[at + 4] << 16 | int64_t{data[at + 5]} << 24;
            headerLength = 6;
        }
        if (code == TagCode::End) return;
        const int64_t end = int64_t{at} + headerLength + length;
        // A length no stream can hold is malformed, not cut: the player halts on it.
        if ((length & 0x80000000) || end > 0x7FFFFFFF) return;
        if (end > bytesAvailable) {
            status = kTruncated;
            Zunder::writeLifeEvent("Movie cut in the body of tag %u at byte %d: %d of %lld bytes arrived%s\n",
                                   code, at, left - headerLength, static_cast<long long>(length), when);
            return;
        }
        if (code == TagCode::ShowFrame) ++frames;
        at = static_cast<int32_t>(end);
    }
}

ScriptPlayer* ScriptPlayer::pushData(const uint8_t* data, int32_t length, bool* abortFlag, bool isStream) {
    if (contentKind == kStreamingMp3Content) {
        appendStreamData(data, length);
        return this;
    }
    if (status != 0 || length < 1 || loadStopped) return this;
    if (fileLength < 0) {
        bool done = false;
        int32_t used = std::min(8 - headerCount, length);
        std::memcpy(headerBytes + headerCount, data, static_cast<size_t>(used));
        headerCount += used;
        data += used;
        length -= used;
        if (headerCount < 8) return this;
        readFileHeader(done);
        if (!done) return this;
    }
    if (length > 0 && !appendBody(data, length)) return this;
    if (!firstTagChecked) checkFirstTag(abortFlag);
    if (firstTagChecked && status == 0) {
        // A version-8 movie applies its query again with every chunk.
        if (swfVersion == 8 && !url.empty()) applyQueryVariables();
        if (player->rootMovie == this && !(loadFlags & kPreloadLoad)) applyHostVariables();
        scanFrames();
    }
    return this;
}

// The 8 header bytes are complete: check them, make the decompressor and attach the
// movie buffer, which starts small and grows with the body.
void ScriptPlayer::readFileHeader(bool& done) {
    decompressor.reset();
    bool compressedZlib = std::memcmp(headerBytes, "CWS", 3) == 0;
    bool compressedLzma = std::memcmp(headerBytes, "ZWS", 3) == 0;
    if (std::memcmp(headerBytes, "FWS", 3) != 0 && !compressedZlib && !compressedLzma) status = kNotAMovie;
    swfVersion = headerBytes[3];
    if (swfVersion == 0) status = kNotAMovie;
    caseSensitive = swfVersion > 6;
    fileLength = static_cast<int32_t>(static_cast<uint32_t>(headerBytes[4]) | headerBytes[5] << 8 |
                                      headerBytes[6] << 16 | static_cast<uint32_t>(headerBytes[7]) << 24);
    if (fileLength < 8) status = kNotAMovie;
    if (status != 0) return;
    if (compressedZlib) {
        decompressor = std::make_unique<MovieDecompressor>(MovieDecompressor::kZlib);
        textSniffActive = true;
        textSniffCount = 0;
    } else if (compressedLzma) {
        decompressor = std::make_unique<MovieDecompressor>(MovieDecompressor::kLzma);
    }
    if (decompressor) decompressor->outputLimit = static_cast<uint32_t>(fileLength - 8);
    size_t fullSize = static_cast<size_t>(fileLength) + 1;
    size_t firstSize = std::min(fullSize, static_cast<size_t>(8) + kInitialBodyRoom);
    auto* block =
        static_cast<uint8_t*>(systemAlloc(firstSize, Zunder::kSystemAllocMayFail | Zunder::kSystemAllocZero));
    if (!block) {
        status = kBufferFailed;
        return;
    }
    SharedDataBuffer* buffer = SharedDataBuffer::create(block, 8, true, nullptr, firstSize);
    std::memcpy(block, headerBytes, 8);
    parser.attachBuffer(buffer, 8, -1);
    bytesAvailable = 8;
    done = true;
}

// Makes room for `wanted` valid bytes (plus the byte kept after them).
bool ScriptPlayer::ensureBufferRoom(size_t wanted) {
    SharedDataBuffer& buffer = *parser.buffer;
    size_t limit = static_cast<size_t>(fileLength) + 1;
    if (wanted + 1 <= buffer.capacity()) return true;
    size_t grown = std::min(limit, std::max(buffer.capacity() * 2, wanted + 1));
    return buffer.reserve(grown);
}

// A failed allocation ends the load (status -2): a chunk is never dropped while later
// ones are appended.
bool ScriptPlayer::appendBody(const uint8_t* data, int32_t length) {
    SharedDataBuffer& buffer = *parser.buffer;
    if (!decompressor) {
        int32_t n = std::min(length, fileLength - bytesAvailable);
        if (n <= 0) return true;
        if (!ensureBufferRoom(static_cast<size_t>(bytesAvailable) + n)) {
            status = kBufferFailed;
            return false;
        }
        std::memcpy(buffer.data + bytesAvailable, data, static_cast<size_t>(n));
        bytesAvailable += n;
        buffer.length = bytesAvailable;
        return true;
    }
    if (decompressor->method == MovieDecompressor::kLzma && swfVersion < 13) {
        status = kDecompressionFailed;
        return false;
    }
    MovieBufferSpace space(buffer, bytesAvailable, fileLength);
    size_t produced = 0;
    auto result = decompressor->decodeChunk(data, static_cast<size_t>(length), space, produced);
    if (result == MovieDecompressor::Result::NoMemory) {
        status = kBufferFailed;
        return false;
    }
    if (result == MovieDecompressor::Result::Failed) {
        status = kDecompressionFailed;
        return false;
    }
    if (textSniffActive && textSniffCount < kTextSniffLength && !runTextSniff(data, length)) return false;
    buffer.data[0] = 'F';
    bytesAvailable += static_cast<int32_t>(produced);
    buffer.length = bytesAvailable;
    return true;
}

// A zlib movie whose compressed bytes read as text is refused unless the server said
// it is a movie.
bool ScriptPlayer::runTextSniff(const uint8_t* consumed, int32_t count) {
    if (!textSniffStarted) {
        if (startsWithIgnoringCase(headerValue("Content-Type"), player->movieMimeType)) {
            textSniffActive = false;
            return true;
        }
        int32_t state = 0;
        textSniffActive = validateUtf8(headerBytes, 8, state);
        utf8State = state;
        textSniffStarted = true;
    }
    int32_t k = std::min(kTextSniffLength - textSniffCount, count);
    if (textSniffActive) textSniffActive = validateUtf8(consumed, k, utf8State);
    textSniffCount += k;
    if (textSniffActive && textSniffCount >= kTextSniffLength) {
        player->setResourceLimitHit(true);
        return false;
    }
    return true;
}

// ---- Parse driver ----

// The first tag decides whether the movie runs script 3 code. The refusals that need a
// script loader, a worker or the legacy runtime do not arise in this player: it has
// none of them.
void ScriptPlayer::checkFirstTag(bool* abortFlag) {
    if (bytesAvailable < 35 && !isFileComplete()) return;
    SParser header;
    header.attachShared(parser, 8, bytesAvailable);
    SRECT rect;
    header.getRect(rect);
    if (bytesAvailable - header.pos < 10 && !isFileComplete()) return;
    header.skipBytes(4);
    int32_t code = header.getTagHeader(bytesAvailable);
    // No later byte can mend a malformed first header: the player halts rather than
    // wait for ever.
    if (code == SParser::kMalformedStream) {
        player->setResourceLimitHit(true);
        return;
    }
    if (code == SParser::kTagNotArrived && !isFileComplete()) return;
    if (code == TagCode::FileAttributes && header.tagEnd - header.pos >= 4) {
        if (header.pos + 4 > header.bufferLength()) {
            fileAttributes = 0;
        } else {
            fileAttributes = header.getDWord();
        }
        if (fileAttributes & kScript3) {
            if (!ignoresScriptBlocks()) isAS3 = true;
            if (swfVersion <= 8 && contentKind == kMovieContent) player->setResourceLimitHit(true);
        }
    }
    if ((fileAttributes & kReloadBit) && loaderInfo && loaderInfo->reloadRequested()) {
        loaderInfo->dispatchIOError(Quenvar::ErrorId::ReloadingNotSupported);
        if (abortFlag) *abortFlag = true;
        stopLoad();
        return;
    }
    if (!isAS3 && loaderInfo && refusesLegacyContent()) {
        LoaderInfo* refusedBy = loaderInfo;
        stopLoad();
        refusedBy->detachContent();
        loaderInfo = nullptr;
        if (refusedBy->loadedFromBytes())
            refusedBy->throwSecurityError(Quenvar::ErrorId::AVM1LoadingDisabled);
        else
            refusedBy->dispatchSecurityError(Quenvar::ErrorId::AVM1LoadingDisabled, {}, {});
    }
    bool mediaContent = contentKind & (kImageContent | kEventMp3Content | kStreamingMp3Content);
    if (!mediaContent && depth < CorePlayer::kFirstAppRootDomainLevel && depth != CorePlayer::kGlobalLevel &&
        !obtainSecurityContext()) {
        // Content the table gives no context (a local file asked for in the other local
        // sandbox than before) does not run.
        if (loaderInfo) loaderInfo->dispatchIOError(coreplayer::PlayerErrorId::LoadNeverCompleted);
        if (abortFlag) *abortFlag = true;
        stopLoad();
        return;
    }
    if (loaderInfo && !loaderInfo->loadedFromBytes()) {
        SecurityContext* requester = loaderInfo->requesterContext();
        if (net::sandboxRefusesLoad(requester, securityContext)) {
            LoaderInfo* refusedBy = loaderInfo;
            stopLoad();
            refusedBy->detachContent();
            loaderInfo = nullptr;
            refusedBy->dispatchSecurityError(coreplayer::PlayerErrorId::LocalSandboxesMixed, requester->url,
                                             url);
            if (abortFlag) *abortFlag = true;
            return;
        }
    }
    if (loaderInfo && loaderInfo->awaitsContent()) loaderInfo->handOverContent(this, securityContext);
    firstTagChecked = true;
    if (swfVersion != 8 && !url.empty()) {
        applyQueryVariables();
        deleteParameter("resourceModuleURLs");
    }
    fileAttributes |= kFirstTagChecked;
}

// A movie whose loader imports no code is given up: the load stops, and the loader ends
// it (raising the refusal for a load from bytes).
bool ScriptPlayer::refusesCodeImport() {
    if (!loaderInfo || loaderInfo->allowsCodeImport()) return false;
    LoaderInfo* refusedBy = loaderInfo;
    stopLoad();
    refusedBy->detachContent();
    loaderInfo = nullptr;
    refusedBy->refuseCodeImport();
    return true;
}

// Whether legacy content loaded through a script loader is refused. With the
// configuration value 0 the player's setting decides; otherwise content loaded by
// application or runtime content follows the setting and any other is refused when
// the value is 1.
bool ScriptPlayer::refusesLegacyContent() const {
    if (player->disableAVM1LoadingOption == 0) return player->disableAVM1Loading;
    SecurityContext* loading = loaderInfo->securityContext();
    if (!loading) return player->disableAVM1LoadingOption == 1;
    bool trustedLoader = loading->sandboxType == SecurityContext::kApplication ||
                         loading->sandboxType == SecurityContext::kRuntime;
    return trustedLoader ? player->disableAVM1Loading : player->disableAVM1LoadingOption == 1;
}

void ScriptPlayer::stopLoad() {
    loadStopped = true;
    if (loaderInfo) loaderInfo->stopLoad();
}

// A movie loaded with its loader's context (mode 2, a load from bytes) takes it from the
// loader; the domain rules of modes 0 and 1 compare with the loader's domain, which is
// not built here. A local file's content asks for the sandbox with network use exactly
// when its attributes ask for the network. Content of the older script generation
// asked for from a known display list takes a context of that list's key.
bool ScriptPlayer::obtainSecurityContext() {
    if (securityMode == 2) {
        securityContext = loaderInfo ? loaderInfo->securityContext() : nullptr;
        return true;
    }
    if (presetContext) return true;
    const bool local = net::UrlResolution(url).kind() == net::UrlResolution::KindLocal;
    const int32_t trust = local ? 1 + static_cast<int32_t>(fileAttributes & kUseNetwork) : 1;
    const bool script3 = fileAttributes & kScript3;
    securityContext = player->securityContexts.getContext(
        url, swfVersion, script3, trust, script3 ? std::nullopt : requesterDisplayList, false,
        RequestingMovie{getHandle(), (movieFlags & kUnsharedSecurityDomain) != 0});
    return securityContext != nullptr;
}

void ScriptPlayer::applyQueryVariables() {
    size_t query = url.find('?');
    if (query == std::string::npos || query > url.find('#')) return;
    player->decodeQueryVariables(this, url.substr(query + 1), true);
}

// The host's variables reach the root movie once: the player's copy is released.
void ScriptPlayer::applyHostVariables() {
    const char* variables = player->getHostVariables();
    if (!variables || !*variables) return;
    std::string text = variables;
    player->releaseHostVariables();
    player->decodeQueryVariables(this, text, false);
}

void ScriptPlayer::setParameter(const std::string& name, const std::string& value) {
    for (auto& [existing, existingValue] : parameters) {
        if (existing == name) {
            existingValue = value;
            return;
        }
    }
    parameters.emplace_back(name, value);
}

void ScriptPlayer::deleteParameter(const std::string& name) {
    std::erase_if(parameters, [&](const auto& parameter) { return parameter.first == name; });
}

const std::string* ScriptPlayer::findParameter(const std::string& name) const {
    for (const auto& [existing, value] : parameters)
        if (existing == name) return &value;
    return nullptr;
}

void ScriptPlayer::readFrameHeader() {
    if (frameHeaderKnown || bytesAvailable < 21) return;
    SParser header;
    header.attachShared(parser, 8, bytesAvailable);
    header.getRect(frameRect);
    uint16_t rate = header.getWord();
    uint16_t count = header.getWord();
    if (header.overrun) rate = count = 0;
    frameRate = rate / 256.0;
    // A streamed sound's movie counts its frames and their period as it converts them.
    if (contentKind != kStreamingMp3Content) {
        framePeriod = frameRate == 0 ? 1 : 1000 / frameRate;
        frameCount = count;
    }
    frameDataStart = header.pos;
    if (parser.pos < frameDataStart) parser.pos = frameDataStart;
    scanPos = frameDataStart;
    frameHeaderKnown = true;
    if (player && player->rootMovie == this) {
        player->frameRateTenths = static_cast<int32_t>(frameRate * 10);
        if (status == 0)
            player->setMovieSize((frameRect.xmax - frameRect.xmin) / kTwipsPerPixel,
                                 (frameRect.ymax - frameRect.ymin) / kTwipsPerPixel, 2);
        else
            player->setMovieSize(0, 0, 2);
    }
}

// Counts the frames that have arrived, from where the last call stopped. The walk
// stops for good at the End tag: whatever a file shorter than its declared length
// holds after it is not counted, however its bytes arrived.
void ScriptPlayer::scanFrames() {
    readFrameHeader();
    scanDebugTags();
    if (!frameHeaderKnown) return;
    if (isFileComplete()) {
        framesLoaded = kAllFramesLoaded;
        return;
    }
    if (frameScanAtEnd) return;
    SParser walker;
    walker.attachShared(parser, scanPos, bytesAvailable);
    for (;;) {
        int32_t code = walker.getTagHeader(bytesAvailable);
        ++scannedTagHeaders;
        if (code == SParser::kTagNotArrived) break;
        if (code == SParser::kMalformedStream) {
            player->setResourceLimitHit(true);
            break;
        }
        walker.pos = walker.tagEnd;
        scanPos = walker.pos;
        if (code == TagCode::ShowFrame) {
            ++framesLoaded;
            dispatchClipEvent(kDataEvent);
        }
        if (code == TagCode::End) {
            frameScanAtEnd = true;
            break;
        }
    }
}

// Reads the first frame for debugger tags, from where the last call stopped, so a
// first frame arriving in many chunks is read once. The debugger mode is settled by
// the first such tag; a legacy movie of a legacy-debugging player (mode 0) of a
// debugger runtime then fetches its debug information.
void ScriptPlayer::scanDebugTags() {
    if (!debugScanPending || !frameHeaderKnown) return;
    if (debugScanPos < frameDataStart) debugScanPos = frameDataStart;
    SParser walker;
    walker.attachShared(parser, debugScanPos, bytesAvailable);
    for (;;) {
        int32_t code = walker.getTagHeader(bytesAvailable);
        ++scannedTagHeaders;
        if (code == SParser::kTagNotArrived) return;
        if (code == SParser::kMalformedStream) {
            player->setResourceLimitHit(true);
            return;
        }
        if (code == TagCode::ShowFrame || code == TagCode::End) {
            debugScanPending = false;
            return;
        }
        if (code == TagCode::DebugID || code == TagCode::EnableDebugger2) {
            debugScanPending = false;
            if (player->debuggerMode == CorePlayer::kUndecidedDebuggerMode)
                player->debuggerMode = isAS3 ? 1 : 0;
            if (player->debuggerMode == (isAS3 ? 1 : 0) && player->canDebug()) requestDebugInfo();
            return;
        }
        walker.pos = walker.tagEnd;
        debugScanPos = walker.pos;
    }
}

// Decides after each chunk whether the movie has arrived far enough to show its first
// frame. A root movie starts the player's frame clock once its first frame is there.
void ScriptPlayer::onDataProcessed() {
    if (flags & kWaitingForData) {
        flags &= static_cast<uint16_t>(~kWaitingForData);
        if (!isPlaying() && resumeFrame >= 0) seekFrame(resumeFrame, false);
    }
    if (bytesAvailable > 0) {
        scanDebugTags();
        if (debugScanPending && !isFileComplete()) return;
    }
    bool isRoot = player->rootMovie == this;
    if (isRoot && !player->movieLoaded && isBlockedByNosniff()) {
        player->setResourceLimitHit(true);
        return;
    }
    bool startsAsRoot = (isRoot && !player->movieLoaded) || (loadFlags & kPreloadLoad) || noAutoStart;
    if (!startsAsRoot) {
        if (firstFrameReady) return;
        if (framesLoaded >= 0 || isFileComplete()) firstFrameReady = true;
        if (firstFrameReady) dispatchClipEvent(kLoadEvent);
        return;
    }
    if (player->isAborted() || status != 0) return;
    bool textSniffOver = !textSniffActive || textSniffCount >= kTextSniffLength || !decompressor;
    bool ready = false;
    if (textSniffOver) {
        if (!decompressor) {
            ready = seekFrame(0, false) == kDone || isFileComplete();
        } else if (framesLoaded >= 0 || isFileComplete()) {
            seekFrame(0, false);
            ready = true;
        }
    }
    if (ready && !noAutoStart && isRoot) {
        player->movieLoaded = true;
        player->startMovieClock();
        // The first frame's objects, the document class's among them, exist before the
        // first tick.
        if (PlayerAvmCore* core = player->avmCore()) core->executeQueued();
        player->onApplicationContentReady();
        player->sendVersionPingback();
    }
}

}  // namespace coreplayer
