/*
 * Carries three kinds of news to a Geolocation's script listeners: positions, muting changes and
 * permission answers. Positions arrive through dispatchUpdate, which the poll already runs in the
 * creation context; the other two enter that context themselves. The permission path is a flag set
 * by requestPermission and used up by answerPermissionRequest, while the interval setter asks
 * locationStatus before the base does the work.
 */
#include "api/sensors/GeolocationObject.h"

#include "ApiConstants.h"
#include "api/events/CreationContextScope.h"
#include "api/sensors/PermissionManager.h"
#include "api/sensors/PlatformDeviceServices.h"
#include "api/sensors/SensorEventSource.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CoreGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerConstantStrings.h"
#include "player/script/PlayerErrorId.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/AvmCore.h"

namespace Quenvar {

uint32_t GeolocationObject::locationStatus(AvmCore* core) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    coreplayer::CorePlayer* owner = playerCore ? playerCore->player() : nullptr;
    coreplayer::CoreGlobals* globals = owner ? owner->globals() : nullptr;
    // With no process to ask, the status is "unknown", which the interval setter treats like a
    // denial.
    if (!globals) return coreplayer::kUnknownPermissionString;
    return globals->deviceServices().permissions().getPermissionStatus(
        coreplayer::PermissionManager::kLocation, owner);
}

String* GeolocationObject::statusText(AvmCore* core, uint32_t status) {
    auto* playerCore = dynamic_cast<coreplayer::PlayerAvmCore*>(core);
    // A player core looks its constant string up by the index; any other core interns one of three
    // words, with every index but granted and denied read as "unknown".
    if (playerCore) return playerCore->constantString(status);
    return core->internStringLatin1(status == coreplayer::kGrantedString  ? "granted"
                                    : status == coreplayer::kDeniedString ? "denied"
                                                                          : "unknown");
}

void GeolocationObject::dispatchMutedStatus(bool muted) {
    runInCreationContext(this, [&] {
        AvmCore* vm = core();
        dispatchStatusEvent(vm->internStringLatin1("status"), false, false,
                            vm->internStringLatin1(muted ? "Geolocation.Muted" : "Geolocation.Unmuted"),
                            vm->internStringLatin1("status"));
    });
}

void GeolocationObject::answerPermissionRequest(uint32_t status) {
    if (!m_permissionRequested) return;
    // Cleared before the dispatch, so a listener that asks again from its handler sets the flag
    // anew and hears the next answer too.
    m_permissionRequested = false;
    runInCreationContext(this, [&] {
        dispatchPermissionEvent(core()->internStringLatin1("permissionStatus"), false, false,
                                statusText(core(), status));
    });
}

// The source is made when there is none, but this object does not join it.
void GeolocationObject::requestPermission() {
    // Set before the source is asked, so an answer given within that call is not turned away by
    // answerPermissionRequest.
    m_permissionRequested = true;
    if (coreplayer::SensorEventSource* source = getSource()) source->requestPermission();
}

void GeolocationObject::setRequestedUpdateInterval(double interval) {
    // Unknown is refused as well as denied; content below the first asking version level reads as
    // granted and passes.
    if (locationStatus(core()) != coreplayer::kGrantedString) {
        if (auto* playerToplevel = dynamic_cast<coreplayer::PlayerToplevel*>(toplevel()))
            playerToplevel->throwApiError(abcblock::Api::vantor_errors_PermissionError::classIndex,
                                          coreplayer::PlayerErrorId::PermissionRequired,
                                          core()->internStringLatin1("Geolocation"));
    }
    SensorObject::setRequestedUpdateInterval(interval);
}

void GeolocationObject::dispatchUpdate(coreplayer::SensorEventInfo& record) {
    auto& sample = static_cast<coreplayer::GeolocationEventInfo&>(record);
    dispatchGeolocationEvent(core()->internStringLatin1("update"), false, false, sample.latitude,
                             sample.longitude, sample.altitude, sample.horizontalAccuracy,
                             sample.verticalAccuracy, sample.speed, sample.heading, sample.timestamp);
}

coreplayer::SensorEventSource* GeolocationObject::getSource() {
    coreplayer::CorePlayer* owner = player();
    coreplayer::CoreGlobals* globals = owner ? owner->globals() : nullptr;
    return globals ? globals->deviceServices().getGeolocationSource() : nullptr;
}

}  // namespace Quenvar
