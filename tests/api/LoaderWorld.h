#pragma once
// A player world for Loader tests: the calling code runs in a sandbox of its own, a new
// Loader's LoaderInfo events reach the describer, and the texts the describer records
// for the load events are at hand, with a writer movie to load.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/api/MovieCodeContext.h"
#include "tests/api/PlayerStageWorld.h"
#include "tools/swf/MovieWriter.h"
#include "vm/builtins/bytes/ByteArrayObject.h"

namespace Quenvar {

class LoaderWorld : public PlayerStageWorld<> {
protected:
    void SetUp() override {
        PlayerStageWorld::SetUp();
        caller = sandboxCodeContext(*this, *player, 2);
    }
    double numberOf(Atom object, const char* property) { return core->toNumber(get(object, property)); }
    // A ByteArray holding `bytes`, read from its start.
    Atom byteArrayOf(const std::vector<uint8_t>& bytes) {
        const Atom array = keep(construct(definition("ByteArray", "vantor.utils")));
        auto* byteArray = static_cast<ByteArrayObject*>(atomObject(array));
        if (!bytes.empty()) byteArray->byteArray().write(bytes.data(), uint32_t(bytes.size()));
        set(array, "position", intToAtom(0));
        return array;
    }
    // A context that loads into the calling code's own domain: content of version 19 and
    // later may load a movie into no other.
    Atom ownDomainContext() {
        const Atom domain = get(definition("ApplicationDomain", "vantor.system"), "currentDomain");
        return keep(construct(definition("LoaderContext", "vantor.system"), {kFalseAtom, domain}));
    }
    // A Loader whose LoaderInfo's events reach the describer.
    Atom newLoader() {
        const Atom loader = keep(construct(definition("Loader", "vantor.display")));
        const Atom info = get(loader, "contentLoaderInfo");
        for (const char* type :
             {"open", "progress", "init", "complete", "unload", "ioError", "securityError"})
            call(info, "addEventListener", {text(type), listeners->listener("describer")});
        return loader;
    }
    static std::vector<std::string>& descriptions() { return ListenerLog::ofThisThread().descriptions; }
    static std::vector<uint8_t> writerMovie() {
        swfwriter::MovieDescription movie;
        movie.version = 12;
        movie.frameSize = swfwriter::Rect{0, 6400, 0, 4800};
        movie.frameRate = 24 * 256;
        movie.frames.push_back({});
        return swfwriter::writeMovie(movie);
    }
    static std::string progress(size_t loaded, size_t total) {
        return "[ProgressEvent type=\"progress\" bubbles=false cancelable=false eventPhase=2 bytesLoaded=" +
               std::to_string(loaded) + " bytesTotal=" + std::to_string(total) + "]";
    }
    static std::string plain(const char* type) {
        return std::string("[Event type=\"") + type + "\" bubbles=false cancelable=false eventPhase=2]";
    }

    coreplayer::PlayerCodeContext* caller = nullptr;
};

}  // namespace Quenvar
