#pragma once
// What the loaders of script objects share: the platform's stream for the object's URL
// (CorePlayer::createURLStream) reports to the loader, which the stream owns
// (URLStream::adoptClient). The object holds its loader only while the load is open, and
// the loader keeps the object alive meanwhile, so no step reaches an object the collector
// found dead. `detach` ends the object's side; the loader's destructor (the registry
// deletes the stream it belongs to) tells an object still holding it.
//
// `Loader` derives from this and has `begin()`, the posted start message's work;
// `Object` has `loaderGone(const net::URLStreamCallback*)`, which lets go of that loader
// if it still holds it. An `Object` that is no script object is not kept alive: it
// detaches its loaders when it goes.
//
// The stream works for the movie whose code made the object (an event dispatcher's
// creation movie): when a deep unload stops that movie, the registry closes the loader
// (`close`, a quiet `detach`).
//
// CheckedStreamLoader is the base of the loaders whose URLs the player's access decides:
// the load's URL goes through a policy check for the caller's content first, and the
// first allowing verdict opens the transfer. Its `Loader` also has
// `onVerdict(allowed, coveredHeaders, url)`, where a verdict arrives, and `onError()`.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/events/EventDispatcherObject.h"
#include "avm1/actions/ActionList.h"
#include "base/net/ASyncManager.h"
#include "base/net/NetworkASyncMessageImpl.h"
#include "net/url/HttpHeaders.h"
#include "net/url/URLStream.h"
#include "net/url/URLStreamLoader.h"
#include "net/url/UrlStreamAccess.h"
#include "net/url/UrlText.h"
#include "player/core/CorePlayer.h"
#include "storage/file/ScriptObjectHold.h"

namespace Quenvar {

template <class Loader, class Object>
class ObjectStreamLoader : public net::URLStreamCallback {
public:
    ~ObjectStreamLoader() override {
        if (m_object) m_object->loaderGone(this);
    }

    // Ends the object's side: the object lets go of the loader, nothing more is told, and
    // the stream is released.
    void detach() {
        Object* object = m_object;
        m_object = nullptr;
        if (object) object->loaderGone(this);
        m_hold.reset();
        if (m_stream) m_stream->release();
    }

    net::URLStream* stream() const { return m_stream; }

    // ----- to the registry (NetworkASyncClient)
    // The object the load is for.
    const void* owner() const override { return m_object; }
    // The movie the object's code belongs to goes: the load ends without a word.
    void close() override { detach(); }

protected:
    explicit ObjectStreamLoader(Object& object) : m_object(&object), m_hold(holdOf(object)) {}

    // The stream of `url` for `loader`, which `configure(stream)` sets up before the stream
    // adopts the loader; its start is posted to the player when `postBegin`. Null when the
    // platform makes no stream.
    template <class Configure>
    static Loader* openStream(coreplayer::CorePlayer& player, std::unique_ptr<Loader> loader,
                              const std::string& url, int32_t swfVersion, bool postBegin,
                              Configure&& configure) {
        net::URLStream* stream = player.createURLStream(*loader, url);
        if (!stream) return nullptr;
        loader->m_stream = stream;
        stream->contentVersion = swfVersion;
        // The transfer works for the movie whose code made the object, and goes with it.
        if constexpr (std::is_base_of_v<EventDispatcherObject, Object>)
            stream->setScriptPlayer(loader->m_object->creationMovie());
        configure(*stream);
        Loader* made = loader.get();
        stream->adoptClient(std::move(loader));
        if (postBegin) stream->postMessage(new BeginMessage);
        return made;
    }

    Object* m_object;
    std::unique_ptr<storage::ScriptObjectHold> m_hold;
    net::URLStream* m_stream = nullptr;

private:
    // A script object is kept alive while its load is open; an owner of another kind
    // detaches its loaders when it goes.
    static std::unique_ptr<storage::ScriptObjectHold> holdOf(Object& object) {
        if constexpr (std::is_base_of_v<ScriptObject, Object>)
            return std::make_unique<storage::ScriptObjectHold>(&object);
        else
            return nullptr;
    }

    class BeginMessage final : public Zunder::NetworkASyncMessageImpl {
    public:
        void handle(Zunder::NetworkASync* operation) override {
            if (net::URLStreamCallback* client = static_cast<net::URLStream*>(operation)->callback())
                static_cast<Loader*>(client)->begin();
        }
    };
};

template <class Loader, class Object>
class CheckedStreamLoader : public ObjectStreamLoader<Loader, Object> {
    using Base = ObjectStreamLoader<Loader, Object>;

public:
    // Asks for the verdict on the URL; the transfer opens on an allowing one.
    void begin() {
        if (!this->m_object || this->m_stream->cancelled()) return;
        startPolicyCheck(this->m_stream->url());
    }

    // The caller's URL, as refusals name it.
    std::string callerUrl() const { return m_caller ? m_caller->url : std::string(); }

protected:
    CheckedStreamLoader(Object& object, coreplayer::SecurityContext* caller)
        : Base(object), m_caller(caller) {}

    // The stream of `url` with the transfer settings `request`, checked by the player's
    // stream access; see openStream.
    static Loader* openRequest(coreplayer::CorePlayer& player, std::unique_ptr<Loader> loader,
                               const std::string& url, net::URLStream::Request request, bool postBegin) {
        const int32_t swfVersion = request.playerSwfVersion;
        return Base::openStream(player, std::move(loader), url, swfVersion, postBegin,
                                [&](net::URLStream& stream) {
                                    stream.setRequest(std::move(request));
                                    stream.setAccess(player.urlStreamAccess);
                                });
    }

    // The first allowing verdict opens the transfer; later ones leave it be.
    void openTransfer() {
        if (m_started) return;
        m_started = true;
        if (!this->m_stream->open() && this->m_object) static_cast<Loader*>(this)->onError();
    }

    // Asks the stream's access for the verdict on `url` for the caller's content, covering
    // the request's custom headers when it has some. The verdict finds the loader through
    // the stream's operation id, so one for a stream that has gone does nothing.
    void startPolicyCheck(const std::string& url) {
        const net::HttpHeaders custom(this->m_stream->headerText.value_or(std::string()),
                                      net::HttpHeaders::kWithoutFirstLine);
        net::StreamPolicyRequest check;
        check.url = url;
        check.context = m_caller;
        check.operationId = this->m_stream->id();
        if (custom.hasHeaders()) check.headerNames = custom.getHeaderNames();
        const bool coversHeaders = !check.headerNames.empty();
        Zunder::ASyncManager& operations = this->m_stream->registry();
        const int64_t operationId = this->m_stream->id();
        this->m_stream->access().startPolicyCheck(
            check, [&operations, operationId, coversHeaders, url](bool allowed) {
                auto* stream = static_cast<net::URLStream*>(operations.findById(operationId));
                if (net::URLStreamCallback* client = stream ? stream->callback() : nullptr)
                    static_cast<Loader*>(client)->onVerdict(allowed, coversHeaders, url);
            });
    }

    // The start of a loader's `onUrlChanged`: the response's final URL as reported, in
    // `text`. A URL that climbs above its root fails the load (`kRefuse`: answer false);
    // `kPass` answers true with nothing to check; `kCheck` wants the verdict on `text`.
    enum class FinalUrl { kRefuse, kPass, kCheck };
    FinalUrl finalUrl(const std::string& url, std::string& text) {
        if (!this->m_object) return FinalUrl::kRefuse;
        if (this->m_stream->cancelled()) return FinalUrl::kPass;
        text = net::URLStreamLoader::reportedUrlOf(url, this->m_stream->requestedUrl());
        if (net::hasParentTraversal(text, true)) {
            static_cast<Loader*>(this)->onError();
            return FinalUrl::kRefuse;
        }
        return this->m_stream->security() ? FinalUrl::kCheck : FinalUrl::kPass;
    }

    coreplayer::SecurityContext* m_caller;

private:
    // The policy check of the URL has allowed the transfer.
    bool m_started = false;
};

}  // namespace Quenvar
