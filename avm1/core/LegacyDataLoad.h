#pragma once
// One legacy data load: the variables a clip or a level loads, or the text a LoadVars or
// XML object loads. The transfer's bytes collect in the load's buffer; when it ends they
// become text and go to the target, and the load is done.
//
// The target is an object (held counted by this root, so it lives while its load is in
// flight), a clip's target path, or a level number. An object hears "onHTTPStatus"
// (content of version 8 and later) and then "onData" with the text, or with undefined
// when the load failed or brought nothing; a clip or level takes the decoded variables
// into its script object and then its data clip event. A clip or level that is not
// found when the data arrives, or a failed load of variables, changes nothing.
//
// The buffer grows to the used bytes plus the new ones plus 2049 at a time; a size a
// signed 32-bit count cannot hold, or a failed allocation, stops it for good
// (`kBufferFailed`): later bytes are dropped and what arrived stays.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/legacy/RCScriptAtom.h"
#include "base/memory/GCRoot.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

class ScriptObject;

class LegacyDataLoad final : public coreplayer::UrlRequestTarget, public Zunder::GCRoot {
public:
    static constexpr int16_t kBufferFailed = -2;
    static constexpr int32_t kGrowthSlack = 2049;

    static std::shared_ptr<LegacyDataLoad> intoObject(coreplayer::CorePlayer* player, ScriptObject* object,
                                                      coreplayer::SecurityContext* context);
    static std::shared_ptr<LegacyDataLoad> intoClip(coreplayer::CorePlayer* player, std::string path,
                                                    coreplayer::SecurityContext* context);
    static std::shared_ptr<LegacyDataLoad> intoLevel(coreplayer::CorePlayer* player, int32_t level,
                                                     coreplayer::SecurityContext* context);

    LegacyDataLoad(coreplayer::CorePlayer* player, coreplayer::SecurityContext* context);

    const void* identity() const override;
    bool receivesData() const override { return true; }
    void requestRefused() override;
    void loadLength(int64_t length, int32_t httpStatus) override;
    void loadData(const uint8_t* bytes, int32_t count, coreplayer::ScriptPlayer* movie) override;
    void loadEnded(bool success, int32_t httpStatus, coreplayer::ScriptPlayer* movie) override;

    // The text of the bytes: after a UTF-8 mark the bytes behind it, after a UTF-16 mark
    // (either order) the units converted, else the bytes as they are, or converted from
    // the system code page when the player reads text in it. Never reads past the data.
    static std::string loadedText(const std::vector<uint8_t>& data, bool useCodePage);
    // Appends by the growth rule; false once the buffer has failed.
    bool appendData(const uint8_t* bytes, int32_t count);
    const std::vector<uint8_t>& data() const { return m_data; }
    // The URL-encoded name=value pairs of the text become string members of the object.
    static void decodeVariables(ScriptObject* object, std::string_view text, int32_t version,
                                bool useCodePage);
    int16_t bufferStatus() const { return m_bufferStatus; }

    bool gcTrace(Zunder::GC* gc, size_t cursor) override;
    // gcTrace names m_object.

private:
    ScriptObject* targetObject() const;
    // The requester's version, else the player's.
    int32_t contentVersion() const;
    void setLoadMember(const char* name, double value);
    void callHandler(ScriptObject* object, const char* name, ScriptAtom argument);
    void deliverToObject(ScriptObject* object, bool success);
    void deliverToClip();

    coreplayer::CorePlayer* const m_player;
    coreplayer::SecurityContext* const m_context;
    RCScriptAtom m_object;
    std::string m_path;
    int32_t m_level = -1;
    std::vector<uint8_t> m_data;
    int16_t m_bufferStatus = 0;
    int64_t m_loadedBytes = 0;
};

}  // namespace avm1
