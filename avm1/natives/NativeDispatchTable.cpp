#include "avm1/natives/NativeDispatchTable.h"

#include "avm1/natives/NativeCallInfo.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

void inertNativeHandler(NativeCallInfo&) {}

coreplayer::SecurityContext* callerSecurityContext(coreplayer::CorePlayer* player,
                                                   const NativeCallInfo& call) {
    if (player->runningSecurityContext) return player->runningSecurityContext;
    return call.movie ? player->securityContextOf(call.movie) : player->getRootSecurityContext();
}

// Rows in the table's order; the handlers of the classes not built yet are inert.
const NativeDispatchRow kNativeDispatchTable[kNativeDispatchRowCount] = {
    {101, objectNativeHandler},
    {105, buttonNativeHandler},
    {667, inertNativeHandler},
    {104, inertNativeHandler},
    {113, inertNativeHandler},
    {110, inertNativeHandler},
    {106, numberNativeHandler},
    {107, booleanNativeHandler},
    {250, inertNativeHandler},
    {251, stringNativeHandler},
    {252, arrayNativeHandler},
    {253, xmlNativeHandler},
    {1999, movieDisplayQueryNativeHandler},
    {2100, netConnectionNativeHandler},
    {2101, inertNativeHandler},
    {2108, inertNativeHandler},
    {2102, cameraNativeHandler},
    {2104, microphoneNativeHandler},
    {2106, sharedObjectNativeHandler},
    {2107, inertNativeHandler},
    {2150, inertNativeHandler},
    {2151, inertNativeHandler},
    {2200, localConnectionNativeHandler},
    {2204, fileReferenceNativeHandler},
    {2205, inertNativeHandler},
    {13, textInputMethodNativeHandler},
    {12, inertNativeHandler},
    {666, inertNativeHandler},
    {901, drawingNativeHandler},
    {1100, inertNativeHandler},
    {1101, inertNativeHandler},
    {1102, inertNativeHandler},
    {1103, inertNativeHandler},
    {1105, colorTransformNativeHandler},
    {1106, transformNativeHandler},
    {1107, inertNativeHandler},
    {1108, inertNativeHandler},
    {1109, inertNativeHandler},
    {1110, inertNativeHandler},
    {1111, inertNativeHandler},
    {1112, inertNativeHandler},
    {2401, inertNativeHandler},
    {2198, inertNativeHandler},
    {100, urlAndNumberNative},
    {1021, redrawRegionNativeHandler},
    {1066, inertNativeHandler},
    {1067, inertNativeHandler},
    {103, dateNativeHandler},
    {200, mathNative},
    {102, stringCaseNative},
    {2, inertNativeHandler},
    {3, conversionNative},
    {1, setPropertyFlagsNative},
    {4, registerNativeMembersNative},
    {9, updateAfterEventNative},
    {700, inertNativeHandler},
    {800, inertNativeHandler},
    {900, movieClipNativeHandler},
    {5, inertNativeHandler},
    {11, capabilitiesNativeHandler},
    {500, soundNativeHandler},
    {300, xmlTokenizerNativeHandler},
    {301, dataLoadingNativeHandler},
    {400, xmlSocketNativeHandler},
    {600, inertNativeHandler},
    {112, movieClipLoaderNativeHandler},
    {14, externalInterfaceNativeHandler},
    {15, inertNativeHandler},
};

int32_t findNativeDispatchRow(uint32_t classId) {
    for (int32_t row = 0; row < kNativeDispatchRowCount; ++row) {
        if (uint32_t(kNativeDispatchTable[row].classId) == classId) return row;
    }
    return -1;
}

}  // namespace avm1
