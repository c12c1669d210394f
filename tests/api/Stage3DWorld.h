#pragma once
// Stage3D and Context3D from scripts over a recording backend core, which the player's
// component factory makes as a platform would; the player answers the texture upload
// workers' GL context requests as the test says.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "api/display3D/Context3DObject.h"
#include "api/display3D/Stage3DObject.h"
#include "api/display3D/TextureBase3DObject.h"
#include "player/core/CorePlayer.h"
#include "player/script/ComponentFactory.h"
#include "stage3d/core/Context3DCore.h"
#include "tests/api/PlayerStageWorld.h"
#include "tests/api/ScriptVectors.h"
#include "tests/stage3d/Context3DTestSupport.h"
#include "tests/stage3d/VessikAssembler.h"
#include "tests/support/QuietDebugger.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/objects/VectorClass.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

using stage3dtest::RecordingContext3D;

// A player whose upload workers get a GL context when the test says so; it counts the
// contexts made and released.
class WorkerContextPlayer : public coreplayer::CorePlayer {
public:
    using coreplayer::CorePlayer::CorePlayer;
    bool createWorkerGLContext() override {
        ++workerContextsMade;
        return workerContexts.load();
    }
    void releaseWorkerGLContext() override { ++workerContextsReleased; }
    std::atomic<bool> workerContexts{true};
    std::atomic<int> workerContextsMade{0};
    std::atomic<int> workerContextsReleased{0};
};

// The platform as the tests set it: the device's best profile, whether a core can be
// made, and whether the platform cannot decide yet (once).
class Stage3DPlatform final : public coreplayer::ComponentFactory {
public:
    stage3d::Context3DCore* createContext3D(coreplayer::View*, uint32_t renderMode, int32_t profile,
                                            bool* pending, uint32_t) override {
        ++calls;
        lastRenderMode = renderMode;
        lastProfile = profile;
        if (undecidedOnce) {
            undecidedOnce = false;
            *pending = true;
            return nullptr;
        }
        if (refuse) return nullptr;
        made = new RecordingContext3D(profile < 0 ? deviceProfile : uint32_t(profile));
        return made;
    }
    uint32_t deviceProfile = uint32_t(stage3d::Profile::Standard);
    bool refuse = false;
    bool undecidedOnce = false;
    int calls = 0;
    uint32_t lastRenderMode = 0;
    int32_t lastProfile = 0;
    RecordingContext3D* made = nullptr;
};

class Stage3DWorld : public PlayerStageWorld<WorkerContextPlayer> {
protected:
    void beforeStage() override {
        // Messages carry the player's templates, as with a debugger attached.
        core->debugger = testsupport::quietDebugger(core);
        auto owned = std::make_unique<Stage3DPlatform>();
        platform = owned.get();
        player->setComponentFactory(std::move(owned));
    }
    Atom stage3D() { return get(get(stage, "stage3Ds"), "0"); }
    Stage3DObject* stage3DObject() { return static_cast<Stage3DObject*>(atomObject(stage3D())); }
    void listenForContext(Atom target) {
        call(target, "addEventListener", {text("context3DCreate"), listeners->listener("describer")});
        call(target, "addEventListener", {text("error"), listeners->listener("describer")});
    }
    void poll() { stage3DObject()->createPendingContext(nullptr); }
    // Waits for a texture's upload worker to have a result (the worker runs on a real
    // thread), then polls.
    void whenReady(TextureBase3DObject* texture) {
        while (!texture->uploadResultReady()) std::this_thread::yield();
        poll();
    }
    // A context of the device's best profile, announced, with its back buffer configured.
    Atom readyContext(uint32_t deviceProfile = uint32_t(stage3d::Profile::Standard)) {
        platform->deviceProfile = deviceProfile;
        const Atom target = stage3D();
        listenForContext(target);
        call(target, "requestContext3DMatchingProfiles",
             {profileNames({"baseline", "standard", "standardExtended"})});
        poll();
        const Atom context = get(target, "context3D");
        EXPECT_TRUE(isObjectAtom(context));
        call(context, "configureBackBuffer", {intToAtom(64), intToAtom(32), intToAtom(0), kTrueAtom});
        return context;
    }
    Atom profileNames(const std::vector<const char*>& names) {
        return keep(stringVectorAtom(toplevel, names));
    }
    Atom numbers(const std::vector<double>& values) { return keep(numberVectorAtom(toplevel, values)); }
    Atom indices(const std::vector<uint32_t>& values) { return keep(uintVectorAtom(toplevel, values)); }
    Atom bytes(const std::vector<uint8_t>& data, bool littleEndian = true) {
        const Atom array = keep(construct(definition("ByteArray", "vantor.utils")));
        if (littleEndian) set(array, "endian", text("littleEndian"));
        if (!data.empty())
            static_cast<ByteArrayObject*>(atomObject(array))
                ->byteArray()
                .write(data.data(), uint32_t(data.size()));
        return array;
    }
    Atom programBytes(const stage3d::vessiktest::VessikProgram& program) { return bytes(program.bytes); }
    std::vector<std::string> heard() { return ListenerLog::ofThisThread().descriptions; }

    void TearDown() override {
        core->debugger = nullptr;
        PlayerStageWorld::TearDown();
    }

    Stage3DPlatform* platform = nullptr;
};

}  // namespace Quenvar
