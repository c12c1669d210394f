// The group streams of an RtmfpConnection (RtmfpConnection.h): a stream whose far peer
// id is a group specifier is a membership of that group. What it sends goes, framed as a
// flow message (type, 32-bit big-endian timestamp, payload), to the multicast stream it
// publishes; what the stream it plays brings comes back in the same frame as its own
// messages. Everything here runs on the network thread, the main thread's calls through
// `callOnNetworkThread` and `postJob`; a call runs the jobs queued before it first, so
// it sees what the main thread asked for until then.

#include <algorithm>
#include <cmath>
#include <memory>

#include "net/p2p/engine/RtmfpConnection.h"
#include "net/p2p/groups/GroupManager.h"

namespace net::p2p {

namespace {

constexpr uint32_t kGroupFrameHeader = 5;
constexpr double kLargestSetting = 4294967295.0;

// A setting's value within 0 to 2^32 - 1; NaN is 0.
uint32_t settingValueOf(double value) {
    if (!(value > 0)) return 0;
    if (value >= kLargestSetting) return uint32_t(kLargestSetting);
    return uint32_t(value);
}

bool isDurationSetting(uint32_t setting) {
    return setting >= GroupHandle::kWindowDuration && setting <= GroupHandle::kFetchPeriod;
}

std::string groupStreamName(const std::string& name) {
    return name.substr(0, RtmfpConnection::kGroupStreamNameLimit);
}

}  // namespace

bool RtmfpConnection::isGroupSpecifier(const std::string& text) {
    return text.size() >= 2 && (text[0] == 'G' || text[0] == 'g') && text[1] == ':';
}

void RtmfpConnection::joinGroup(StreamFlows& stream) {
    if (stream.group || !m_groups || !isGroupSpecifier(stream.settings.farPeerId)) return;
    stream.group = m_groups->join(stream.settings.farPeerId.c_str(), &stream.context, this);
}

void RtmfpConnection::leaveGroup(StreamFlows& stream) {
    GroupHandle* handle = std::exchange(stream.group, nullptr);
    if (!handle) return;
    handle->close();
    release(handle);
}

// A message of the stream the membership plays, as the stream's own message.
void RtmfpConnection::onStreamMessage(GroupHandle*, void* context, const uint8_t* bytes, uint32_t length,
                                      uint64_t, uint32_t) {
    auto* owner = static_cast<FlowContext*>(context);
    if (m_tornDown || state() != kConnected || !owner || length < kGroupFrameHeader) return;
    auto message = std::make_unique<RtmpMessage>();
    message->type = bytes[0];
    message->timestamp = readU32BE(bytes + 1);
    message->streamId = owner->streamId;
    message->payload.assign(bytes + kGroupFrameHeader, bytes + length);
    message->length = length - kGroupFrameHeader;
    m_owner.onMessage(std::move(message));
}

void RtmfpConnection::onStreamReset(GroupHandle*, void* context, uint32_t, uint64_t, uint32_t) {
    auto* owner = static_cast<FlowContext*>(context);
    if (m_tornDown || state() != kConnected || !owner) return;
    m_owner.onMulticastStreamReset(owner->streamId);
}

bool RtmfpConnection::publishToGroup(uint32_t streamId, const std::string& name) {
    bool published = false;
    callOnNetworkThread([&] {
        StreamFlows* stream = streamOf(streamId);
        runJobs();
        if (stream && stream->group) published = stream->group->publish(groupStreamName(name).c_str());
    });
    return published;
}

bool RtmfpConnection::playFromGroup(uint32_t streamId, const std::string* name) {
    bool playing = false;
    const std::string limited = name ? groupStreamName(*name) : std::string();
    callOnNetworkThread([&] {
        runJobs();
        StreamFlows* stream = streamOf(streamId);
        if (!stream || !stream->group) return;
        const bool accepted = stream->group->play(name ? limited.c_str() : nullptr);
        playing = accepted || !name;
    });
    return playing;
}

// What the stream sent before goes first: the players hear it before the stream ends.
void RtmfpConnection::unpublishFromGroup(uint32_t streamId) {
    postJob([this, streamId] {
        sendPump();
        if (StreamFlows* stream = streamOf(streamId); stream && stream->group)
            stream->group->stopPublishing();
    });
}

void RtmfpConnection::setMulticastSetting(uint32_t streamId, uint32_t setting, double value) {
    if (setting >= GroupHandle::kSettingCount) return;
    uint32_t stored;
    if (setting == GroupHandle::kAvailabilitySendToAll)
        stored = value != 0 && !std::isnan(value) ? 1 : 0;
    else
        stored = settingValueOf(isDurationSetting(setting) ? value * 1000 : value);
    postJob([this, streamId, setting, stored] {
        if (StreamFlows* stream = streamOf(streamId); stream && stream->group)
            stream->group->setSetting(GroupHandle::Setting(setting), stored);
    });
}

double RtmfpConnection::multicastSetting(uint32_t streamId, uint32_t setting) {
    if (setting >= GroupHandle::kSettingCount) return 0;
    uint32_t stored = 0;
    callOnNetworkThread([&] {
        runJobs();
        if (StreamFlows* stream = streamOf(streamId); stream && stream->group)
            stored = stream->group->setting(GroupHandle::Setting(setting));
    });
    if (setting == GroupHandle::kAvailabilitySendToAll) return stored ? 1 : 0;
    return isDurationSetting(setting) ? stored / 1000.0 : double(stored);
}

bool RtmfpConnection::multicastInfo(uint32_t streamId, double out[GroupHandle::kMulticastInfoCount]) {
    bool filled = false;
    std::fill(out, out + GroupHandle::kMulticastInfoCount, 0.0);
    callOnNetworkThread([&] {
        runJobs();
        if (StreamFlows* stream = streamOf(streamId); stream && stream->group)
            filled = stream->group->multicastInfo(out);
    });
    return filled;
}

}  // namespace net::p2p
