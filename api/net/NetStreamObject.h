#pragma once
// The native half of a NetStream, over its stream core (media/stream/NetStreamCore.h).
//
// The constructor needs a connected NetConnection (TypeError 2007 for null, ArgumentError
// 2126 when not connected). A peer id other than "connectToKMX" needs an "rtmfp"
// connection: "directConnections" makes a publisher to the peers that subscribe to it
// (NetStreamPeers.cpp), "LocalPublisher" an ordinary stream, and a publisher's peer id
// (64 hexadecimal digits) a stream that numbers itself and plays from that peer, and a
// group specifier ("G:" or "g:") a group stream that numbers itself and publishes into,
// or plays from, that group (NetStreamGroups.cpp); any other is ArgumentError 2129. On a
// media-server
// connection it asks the server for a message stream; what the stream sends before the
// answer is held until then. On a connection without a server the stream plays a file: a name resolves
// against the caller's URL, must pass the caller's access check, and a local file
// ("file:", "app:/", "app-storage:/", an application URL through the file URL the
// runtime host maps it to) is read from its path; any other URL is downloaded through
// the platform's stream into a temporary file of the player's file manager (into memory
// when none can be made), after the policy file of its domain has been asked for when
// checkPolicyFile is set. Every new play and close stops the stream's download. A play
// of null lets the script feed the stream with `appendBytes`.
//
// A close inside one of the stream's own status handlers waits for the next play, which
// closes first.
//
// A stream publishes to its server what an attached microphone captures; `send` gives
// the server data messages only while the stream publishes. Cameras are taken but send
// no pictures: this player has no camera frame encoder.
//
// Status events reach the listeners as NetStatusEvents "netStatus"; the server's calls
// and the stream's data messages ("onMetaData", "onPlayStatus", "onCuePoint" and any
// other name but the stream's own commands) go to `client`, the object itself unless
// set; content of version 12 and later also hears them as NetDataEvents
// "mediaTypeData", and a file that ends without a play status of its own as
// onPlayStatus "NetStream.Play.Complete". Each frame the connection's step hands the stream its commands and
// the data messages due, then runs its media step, which presents the picture due on the attached Videos.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/events/EventDispatcherObject.h"
#include "api/net/DirectPeerStreams.h"
#include "base/memory/GCMember.h"
#include "media/stream/MicrophonePublisher.h"
#include "media/stream/NetStreamCore.h"
#include "vm/core/Atom.h"
#include "vm/runtime/SlotStorage.h"

namespace coreplayer {
class CameraInstance;
class CorePlayer;
class SecurityContext;
}  // namespace coreplayer

namespace net {
class URLStreamCallback;
}

namespace Quenvar {

class NetConnectionObject;
class NetStreamLink;
class NetStreamLoader;
class ScriptCommandValues;
class SoundTransformObject;
class String;

class NetStreamObject : public EventDispatcherObject,
                        public coreplayer::StreamScriptSide,
                        public PeerStreamSide,
                        private coreplayer::FileStreamHost {
public:
    // What every new stream's environment gets from outside the player's own defaults
    // (a player that decodes in its own way, as the tests' recording decoder does).
    using EnvironmentHook = std::function<void(coreplayer::StreamEnvironment& environment)>;
    static void setEnvironmentHook(EnvironmentHook hook);

    NetStreamObject(VTable* vtable, ScriptObject* delegate);
    ~NetStreamObject() override;
    bool gcTrace(Zunder::GC* gc, size_t cursor) override;

    coreplayer::NetStreamCore* streamCore() const { return m_core.get(); }
    // How the stream reaches its connection (null once disposed).
    NetStreamLink* link() const { return m_link.get(); }

    // ----- natives
    void ctor(ScriptObject* connection, String* peerID);
    // Moves the stream to `connection` when it and the stream's connection both reach
    // servers that keep streams over a reconnect (capability 32); then asks the new server
    // for a message stream. Anything else is ignored.
    void attach(ScriptObject* connection);
    void play(const Atom* rest, uint32_t restCount);
    void pause();
    void resume();
    void togglePause();
    void seek(double offset);
    void close();
    double get_bufferTime();
    void set_bufferTime(double bufferTime);
    double get_bufferLength();
    double get_time();
    uint32_t get_bytesLoaded();
    uint32_t get_bytesTotal();
    double get_currentFPS();
    double get_liveDelay();
    // TypeError 2004 outside data generation mode, for null bytes, and for an action
    // other than "resetBegin", "resetSeek" and "endSequence".
    void appendBytes(ScriptObject* bytes);
    void appendBytesAction(String* action);
    Atom get_client();
    // TypeError 2004 for anything but an object; the object itself is kept as null.
    void set_client(Atom object);
    // ArgumentError 2001 for null options; options that are no object, or whose stream
    // name is no string (unless they ask to stop), do nothing.
    void play2(ScriptObject* options);
    // Error 2037 on a connection to a server.
    void preloadEmbeddedData(ScriptObject* options);
    // The stream stops and lets its core go; every later call that needs it raises
    // Error 2154.
    void dispose();
    void receiveAudio(bool flag);
    void receiveVideo(bool flag);
    void receiveVideoFPS(double framesPerSecond);
    // Data messages go out only from a publishing stream.
    void send(String* handlerName, const Atom* rest, uint32_t restCount);
    // "publish" with the name, and the type only when it is not empty; a stream that
    // plays stops first.
    void publish(String* name, String* type);
    // Null (or no microphone) detaches the current microphone; replacing or detaching one
    // ends its sound with an empty audio message.
    void attachAudio(ScriptObject* microphone);
    void attachCamera(ScriptObject* camera, int32_t snapshotMilliseconds);
    void step(int32_t frames);
    bool get_checkPolicyFile();
    void set_checkPolicyFile(bool check);
    uint32_t get_objectEncoding() { return objectEncoding(); }
    double get_maxPauseBufferTime();
    void set_maxPauseBufferTime(double seconds);
    double get_bufferTimeMax();
    void set_bufferTimeMax(double seconds);
    double get_backBufferTime();
    void set_backBufferTime(double seconds);
    double get_backBufferLength();
    bool get_inBufferSeek();
    void set_inBufferSeek(bool on);
    uint32_t get_decodedFrames();
    uint32_t get_videoCodec();
    uint32_t get_audioCodec();
    // Error 2037 once the stream played, sought or paused.
    bool get_useHardwareDecoder();
    void set_useHardwareDecoder(bool use);
    bool get_useJitterBuffer() { return requireCore().useJitterBuffer(); }
    void set_useJitterBuffer(bool use) { requireCore().setUseJitterBuffer(use); }
    // Publishing here encodes no video, so there are no settings to keep.
    ScriptObject* get_videoStreamSettings() { return nullptr; }
    void set_videoStreamSettings(ScriptObject*) {}
    // A new SoundTransform: the playing sound's when the stream has one, else the default.
    SoundTransformObject* get_soundTransform();
    // Null does nothing; the transform applies to the stream's sound from now on.
    void set_soundTransform(ScriptObject* value);
    // The subscriber streams a direct-connections publisher copies to, as a new Array.
    ScriptObject* get_peerStreams();
    // How reliably the peer transport sends the stream's audio, video and data; a set
    // value is the stream's own, and a direct-connections publisher's goes to each
    // subscriber that has none of its own.
    bool get_audioReliable() { return requireCore().peer().audioReliable() != 0; }
    void set_audioReliable(bool reliable);
    bool get_videoReliable() { return requireCore().peer().videoReliable(); }
    void set_videoReliable(bool reliable);
    bool get_dataReliable() { return requireCore().peer().dataReliable(); }
    void set_dataReliable(bool reliable);
    // What a publisher on the peer transport lets its subscribers copy of its audio and
    // video; only on a publishing stream of a connected peer transport.
    bool get_audioSampleAccess();
    void set_audioSampleAccess(bool allowed);
    bool get_videoSampleAccess();
    void set_videoSampleAccess(bool allowed);
    // What the peer transport knows of the stream's far end, on a connected connection:
    // the far peer's id (the publisher a stream plays from, the peer a subscriber stands
    // for) and its session's nonces (64 hex digits); null where it knows none.
    String* get_farID() { return peerSessionText(kStreamFarId); }
    String* get_nearNonce() { return peerSessionText(kStreamNearNonce); }
    String* get_farNonce() { return peerSessionText(kStreamFarNonce); }
    // ----- a group stream's multicast settings (NetStreamGroups.cpp): durations in
    // seconds; every setting reads 0 (false) on any other stream, and is ignored there.
    double get_multicastPushNeighborLimit();
    void set_multicastPushNeighborLimit(double neighbors);
    double get_multicastWindowDuration();
    void set_multicastWindowDuration(double seconds);
    double get_multicastRelayMarginDuration();
    void set_multicastRelayMarginDuration(double seconds);
    double get_multicastAvailabilityUpdatePeriod();
    void set_multicastAvailabilityUpdatePeriod(double seconds);
    double get_multicastFetchPeriod();
    void set_multicastFetchPeriod(double seconds);
    bool get_multicastAvailabilitySendToAll();
    void set_multicastAvailabilitySendToAll(bool value);
    // A new NetStreamMulticastInfo of the group stream's rates and counts (zeros while it
    // neither publishes nor plays a stream); null for any other stream.
    ScriptObject* get_multicastInfo();
    // The group's stream of the played name changed ("NetStream.MulticastStream.Reset"):
    // the clock resyncs on what the new stream brings.
    void onMulticastStreamReset();

    // A new NetStreamInfo of the stream's rates, counts and buffers; its metaData and
    // xmpData are the one value of the last "onMetaData" and "onXMPData" (null for any
    // other form), read once after each; null once disposed.
    ScriptObject* get_info();

    // ----- the connection's frame step
    void processFrame(NetStreamLink& link);

    // ----- the download of the played file (NetStreamLoader)
    void downloadMoved(const std::string& url);
    void downloadSized(int64_t length);
    void downloadData(const uint8_t* bytes, uint32_t count);
    void downloadEnded();
    void loaderGone(const net::URLStreamCallback* loader);

    // ----- coreplayer::StreamScriptSide
    Delivery deliverStatus(const std::string& code, const std::string& level, const std::string& description,
                           const std::string& details) override;
    uint32_t objectEncoding() const override;
    void dropCachedMetadata() override;
    void publishToPeers(bool publish, const coreplayer::CommandValue* name) override;

private:
    // ----- coreplayer::FileStreamHost
    std::string resolveUrl(const std::string& name) override;
    bool allowUrl(const std::string& url) override;
    std::string localPath(const std::string& url) override;
    std::optional<std::string> mapMediaUrl(const std::string& url) override;
    void requestDownload(const std::string& url, bool start) override;
    void afterPolicyCheck(const std::string& url, std::function<void()> then) override;
    void cancelDownloads() override;
    std::unique_ptr<coreplayer::MediaByteStream> makeTemporaryStream() override;
    coreplayer::SecurityContext* mediaContext(const std::string& url) override;
    void deliverData(const net::RtmpMessage& message) override;
    void playComplete() override;
    void nativeMetaData(double duration, int32_t width, int32_t height) override;
    void dispatchDataEvent(double timestamp, const std::string& name, const Atom* arguments, uint32_t count);

    coreplayer::CorePlayer* player();
    Atom savedValue(const std::vector<uint8_t>& values, const char* name);
    // Opens the transfer of `url`; with none to be had, the source hears at the next frame
    // that nothing comes.
    void startDownload(const std::string& url);
    // The file source of the current play, if any.
    coreplayer::ProgressiveFileSource* fileSource();

    coreplayer::SecurityContext* callerSecurityContext();
    // SecurityError through the sandbox's verdict unless the caller may read `name`.
    void requireFileAccess(const std::string& name);
    // Error 2154 once the stream was disposed.
    coreplayer::NetStreamCore& requireCore();
    // ArgumentError 2001 for null options; the options as a command's object argument,
    // its public variables and then its dynamic properties, or nothing when it is no
    // object.
    std::optional<coreplayer::CommandValue> convertOptions(ScriptObject* options);
    bool onNullConnection() const;
    void command(const char* name, std::vector<coreplayer::CommandValue> arguments);
    void onServerCommand(const net::RtmpMessage& message);
    void onDataMessage(const net::RtmpMessage& message);
    bool invokeClient(const std::string& name, const Atom* arguments, uint32_t count);
    // ----- direct connections (NetStreamPeers.cpp, DirectPeerStreams.h), main thread
    coreplayer::NetStreamCore* peerCore() const override { return m_core.get(); }
    std::vector<PeerStreamSide*> connectionSides() const override;
    std::vector<PeerStreamSide*> listedSubscribers() override;
    void listSubscriber(PeerStreamSide& subscriber) override;
    bool unlistSubscriber(PeerStreamSide& subscriber) override;
    void addUnconnected(PeerStreamSide& stream) override;
    bool removeUnconnected(PeerStreamSide& stream) override;
    // Through the client's "onPeerConnect".
    bool askOnPeerConnect(PeerStreamSide& subscriber) override;
    std::unique_ptr<Zunder::GCRoot> holdAlive() override;
    std::vector<NetStreamObject*> subscriberObjects();
    double groupSetting(uint32_t setting);
    void setGroupSetting(uint32_t setting, double value);
    NetConnectionObject* connectionObject() const;
    enum StreamSessionText { kStreamFarId, kStreamNearNonce, kStreamFarNonce };
    String* peerSessionText(StreamSessionText which);
    std::vector<NetStreamObject*> connectionStreams() const;
    // A reliability setting of the script's: kept, handed to the subscribers, marked.
    void setReliability(uint32_t mask, bool reliable);
    // The stream whose sample access the script reads or sets, with its checks.
    coreplayer::NetStreamCore& sampleAccessCore();
    // A command of the other end that names no command of the stream: the client's
    // method of that name, answered "_result" or "_error" when the caller wants one.
    void answerRemoteCall(const std::string& name, const ScriptCommandValues& values);
    // The microphone lets go of the stream, when it still exists.
    void detachMicrophone();
    // The attached camera stops sending, if it is still the player's.
    void detachCamera();

    std::unique_ptr<NetStreamLink> m_link;
    std::unique_ptr<coreplayer::NetStreamCore> m_core;
    // What the attached microphone sends through; it goes after the core's last packet.
    std::unique_ptr<coreplayer::MicrophonePublisher> m_audioSink;
    // The instance the sink is attached to; only used once found among the live ones.
    coreplayer::MicrophoneInstance* m_microphone = nullptr;
    coreplayer::CameraInstance* m_camera = nullptr;
    std::weak_ptr<const void> m_cameraAlive;
    Zunder::RCMember<ScriptObject> m_client;
    Zunder::RCMember<ScriptObject> m_connection;
    // The stream's metadata and XMP data as script values, made at the first read of
    // `info` after the data message that brought them.
    AtomMember m_metaData;
    AtomMember m_xmpData;
    bool m_savedDataRead = false;
    // A close asked for while the stream told a status, carried out by the next play.
    // The security context of the code that made the stream: names resolve against its
    // URL and are checked for it.
    coreplayer::SecurityContext* m_securityContext = nullptr;
    // A play asked for a download that no transfer could be made for.
    bool m_downloadRefused = false;
    // The transfer of the played file, while it is open.
    NetStreamLoader* m_download = nullptr;
    int64_t m_downloadTotal = 0;
    // Held by a policy check a download waits for; a stopped download lets it go, and the
    // check's verdict then starts nothing.
    std::shared_ptr<bool> m_policyWait;
    // A direct-connections publisher's subscriber streams, an Array made on first use;
    // its core lists the same streams' taps.
    Zunder::RCMember<ScriptObject> m_peerStreams;
    // gcTrace names m_client, m_connection, m_peerStreams, m_metaData and m_xmpData.
};

}  // namespace Quenvar
