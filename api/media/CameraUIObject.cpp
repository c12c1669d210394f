#include "api/media/CameraUIObject.h"

#include <utility>

#include "api/events/CreationContextScope.h"
#include "api/media/CameraRollClass.h"
#include "api/media/InputMediaStreamObject.h"
#include "api/media/MediaBufferSource.h"
#include "api/media/PlatformCameraUI.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerErrorId.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

struct ErrorReport {
    const char* text;
    int32_t errorId;
};

ErrorReport reportOf(int32_t code) {
    switch (code) {
        case CameraUIObject::kBusy:
            return {"busy", coreplayer::PlayerErrorId::OneBrowseSessionAtATime};
        case CameraUIObject::kIOError:
            return {"ioError", coreplayer::PlayerErrorId::FileIOError};
        case CameraUIObject::kUnavailable:
            return {"unavailable", coreplayer::PlayerErrorId::FeatureNotAvailableNow};
        default:
            return {"", 0};
    }
}

}  // namespace

CameraUIObject::CameraUIObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate) {}

CameraUIObject::~CameraUIObject() = default;

void CameraUIObject::setPlatform(std::unique_ptr<coreplayer::PlatformCameraUI> platform) {
    m_platform = std::move(platform);
}

template <class Work>
void CameraUIObject::inCreationContext(Work&& work) {
    runInCreationContext(this, [&] { reportingErrors(work); });
}

void CameraUIObject::sendError(int32_t code) {
    const ErrorReport report = reportOf(code);
    inCreationContext([&] {
        dispatchErrorEvent(core()->internStringLatin1("error"), false, false,
                           core()->internStringLatin1(report.text), report.errorId);
    });
}

void CameraUIObject::sendCancel() {
    inCreationContext([&] { dispatchPlainEvent(core()->internStringLatin1("cancel")); });
}

void CameraUIObject::sendPermissionStatus(uint32_t statusIndex) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core());
    if (!playerCore) return;
    inCreationContext([&] {
        dispatchPermissionEvent(core()->internStringLatin1("permissionStatus"), false, false,
                                playerCore->constantString(statusIndex));
    });
}

void CameraUIObject::sendComplete(const char* uri, const char* mediaType, const char* relativePath) {
    if (!uri || !mediaType || !relativePath) return sendError(kIOError);
    AvmCore* vm = core();
    inCreationContext([&] {
        dispatchMediaEvent(vm->internStringLatin1("complete"), false, false,
                           vm->newStringUTF8FromCString(uri), vm->newStringUTF8FromCString(mediaType),
                           vm->newStringUTF8FromCString(relativePath));
    });
}

void CameraUIObject::sendCompleteWithStream(std::unique_ptr<coreplayer::MediaBufferSource> source,
                                            const char* mediaType) {
    if (!source) return sendError(kIOError);
    AvmCore* vm = core();
    inCreationContext([&] {
        auto* stream = InputMediaStreamObject::create(toplevel(), std::move(source));
        if (!stream) return;
        dispatchMediaStreamEvent(vm->internStringLatin1("complete"), false, false, stream,
                                 vm->newStringUTF8FromCString(mediaType ? mediaType : ""));
    });
}

void CameraUIObject::requestPermission() {
    if (!CameraRollClass::rootPlayerOf(this))
        toplevel()->throwIllegalOperationError(coreplayer::PlayerErrorId::NotAvailableInThisContext);
    if (m_platform) m_platform->requestPermission();
}

void CameraUIObject::internalLaunch(String* mediaType) {
    if (!m_platform) return;
    m_platform->checkPermission();
    if (!mediaType) return m_platform->launch({});
    Utf8StringHolder type(mediaType);
    m_platform->launch(std::string(type.data, size_t(type.length)));
}

}  // namespace Quenvar
