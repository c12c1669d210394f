#pragma once
// The class object of CameraRoll: it keeps the media manager of its player, made with
// it and deleted with it. Outside the root player nothing is supported and the
// permission reads "denied"; a CameraRoll made there is IllegalOperationError 3731.

#include <memory>

#include "vm/runtime/ClassClosure.h"

namespace coreplayer {
class CorePlayer;
class MediaManager;
}  // namespace coreplayer

namespace Quenvar {

class String;

class CameraRollClass : public ClassClosure {
public:
    explicit CameraRollClass(VTable* classVTable);
    ~CameraRollClass() override;

    coreplayer::MediaManager& mediaManager() { return *m_manager; }
    // The player of `object`'s core when it is its own root player, else null.
    static coreplayer::CorePlayer* rootPlayerOf(ScriptObject* object);

    // ----- natives
    bool get_supportsAddBitmapData();
    bool get_supportsBrowseForImage();
    String* get_permissionStatus();

private:
    std::unique_ptr<coreplayer::MediaManager> m_manager;
};

}  // namespace Quenvar
