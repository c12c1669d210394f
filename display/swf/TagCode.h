/*
 * Names the numbers that identify tags in a movie's byte stream. The timeline's dispatcher uses
 * them as case labels, both to choose a handler and to tell definition tags from control tags.
 */
#pragma once
// The tag codes the engine knows, by name.

#include <cstdint>

namespace coreplayer::TagCode {

// The values are those of the SWF format, so they cannot be renumbered. Numbers left out, such as
// 25 and 27, have no name here and end in the default case of runTag. A tag header keeps the code
// in its upper ten bits, which allows codes up to 1023, so LoadedSound at 1022 still fits beside
// the six length bits.
constexpr uint16_t End = 0, ShowFrame = 1, DefineShape = 2, FreeCharacter = 3, PlaceObject = 4,
                   RemoveObject = 5, DefineBits = 6, DefineButton = 7, JPEGTables = 8, SetBackgroundColor = 9,
                   DefineFont = 10, DefineText = 11, DoAction = 12, DefineFontInfo = 13, DefineSound = 14,
                   StartSound = 15, StopSound = 16, DefineButtonSound = 17, SoundStreamHead = 18,
                   SoundStreamBlock = 19, DefineBitsLossless = 20, DefineBitsJPEG2 = 21, DefineShape2 = 22,
                   DefineButtonCxform = 23, Protect = 24, PlaceObject2 = 26, RemoveObject2 = 28,
                   DefineShape3 = 32, DefineText2 = 33, DefineButton2 = 34, DefineBitsJPEG3 = 35,
                   DefineBitsLossless2 = 36, DefineEditText = 37, DefineSprite = 39, FrameLabel = 43,
                   SoundStreamHead2 = 45, DefineMorphShape = 46, DefineFont2 = 48, ExportAssets = 56,
                   ImportAssets = 57, EnableDebugger = 58, DoInitAction = 59, DefineVideoStream = 60,
                   VideoFrame = 61, DefineFontInfo2 = 62, DebugID = 63, EnableDebugger2 = 64,
                   ScriptLimits = 65, SetTabIndex = 66, FileAttributes = 69, PlaceObject3 = 70,
                   ImportAssets2 = 71, DoABCWithoutFlags = 72, DefineFontAlignZones = 73,
                   CSMTextSettings = 74, DefineFont3 = 75, SymbolClass = 76, Metadata = 77,
                   DefineScalingGrid = 78, DoABC = 82, DefineShape4 = 83, DefineMorphShape2 = 84,
                   PlaceBitmap = 85, DefineSceneAndFrameLabelData = 86, DefineBinaryData = 87,
                   DefineFontName = 88, StartSound2 = 89, DefineBitsJPEG4 = 90, DefineFont4 = 91,
                   EnableTelemetry = 93, PlaceObject4 = 94, LoadedSound = 1022;

// Codes from here upward, other than LoadedSound, have no handler.
constexpr uint16_t FirstUnknown = 95;

}  // namespace coreplayer::TagCode
