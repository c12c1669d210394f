#pragma once
// The native dispatch table: one row per legacy native class id, in a fixed order, each
// naming the handler that serves every method of that class by method index. Lookup
// takes the first row whose id matches (the low 32 bits); ids 2150 and 2151 share one
// handler. Every row has its class's handler; the one of 2107 returns at once.

#include <cstdint>

#include "avm1/core/AuxiliaryData.h"

namespace avm1 {

struct NativeDispatchRow {
    uint64_t classId;
    NativeHandler handler;
};

constexpr int kNativeDispatchRowCount = 68;
extern const NativeDispatchRow kNativeDispatchTable[kNativeDispatchRowCount];

// The row index of the class id, or -1.
int32_t findNativeDispatchRow(uint32_t classId);

// The handlers this runtime provides.
void objectNativeHandler(NativeCallInfo& call);             // class id 101
void ASnativeHandler(NativeCallInfo& call);                 // ASnative (data 0) and ASconstructor (data 1)
void inertNativeHandler(NativeCallInfo& call);              // answers nothing (no row uses it)
void doNothingNativeHandler(NativeCallInfo& call);          // class id 2107, which returns at once
void intervalNativeHandler(NativeCallInfo& call);           // class id 250 (IntervalNatives.cpp)
void textRenderingNativeHandler(NativeCallInfo& call);      // class ids 2150, 2151 (TextRendererNatives.cpp)
void securityNativeHandler(NativeCallInfo& call);           // class id 12 (SecurityNatives.cpp)
void capabilitiesNativeHandler(NativeCallInfo& call);       // class id 11 (GlobalFunctionNatives.cpp)
void sharedObjectNativeHandler(NativeCallInfo& call);       // class id 2106 (SharedObjectNatives.cpp)
void netConnectionNativeHandler(NativeCallInfo& call);      // class id 2100 (NetConnectionNatives.cpp)
void netStreamNativeHandler(NativeCallInfo& call);          // class id 2101 (NetStreamNatives.cpp)
void microphoneNativeHandler(NativeCallInfo& call);         // class id 2104 (MicrophoneNatives.cpp)
void cameraNativeHandler(NativeCallInfo& call);             // class id 2102 (CameraNatives.cpp)
void netGroupNativeHandler(NativeCallInfo& call);           // class id 2108 (NetGroupNatives.cpp)
void localConnectionNativeHandler(NativeCallInfo& call);    // class id 2200 (LocalConnectionNatives.cpp)
void xmlSocketNativeHandler(NativeCallInfo& call);          // class id 400 (XMLSocketNatives.cpp)
void fileReferenceNativeHandler(NativeCallInfo& call);      // class id 2204 (FileReferenceNatives.cpp)
void fileReferenceListNativeHandler(NativeCallInfo& call);  // class id 2205 (FileReferenceListNatives.cpp)
void xmlTokenizerNativeHandler(NativeCallInfo& call);       // class id 300 (XMLTokenNatives.cpp)
void dataLoadingNativeHandler(NativeCallInfo& call);        // class id 301 (DataLoadingNatives.cpp)
void movieClipLoaderNativeHandler(NativeCallInfo& call);    // class id 112 (MovieClipLoaderNatives.cpp)
void soundNativeHandler(NativeCallInfo& call);              // class id 500 (SoundNatives.cpp)
void externalInterfaceNativeHandler(NativeCallInfo& call);  // class id 14 (ExternalInterfaceNatives.cpp)
void buttonNativeHandler(NativeCallInfo& call);             // class id 105 (ButtonNatives.cpp)
void videoNativeHandler(NativeCallInfo& call);              // class id 667 (VideoNatives.cpp)
void redrawRegionNativeHandler(NativeCallInfo& call);       // class id 1021 (PlatformQueryNatives.cpp)
void movieDisplayQueryNativeHandler(NativeCallInfo& call);  // class id 1999 (PlatformQueryNatives.cpp)
void textInputMethodNativeHandler(NativeCallInfo& call);    // class id 13 (PlatformQueryNatives.cpp)
void arrayNativeHandler(NativeCallInfo& call);              // class id 252 (ArrayNatives.cpp)
void stringNativeHandler(NativeCallInfo& call);             // class id 251 (StringNatives.cpp)
void dateNativeHandler(NativeCallInfo& call);               // class id 103 (DateNatives.cpp)
void numberNativeHandler(NativeCallInfo& call);             // class id 106 (NumberBooleanNatives.cpp)
void booleanNativeHandler(NativeCallInfo& call);            // class id 107 (NumberBooleanNatives.cpp)
void xmlNativeHandler(NativeCallInfo& call);                // class id 253 (XMLNatives.cpp)
// The accessors of XML documents and of XML nodes (XMLNatives.cpp).
void xmlPropertyNativeHandler(NativeCallInfo& call);
void xmlNodePropertyNativeHandler(NativeCallInfo& call);
// The global functions (GlobalFunctionNatives.cpp).
void setPropertyFlagsNative(NativeCallInfo& call);       // class id 1
void conversionNative(NativeCallInfo& call);             // class id 3
void registerNativeMembersNative(NativeCallInfo& call);  // class id 4
void urlAndNumberNative(NativeCallInfo& call);           // class id 100
void stringCaseNative(NativeCallInfo& call);             // class id 102
void mathNative(NativeCallInfo& call);                   // class id 200
void updateAfterEventNative(NativeCallInfo& call);       // class id 9
void actionContextModeNative(NativeCallInfo& call);      // class id 2
void movieClipNativeHandler(NativeCallInfo& call);       // class id 900 (MovieClipNatives.cpp)
void drawingNativeHandler(NativeCallInfo& call);         // class id 901 (DrawingNatives.cpp)
void colorTransformNativeHandler(NativeCallInfo& call);  // class id 1105 (TransformNatives.cpp)
void transformNativeHandler(NativeCallInfo& call);       // class id 1106 (TransformNatives.cpp)
void textFormatNativeHandler(NativeCallInfo& call);      // class id 110 (TextFormatNatives.cpp)
void textFieldNativeHandler(NativeCallInfo& call);       // class id 104 (TextFieldNatives.cpp)
void styleSheetNativeHandler(NativeCallInfo& call);      // class id 113 (StyleSheetNatives.cpp)
void bitmapDataNativeHandler(NativeCallInfo& call);      // class id 1100 (BitmapDataNatives.cpp)
// The filter classes and the clone of any filter object (FilterNatives.cpp).
void dropShadowFilterNativeHandler(NativeCallInfo& call);       // class id 1101
void blurFilterNativeHandler(NativeCallInfo& call);             // class id 1102
void glowFilterNativeHandler(NativeCallInfo& call);             // class id 1103
void bevelFilterNativeHandler(NativeCallInfo& call);            // class id 1107
void gradientFilterNativeHandler(NativeCallInfo& call);         // class id 1108
void convolutionFilterNativeHandler(NativeCallInfo& call);      // class id 1109
void colorMatrixFilterNativeHandler(NativeCallInfo& call);      // class id 1110
void displacementMapFilterNativeHandler(NativeCallInfo& call);  // class id 1111
void filterCloneNativeHandler(NativeCallInfo& call);            // class id 1112
void stageNativeHandler(NativeCallInfo& call);                  // class id 666 (StageNatives.cpp)
void selectionNativeHandler(NativeCallInfo& call);              // class id 600 (SelectionNatives.cpp)
void mouseNativeHandler(NativeCallInfo& call);                  // class id 5 (SelectionNatives.cpp)
void urlCheckNativeHandler(NativeCallInfo& call);               // class id 15 (UrlCheckNatives.cpp)
void clipColorNativeHandler(NativeCallInfo& call);              // class id 700 (ClipColorNatives.cpp)
void keyNativeHandler(NativeCallInfo& call);                    // class id 800 (KeyNatives.cpp)
void textSnapshotNativeHandler(NativeCallInfo& call);           // class id 1067 (TextSnapshotNatives.cpp)
// The natives only application content may use (ApplicationNatives.cpp).
void libraryCacheNativeHandler(NativeCallInfo& call);  // class id 2401
void hostUrlNativeHandler(NativeCallInfo& call);       // class id 2198
void sendTextNativeHandler(NativeCallInfo& call);      // class id 1066
// SharedObject.getLocal (data 0) and SharedObject.getRemote (data 1): a new face of the
// class made a shared object through 204 or 205 (SharedObjectNatives.cpp).
void sharedObjectClassMethod(NativeCallInfo& call);

}  // namespace avm1
