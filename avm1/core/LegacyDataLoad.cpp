/*
 * Gathers the bytes of a load and hands them to a script target when the load ends. A factory sets
 * the target: an object, a clip path or a level. While bytes come in, loadLength and loadData show
 * progress on an object target. Then loadEnded either passes the text to the object's onData
 * handler or, for a clip or level, decodes it as variables and sends the clip a data event. The
 * version from contentVersion decides how the bytes are read.
 */
#include "avm1/core/LegacyDataLoad.h"
#include "player/core/ActionScriptStack.h"

#include <algorithm>
#include <limits>
#include <new>

#include "avm1/core/DisplayScriptObject.h"
#include "avm1/core/ScriptObject.h"
#include "base/text/TextEncoding.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/QueryStringDecoding.h"
#include "player/core/RunningSecurityContextScope.h"

namespace avm1 {

namespace {

bool isTextLoadingObject(const ScriptObject* object) {
    return object->kind == kLoadVarsKind || object->kind == kXMLDocumentKind;
}

// Copies a system allocation into a string and frees it.
std::string takeSystemText(char* text) {
    std::string copy = text ? std::string(text) : std::string();
    if (text) Zunder::systemFree(text);
    return copy;
}

}  // namespace

std::shared_ptr<LegacyDataLoad> LegacyDataLoad::intoObject(coreplayer::CorePlayer* player,
                                                           ScriptObject* object,
                                                           coreplayer::SecurityContext* context) {
    auto load = std::make_shared<LegacyDataLoad>(player, context);
    load->m_object.setObject(*player, object);
    return load;
}

std::shared_ptr<LegacyDataLoad> LegacyDataLoad::intoClip(coreplayer::CorePlayer* player, std::string path,
                                                         coreplayer::SecurityContext* context) {
    auto load = std::make_shared<LegacyDataLoad>(player, context);
    load->m_path = std::move(path);
    return load;
}

std::shared_ptr<LegacyDataLoad> LegacyDataLoad::intoLevel(coreplayer::CorePlayer* player, int32_t level,
                                                          coreplayer::SecurityContext* context) {
    auto load = std::make_shared<LegacyDataLoad>(player, context);
    load->m_level = level;
    return load;
}

LegacyDataLoad::LegacyDataLoad(coreplayer::CorePlayer* player, coreplayer::SecurityContext* context)
    : Zunder::GCRoot(player->heap(), this, sizeof(*this), false, true),
      m_player(player),
      m_context(context) {}

// The load is a root of the collector, so this trace keeps the target object alive until loadEnded
// clears m_object.
bool LegacyDataLoad::gcTrace(Zunder::GC* gc, size_t /*cursor*/) {
    m_object.trace(gc);
    return false;
}

// Two loads into one object are one target: a later request may take the place of the
// one queued before it.
const void* LegacyDataLoad::identity() const {
    // A load for a clip or a level has no object and is its own identity, so two such loads count
    // as different targets even with the same path.
    if (ScriptObject* object = targetObject()) return object;
    return this;
}

ScriptObject* LegacyDataLoad::targetObject() const {
    return objectOf(m_object.get());
}

// A failure is final: later pieces are refused too, so the buffer cannot join bytes across a gap.
// Growth leaves kGrowthSlack bytes spare, which lets small pieces go in without a new allocation
// each time.
bool LegacyDataLoad::appendData(const uint8_t* bytes, int32_t count) {
    if (m_bufferStatus == kBufferFailed) return false;
    if (count <= 0) return true;
    const size_t used = m_data.size();
    if (used + size_t(count) > m_data.capacity()) {
        const uint64_t capacity = uint64_t(used) + uint64_t(count) + kGrowthSlack;
        if (capacity > uint64_t(std::numeric_limits<int32_t>::max())) {
            m_bufferStatus = kBufferFailed;
            return false;
        }
        try {
            m_data.reserve(size_t(capacity));
        } catch (const std::bad_alloc&) {
            m_bufferStatus = kBufferFailed;
            return false;
        }
    }
    m_data.insert(m_data.end(), bytes, bytes + count);
    return true;
}

// A byte order mark decides the encoding whatever useCodePage says; without one the bytes are
// returned as they are or converted from the system code page. In each form the text ends at the
// first zero, a byte or a UTF-16 unit.
std::string LegacyDataLoad::loadedText(const std::vector<uint8_t>& data, bool useCodePage) {
    const size_t size = data.size();
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return std::string(reinterpret_cast<const char*>(data.data()) + 3, size - 3).c_str();
    const bool bigEndian = size >= 2 && data[0] == 0xFE && data[1] == 0xFF;
    const bool littleEndian = size >= 2 && data[0] == 0xFF && data[1] == 0xFE;
    if (bigEndian || littleEndian) {
        // Whole units only, then a zero unit: an odd last byte is dropped.
        std::vector<char16_t> units;
        units.reserve((size - 2) / 2 + 1);
        for (size_t at = 2; at + 1 < size; at += 2) {
            // FE FF 00 41 and FF FE 41 00 both give the unit 0x0041, "A".
            const char16_t unit = bigEndian ? char16_t((data[at] << 8) | data[at + 1])
                                            : char16_t(data[at] | (data[at + 1] << 8));
            if (unit == 0) break;
            units.push_back(unit);
        }
        units.push_back(0);
        return takeSystemText(Zunder::utf16ToUtf8Alloc(units.data(), false));
    }
    const std::string bytes = std::string(reinterpret_cast<const char*>(data.data()), size).c_str();
    if (!useCodePage) return bytes;
    return takeSystemText(Zunder::codePageBytesToUtf8(bytes.c_str(), Zunder::kEncodingSystemCodePage, 0));
}

void LegacyDataLoad::decodeVariables(ScriptObject* object, std::string_view text, int32_t version,
                                     bool useCodePage) {
    const coreplayer::QueryVariables variables =
        coreplayer::decodeQueryVariables(text, useCodePage, version, false, false);
    for (const auto& [name, value] : variables.pairs) object->setStringMember(name.c_str(), value.c_str());
}

// Only object targets show progress; the flag that hides these members from enumeration also makes
// LegacyAmf0Writer leave them out.
void LegacyDataLoad::setLoadMember(const char* name, double value) {
    ScriptObject* object = targetObject();
    if (!object) return;
    object->setMember(m_player->nameOf(name), ScriptAtom::fromInt(m_player->heap(), int32_t(value)),
                      kMemberDontEnum | kMemberDontDelete);
}

void LegacyDataLoad::loadLength(int64_t length, int32_t /*httpStatus*/) {
    if (length < 0) return;
    setLoadMember("_bytesTotal", double(std::min<int64_t>(length, std::numeric_limits<int32_t>::max())));
}

// A piece the buffer refused is not counted, so the script sees the amount kept, not the amount
// sent.
void LegacyDataLoad::loadData(const uint8_t* bytes, int32_t count, coreplayer::ScriptPlayer* /*movie*/) {
    if (!appendData(bytes, count)) return;
    m_loadedBytes += count;
    setLoadMember("_bytesLoaded",
                  double(std::min<int64_t>(m_loadedBytes, std::numeric_limits<int32_t>::max())));
}

void LegacyDataLoad::requestRefused() {
    if (ScriptObject* object = targetObject()) callHandler(object, "onData", ScriptAtom::undefined());
}

// The scope makes the handler run with the requester's rights, not those current when the data
// arrives. The argument goes on the stack before the call, which is told to take 1.
void LegacyDataLoad::callHandler(ScriptObject* object, const char* name, ScriptAtom argument) {
    if (m_player->closing) return;
    coreplayer::RunningSecurityContextScope scope(m_player, m_context);
    m_player->scriptStack().push(argument);
    if (m_player->callMethodByName(object->atom(), nullptr, name, 1, nullptr)) m_player->doActions(0);
    m_player->scriptStack().pop();
}

// The requester's version wins when it is positive. It sets three behaviours: below 6 raw bytes,
// from 6 decoded text, from 8 also onHTTPStatus.
int32_t LegacyDataLoad::contentVersion() const {
    return m_context && m_context->swfVersion > 0 ? m_context->swfVersion
                                                  : m_player->getEffectiveSwfVersion();
}

void LegacyDataLoad::loadEnded(bool success, int32_t httpStatus, coreplayer::ScriptPlayer* /*movie*/) {
    if (m_player->closing) return;
    // The status handler runs first, so a script knows the status when onData comes. m_object is
    // still set then, which keeps the object alive across both calls.
    if (ScriptObject* object = targetObject()) {
        if (contentVersion() >= 8 && isTextLoadingObject(object))
            callHandler(object, "onHTTPStatus", ScriptAtom::fromInt(m_player->heap(), httpStatus));
        deliverToObject(object, success);
    } else if (success) {
        deliverToClip();
    }
    m_object.clear();
    m_data = std::vector<uint8_t>();
}

// A failed or empty load passes undefined, which is how the handler tells it from text. Version 5
// content stays as its bytes and is stored with version 5; version 8 content is decoded first and
// stored with 6.
void LegacyDataLoad::deliverToObject(ScriptObject* object, bool success) {
    ScriptAtom text = ScriptAtom::undefined();
    if (success && !m_data.empty()) {
        const int32_t version = contentVersion();
        const std::string content =
            version < 6 ? std::string(reinterpret_cast<const char*>(m_data.data()), m_data.size()).c_str()
                        : loadedText(m_data, m_player->hostUsesCodePage());
        text.setCString(m_player->strings(), content.c_str(), version < 6 ? version : 6);
    }
    callHandler(object, "onData", text);
}

// The clip is looked for when the data has come, with the requester's rights: it may
// have gone, or a level may have to be made for the variables.
void LegacyDataLoad::deliverToClip() {
    coreplayer::RunningSecurityContextScope scope(m_player, m_context);
    coreplayer::SObject* clip = nullptr;
    int32_t level = m_level;
    if (!m_path.empty()) {
        // A path naming a level becomes its number; a negative result means a clip path, searched
        // from level 0. If that finds nothing, level stays negative and the variables are dropped.
        level = m_player->parseLevelName(m_path, false);
        if (level < 0)
            clip = m_player->findTargetClip(m_player->levelRoot(0), m_path.c_str(), m_player->rootMovie);
    }
    if (!clip && level >= 0) {
        coreplayer::ScriptPlayer* movie =
            m_player->getOrCreateLevel(m_player->displayList, level, true, false);
        if (movie && !movie->rootObject) movie->createDisplayObject();
        clip = movie ? movie->rootObject : nullptr;
    }
    if (!clip) return;
    DisplayScriptObject* object = m_player->scriptObjectOf(clip, true);
    if (!object) return;
    const int32_t version = contentVersion();
    if (version < 6) {
        decodeVariables(object,
                        std::string(reinterpret_cast<const char*>(m_data.data()), m_data.size()).c_str(),
                        version, true);
    } else {
        // The code page is left to decodeVariables here, unlike in deliverToObject; converting in
        // loadedText as well would do it twice.
        decodeVariables(object, loadedText(m_data, false), version, m_player->hostUsesCodePage());
    }
    // Sent after the variables are set, so that the clip's handler can read them.
    if (clip->timeline) clip->timeline->dispatchClipEvent(coreplayer::ScriptThread::kDataEvent);
}

}  // namespace avm1
