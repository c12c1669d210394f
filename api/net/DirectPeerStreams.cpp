// The direct connections of the peer transport for the NetStreams of both runtimes
// (DirectPeerStreams.h).

#include "api/net/DirectPeerStreams.h"

#include <strings.h>

#include <optional>

#include "api/net/NetStreamLink.h"
#include "media/stream/NetStreamCore.h"
#include "media/stream/StreamMessage.h"
#include "net/rtmp/CommandValues.h"

namespace Quenvar {

namespace {

using coreplayer::NetStreamCore;
using coreplayer::PeerStreamRecord;

// A stored name as texts show it: without its leading "/", "NULL" when there is none.
std::string shownName(const std::string& name) {
    // The first character is cut without a look, so names have to be stored with their slash:
    // "/news" shows as "news".
    return name.empty() ? std::string("NULL") : name.substr(1);
}

// "news" and "/news" both become "/news", so publishers and subscribers can be matched by plain
// comparison. Callers turn away an empty name before this.
std::string withLeadingSlash(const std::string& name) {
    return name.starts_with("/") ? name : "/" + name;
}

// A missing or non-numeric value is empty here and matches nothing.
bool isWholeNumber(const std::optional<double>& value, double expected) {
    return value && *value == expected;
}

// A stream without a connection or an address counts as well as one connected to "null" in any
// letter case.
bool onNullConnection(NetStreamCore& core) {
    const char* uri = core.connection() ? core.connection()->uri() : nullptr;
    return !uri || strcasecmp(uri, "null") == 0;
}

}  // namespace

bool DirectPeerStreams::hasSubscriber(PeerStreamSide& publisher, PeerStreamSide& subscriber) {
    for (PeerStreamSide* listed : publisher.listedSubscribers())
        if (listed == &subscriber) return true;
    return false;
}

// Does nothing unless both sides still have a core, so callers whose script has just run check
// both before relying on the link.
void DirectPeerStreams::link(PeerStreamSide& publisher, PeerStreamSide& subscriber) {
    NetStreamCore* core = publisher.peerCore();
    NetStreamCore* subscriberCore = subscriber.peerCore();
    if (!core || !subscriberCore) return;
    // A subscriber hangs on one publisher at a time, so an earlier link is undone before the new
    // one is listed.
    detachSubscriber(subscriber);
    publisher.listSubscriber(subscriber);
    core->peer().addSubscriber(subscriberCore->peer().tap());
    core->setPeerReliability(PeerStreamRecord::kAllReliability);
    // What the subscriber is told it may copy is the publisher's.
    subscriberCore->setAudioSampleAccess(core->audioSampleAccess());
    subscriberCore->setVideoSampleAccess(core->videoSampleAccess());
    // The subscriber's time leaves out the time it waited without a publisher.
    if (publisher.removeUnconnected(subscriber)) {
        PeerStreamRecord& record = subscriberCore->peer();
        // With a time base of 10, a wait that began at 25 and a publisher clock now at 40, the
        // base moves to 10 + 40 - 25 = 25. The subscriber's time is then 40 - 25 = 15, the same as
        // when the wait began.
        record.setTimeBase(record.timeBase() + core->streamClockSeconds() - record.unconnectedSince());
    }
}

// Answers false and changes nothing when the publisher does not list the subscriber, which lets
// callers try one publisher after another.
bool DirectPeerStreams::unlink(PeerStreamSide& publisher, PeerStreamSide& subscriber) {
    if (!publisher.unlistSubscriber(subscriber)) return false;
    NetStreamCore* core = publisher.peerCore();
    NetStreamCore* subscriberCore = subscriber.peerCore();
    if (core && subscriberCore) {
        core->peer().removeSubscriber(subscriberCore->peer().tap());
        // The start of the wait is taken from the publisher's clock, because link later subtracts
        // it from a publisher's clock.
        subscriberCore->peer().setUnconnectedSince(core->streamClockSeconds());
    }
    publisher.addUnconnected(subscriber);
    return true;
}

// Ends at the first publisher that listed the subscriber. The emptied name keeps a later publish
// of it from taking the stream up again, unlike a bare unlink, which leaves the name in place.
void DirectPeerStreams::detachSubscriber(PeerStreamSide& subscriber) {
    for (PeerStreamSide* publisher : subscriber.connectionSides()) {
        if (!publisher->peerCore()->peer().directPublisher() || !unlink(*publisher, subscriber)) continue;
        if (NetStreamCore* core = subscriber.peerCore()) core->peer().setSubscribedName({});
        return;
    }
}

// Publishing a name takes every waiting subscriber of that name the publisher's script
// accepts; another publisher of the same name on the connection stops. Unpublishing
// sends the subscribers to the unconnected list with an "UnpublishNotify".
void DirectPeerStreams::publish(PeerStreamSide& publisher, bool publish,
                                const coreplayer::CommandValue* name) {
    NetStreamCore* core = publisher.peerCore();
    if (!core) return;
    // Status events and the question to the publisher's script can run code that lets go of the
    // stream, so it is held until the call ends.
    std::unique_ptr<Zunder::GCRoot> hold = publisher.holdAlive();
    PeerStreamRecord& record = core->peer();
    // A copy, because the record's own name is emptied or replaced while the old one is still
    // needed for matching and for texts.
    const std::string oldName = record.publishedName();
    const std::string oldDescription = shownName(oldName) + " is now unpublished.";
    if (!publish) {
        bool told = false;
        for (PeerStreamSide* stream : publisher.connectionSides()) {
            // Streams are matched by name over the whole connection. The test for an empty old
            // name matters: without it, subscribers that have no name would match a publisher that
            // has none.
            NetStreamCore* streamCore = stream->peerCore();
            if (!streamCore->peer().subscriber() || streamCore->peer().subscribedName() != oldName ||
                oldName.empty())
                continue;
            // The stream keeps its subscribed name, so the next publisher of that name finds it.
            unlink(publisher, *stream);
            streamCore->sendOnStatus("status", "NetStream.Play.UnpublishNotify", oldDescription);
            told = true;
        }
        // Sent once on the publisher's own stream, and just when at least one subscriber was told.
        if (told) core->sendOnStatus("status", "NetStream.Play.UnpublishNotify", oldDescription);
        record.setPublishedName({});
        core->notifyStatus("NetStream.Unpublish.Success", "status", oldDescription);
        return;
    }
    // A missing or empty name is refused before anything changes: the name published so far and
    // its subscribers stay.
    if (!name || name->text.empty()) {
        core->notifyStatus("NetStream.Publish.BadName", "error");
        return;
    }
    const std::string fullName = withLeadingSlash(name->text);
    const std::string description = shownName(fullName) + " is now published.";
    for (PeerStreamSide* other : publisher.connectionSides()) {
        NetStreamCore* otherCore = other->peerCore();
        // Idle streams are passed over, and the names are compared with their leading slashes.
        if (other == &publisher || !otherCore->peer().directPublisher() ||
            otherCore->playState() == NetStreamCore::kIdle || otherCore->peer().publishedName() != fullName)
            continue;
        std::unique_ptr<Zunder::GCRoot> otherHold = other->holdAlive();
        unpublish(*other);
        // The core is fetched again because unpublish has sent a status event, after which the
        // stream may have lost it.
        if (NetStreamCore* stopped = other->peerCore()) stopped->close(false);
    }
    // Stopping the others can have run script that closed this publisher. The core is asked for
    // again after each such step, and the record taken at the top is not used from here on.
    if (!(core = publisher.peerCore())) return;
    if (!oldName.empty()) core->notifyStatus("NetStream.Unpublish.Success", "status", oldDescription);
    if (!(core = publisher.peerCore())) return;
    core->peer().setPublishedName(fullName);
    // Subscribers of the old name leave before those of the new one are taken. Publishing the same
    // name again goes this way too: its subscribers are unlinked here and asked for anew below.
    for (PeerStreamSide* subscriber : publisher.listedSubscribers()) {
        if (NetStreamCore* subscriberCore = subscriber->peerCore())
            subscriberCore->sendOnStatus("status", "NetStream.Play.UnpublishNotify", oldDescription);
        unlink(publisher, *subscriber);
    }
    bool accepted = false;
    for (PeerStreamSide* stream : publisher.connectionSides()) {
        NetStreamCore* streamCore = stream->peerCore();
        if (!streamCore->peer().subscriber() || streamCore->peer().subscribedName() != fullName) continue;
        std::unique_ptr<Zunder::GCRoot> streamHold = stream->holdAlive();
        if (!publisher.askOnPeerConnect(*stream)) {
            // A refusal concerns this subscriber alone, and the loop goes on to the next. Its core
            // is fetched again since the script that refused may also have closed it.
            if (NetStreamCore* refused = stream->peerCore())
                refused->sendOnStatus("error", "NetStream.Play.Failed");
            continue;
        }
        // The script may have accepted and still closed either side, so both cores are checked
        // before linking, and streamCore is renewed in the same test.
        if (!publisher.peerCore() || !(streamCore = stream->peerCore())) continue;
        link(publisher, *stream);
        // The stream begin goes out once the link stands and before the notify that announces the
        // publisher.
        streamCore->sendStreamBegin();
        streamCore->sendOnStatus("status", "NetStream.Play.PublishNotify", description);
        accepted = true;
    }
    if (!(core = publisher.peerCore())) return;
    // The publisher's own stream carries the notify just when a subscriber was accepted; the start
    // event that follows is raised either way.
    if (accepted) core->sendOnStatus("status", "NetStream.Play.PublishNotify", description);
    core->notifyStatus("NetStream.Publish.Start", "status", description);
}

// Closing or disposing a publisher: its subscribers and itself tell the peers, and the
// subscribers wait unconnected for another publisher of their name.
void DirectPeerStreams::unpublish(PeerStreamSide& publisher) {
    NetStreamCore* core = publisher.peerCore();
    if (!core) return;
    PeerStreamRecord& record = core->peer();
    // With nothing published the call is silent, so a publisher can be unpublished twice without a
    // second event.
    if (record.publishedName().empty()) return;
    // The text is built while the record still has the name.
    const std::string description = shownName(record.publishedName()) + " is now unpublished.";
    core->sendOnStatus("status", "NetStream.Play.UnpublishNotify", description);
    record.setPublishedName({});
    for (PeerStreamSide* subscriber : publisher.listedSubscribers()) unlink(publisher, *subscriber);
    // Raised last, so a handler finds the name already emptied and the subscribers unlinked.
    core->notifyStatus("NetStream.Unpublish.Success", "status", description);
}

// ----- what the peer of a subscriber stream sends

bool DirectPeerStreams::onPeerCommand(PeerStreamSide& subscriber, const std::string& name,
                                      const net::CommandValues& values) {
    // True means the command was one of those known here, even when its flag was missing or of the
    // wrong type; false leaves it to the caller.
    NetStreamCore* core = subscriber.peerCore();
    if (!core) return false;
    PeerStreamRecord& record = core->peer();
    const std::optional<bool> flag = values.boolean(3);
    if (name == "receiveAudio") {
        if (!flag) return true;
        // Compared with the old setting before that is overwritten: only a change from on to off
        // sends the empty audio message, and a repeated "off" sends nothing.
        const bool stopped = record.receiveAudio() && !*flag;
        record.setReceiveAudio(*flag);
        // What the peer was playing ends with an empty audio message.
        if (stopped && !onNullConnection(*core))
            core->sendMessage(coreplayer::StreamQueue::kAudio,
                              net::RtmpMessage::make(coreplayer::StreamMessageType::kAudio, core->streamId(),
                                                     core->playerTimeMs(), {}),
                              true);
        return true;
    }
    if (name == "receiveVideo") {
        // Turning video off just stores the setting; no closing message is sent as there is for
        // audio.
        if (flag) record.setReceiveVideo(*flag);
        return true;
    }
    if (name == "closeStream") {
        detachSubscriber(subscriber);
        return true;
    }
    if (name == "pause" || name == "pauseRaw") {
        onPeerPause(subscriber, values);
        return true;
    }
    if (name == "play") {
        onPeerPlay(subscriber, values);
        return true;
    }
    return false;
}

void DirectPeerStreams::onPeerPause(PeerStreamSide& subscriber, const net::CommandValues& values) {
    // onPeerCommand has already made sure that the core exists.
    NetStreamCore& core = *subscriber.peerCore();
    PeerStreamRecord& record = core.peer();
    // A boolean sets the state and an undefined value flips it, so a paused stream resumes. Any
    // other value leaves the state alone, and the peer is still told what it is.
    if (const std::optional<bool> flag = values.boolean(3))
        record.setPaused(*flag);
    else if (values.isUndefined(3))
        record.setPaused(!record.paused());
    const std::string shown = shownName(record.subscribedName());
    if (record.paused()) {
        core.sendOnStatus("status", "NetStream.Pause.Notify", "Pausing " + shown);
        return;
    }
    // Resuming sends two statuses, the unpause and then a new start.
    core.sendOnStatus("status", "NetStream.Unpause.Notify", "Unpausing " + shown);
    core.sendOnStatus("status", "NetStream.Play.Start", "Started playing " + shown);
}

// The peer's play: [3] the name (false stops), [4] start, only -1 or -2, [5] length,
// only -1. A name no publisher of the connection has waits for one to publish it.
void DirectPeerStreams::onPeerPlay(PeerStreamSide& subscriber, const net::CommandValues& values) {
    NetStreamCore* core = subscriber.peerCore();
    const size_t count = values.size();
    // Values left out pass. A count of 4 carries the name alone; a count of 5 with a start of 0 is
    // answered with BadValue.
    const bool startValid =
        count <= 4 || isWholeNumber(values.number(4), -1) || isWholeNumber(values.number(4), -2);
    const bool lengthValid = count <= 5 || isWholeNumber(values.number(5), -1);
    if (count < 4 || count > 7 || !startValid || !lengthValid) {
        core->sendOnStatus("error", "NetConnection.Call.BadValue");
        return;
    }
    const std::optional<bool> flag = values.boolean(3);
    const std::optional<std::string> text = values.text(3);
    // false, "" and "/" all mean stop. Handling them here also keeps a bare "/" from being stored
    // as a subscribed name.
    if ((flag && !*flag) || (text && (text->empty() || *text == "/"))) {
        stopPeerPlay(subscriber);
        return;
    }
    PeerStreamRecord& record = core->peer();
    // A value that is not text, such as true, leaves the name held so far, and the search below
    // uses that one.
    if (text) record.setSubscribedName(withLeadingSlash(*text));
    std::unique_ptr<Zunder::GCRoot> hold = subscriber.holdAlive();
    for (PeerStreamSide* publisher : subscriber.connectionSides()) {
        NetStreamCore* publisherCore = publisher->peerCore();
        if (!publisherCore || !publisherCore->peer().directPublisher()) continue;
        // The subscriber's time starts at its publisher's.
        const double now = publisherCore->streamClockSeconds();
        // Both times are set before the names are compared, so a subscriber that finds no match
        // still has times, those of the last direct publisher looked at.
        record.setTimeBase(now);
        record.setUnconnectedSince(now);
        // Without the test for an empty name, a publisher that has none would match a subscriber
        // that has none.
        if (publisherCore->peer().publishedName().empty() ||
            publisherCore->peer().publishedName() != record.subscribedName())
            continue;
        std::unique_ptr<Zunder::GCRoot> publisherHold = publisher->holdAlive();
        if (!publisher->askOnPeerConnect(subscriber)) {
            if (NetStreamCore* refused = subscriber.peerCore())
                refused->sendOnStatus("error", "NetStream.Play.Failed");
            // After a refusal the search goes on, as another stream of the connection may publish
            // the name.
            continue;
        }
        // The script just asked may have closed either side, and then there is nothing left to
        // link or tell.
        if (!subscriber.peerCore() || !publisher->peerCore()) return;
        link(*publisher, subscriber);
        subscriber.peerCore()->sendStreamBegin();
        const std::string shown = shownName(record.subscribedName());
        subscriber.peerCore()->sendOnStatus("status", "NetStream.Play.Reset",
                                            "Playing and resetting " + shown);
        publisher->peerCore()->notifyStatus("NetStream.Play.Reset", "status",
                                            "Playing and resetting " + shown);
        // The publisher's event above can run script that closes one of the two, so both are
        // looked at again before the start is announced.
        if (!subscriber.peerCore() || !publisher->peerCore()) return;
        subscriber.peerCore()->sendOnStatus("status", "NetStream.Play.Start", "Started playing " + shown);
        publisher->peerCore()->notifyStatus("NetStream.Play.Start", "status", "Started playing " + shown);
        return;
    }
}

void DirectPeerStreams::stopPeerPlay(PeerStreamSide& subscriber) {
    std::unique_ptr<Zunder::GCRoot> hold = subscriber.holdAlive();
    for (PeerStreamSide* publisher : subscriber.connectionSides()) {
        if (!publisher->peerCore()->peer().directPublisher() || !hasSubscriber(*publisher, subscriber))
            continue;
        std::unique_ptr<Zunder::GCRoot> publisherHold = publisher->holdAlive();
        // Taken before the unlink and the events, while the publisher's core and name are sure to
        // be at hand.
        const std::string description =
            "Stopped playing " + shownName(publisher->peerCore()->peer().publishedName());
        // unlink puts the stream among the publisher's unconnected subscribers; the emptied name
        // keeps a later publish from matching it there.
        subscriber.peerCore()->peer().setSubscribedName({});
        unlink(*publisher, subscriber);
        subscriber.peerCore()->notifyStatus("NetStream.Play.Stop", "status", description);
        // The subscriber's event comes first and may have closed the publisher, so its core is
        // fetched again.
        if (NetStreamCore* publisherCore = publisher->peerCore())
            publisherCore->notifyStatus("NetStream.Play.Stop", "status", description);
        return;
    }
}

// ----- closes

// The published name shows without its leading "/"; none shows as "NULL".
void DirectPeerStreams::leaveGroupStream(NetStreamCore& core, NetStreamLink* link) {
    PeerStreamRecord& record = core.peer();
    // A null argument ends playing from the group; it is passed just while the stream plays and
    // has a link.
    if (link && core.playState() == NetStreamCore::kPlaying) link->playFromGroup(nullptr);
    // A stream that was not publishing is done here and raises no unpublish events.
    if (record.publishedName().empty()) return;
    const std::string description = shownName(record.publishedName()) + " is now unpublished.";
    // The players hear the unpublish on the stream, before it ends.
    core.sendOnStatus("status", "NetStream.Play.UnpublishNotify", description);
    // Emptied before the success event, so a handler that closes the stream again finds nothing
    // left to unpublish.
    record.setPublishedName({});
    if (link) link->unpublishFromGroup();
    core.notifyStatus("NetStream.Unpublish.Success", "status", description);
}

void DirectPeerStreams::beforeClose(PeerStreamSide& stream, NetStreamLink* link) {
    NetStreamCore* core = stream.peerCore();
    if (!core) return;
    // Each step below can raise events whose handlers drop the stream, so it is held to the end.
    std::unique_ptr<Zunder::GCRoot> hold = stream.holdAlive();
    if (core->peer().groupStream()) leaveGroupStream(*core, link);
    // The steps are independent, and one stream can go through several. The core is fetched anew
    // before each, because a handler run by the step before may have removed it; the remaining
    // steps are then skipped.
    if ((core = stream.peerCore()) && core->peer().directPublisher()) unpublish(stream);
    if ((core = stream.peerCore()) && core->peer().subscriber()) detachSubscriber(stream);
    // Checked last, so the stop is raised only if the stream is still playing after the steps
    // above.
    if ((core = stream.peerCore()) && core->peer().peerConnected() &&
        core->playState() == NetStreamCore::kPlaying)
        core->notifyStatus("NetStream.Play.Stop", "status");
}

}  // namespace Quenvar
