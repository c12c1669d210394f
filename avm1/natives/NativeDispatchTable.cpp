/*
 * Finds the handler that serves a legacy class id, and decides whose security context a native
 * call acts under. A caller first gets a row index from the lookup and then reads the handler out
 * of that row. The handler in turn picks the method from the index carried in the call block, so
 * one row covers a whole class. The table is constant data and the lookup keeps no state, so both
 * can be used in any order.
 */
#include "avm1/natives/NativeDispatchTable.h"

#include "avm1/natives/NativeCallInfo.h"
#include "player/core/CorePlayer.h"

namespace avm1 {

void inertNativeHandler(NativeCallInfo&) {}

// Gives class id 2107 a real function to point at, so a call to it ends with the result and
// arguments as they were.
void doNothingNativeHandler(NativeCallInfo&) {}

coreplayer::SecurityContext* callerSecurityContext(coreplayer::CorePlayer* player,
                                                   const NativeCallInfo& call) {
    if (player->runningSecurityContext) return player->runningSecurityContext;
    // The calling timeline may be null, so it is tested before its context is asked for; the root
    // movie's context covers that case.
    return call.movie ? player->securityContextOf(call.movie) : player->getRootSecurityContext();
}

// Rows in the table's order.
const NativeDispatchRow kNativeDispatchTable[kNativeDispatchRowCount] = {
    {101, objectNativeHandler},
    {105, buttonNativeHandler},
    {667, videoNativeHandler},
    {104, textFieldNativeHandler},
    {113, styleSheetNativeHandler},
    {110, textFormatNativeHandler},
    {106, numberNativeHandler},
    {107, booleanNativeHandler},
    {250, intervalNativeHandler},
    {251, stringNativeHandler},
    {252, arrayNativeHandler},
    {253, xmlNativeHandler},
    {1999, movieDisplayQueryNativeHandler},
    {2100, netConnectionNativeHandler},
    {2101, netStreamNativeHandler},
    {2108, netGroupNativeHandler},
    {2102, cameraNativeHandler},
    {2104, microphoneNativeHandler},
    {2106, sharedObjectNativeHandler},
    {2107, doNothingNativeHandler},
    {2150, textRenderingNativeHandler},
    {2151, textRenderingNativeHandler},
    {2200, localConnectionNativeHandler},
    {2204, fileReferenceNativeHandler},
    {2205, fileReferenceListNativeHandler},
    {13, textInputMethodNativeHandler},
    {12, securityNativeHandler},
    {666, stageNativeHandler},
    {901, drawingNativeHandler},
    {1100, bitmapDataNativeHandler},
    {1101, dropShadowFilterNativeHandler},
    {1102, blurFilterNativeHandler},
    {1103, glowFilterNativeHandler},
    {1105, colorTransformNativeHandler},
    {1106, transformNativeHandler},
    {1107, bevelFilterNativeHandler},
    {1108, gradientFilterNativeHandler},
    {1109, convolutionFilterNativeHandler},
    {1110, colorMatrixFilterNativeHandler},
    {1111, displacementMapFilterNativeHandler},
    {1112, filterCloneNativeHandler},
    {2401, libraryCacheNativeHandler},
    {2198, hostUrlNativeHandler},
    {100, urlAndNumberNative},
    {1021, redrawRegionNativeHandler},
    {1066, sendTextNativeHandler},
    {1067, textSnapshotNativeHandler},
    {103, dateNativeHandler},
    {200, mathNative},
    {102, stringCaseNative},
    {2, actionContextModeNative},
    {3, conversionNative},
    {1, setPropertyFlagsNative},
    {4, registerNativeMembersNative},
    {9, updateAfterEventNative},
    {700, clipColorNativeHandler},
    {800, keyNativeHandler},
    {900, movieClipNativeHandler},
    {5, mouseNativeHandler},
    {11, capabilitiesNativeHandler},
    {500, soundNativeHandler},
    {300, xmlTokenizerNativeHandler},
    {301, dataLoadingNativeHandler},
    {400, xmlSocketNativeHandler},
    {600, selectionNativeHandler},
    {112, movieClipLoaderNativeHandler},
    {14, externalInterfaceNativeHandler},
    {15, urlCheckNativeHandler},
};

// Scans from the top because the rows are not sorted by id. Id 2101 gives index 14, and ids 2150
// and 2151 give 20 and 21 although they share a handler.
int32_t findNativeDispatchRow(uint32_t classId) {
    // The bound is the declared count, not the number of rows written. Removing a row without
    // lowering the count would leave a zeroed last row with a null handler, which id 0 would then
    // match.
    for (int32_t row = 0; row < kNativeDispatchRowCount; ++row) {
        if (uint32_t(kNativeDispatchTable[row].classId) == classId) return row;
    }
    // A negative index cannot be used on the table, so callers have to test for it first.
    return -1;
}

}  // namespace avm1
