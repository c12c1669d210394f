// The tag dispatcher of a timeline and its control tags.

#include <cstring>
#include <functional>
#include <optional>

#include "display/draw/BitmapDisplay.h"
#include "display/list/DisplayList.h"
#include "display/list/PlaceInfo.h"
#include "display/node/SObject.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/ScriptThread.h"
#include "display/swf/TagCode.h"
#include "player/core/CorePlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerBitmapHost.h"
#include "render/soft/filters/FilterList.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace coreplayer {

namespace {

// Definition tags run whenever they are read; every other code is a control tag.
bool isDefinitionTag(uint16_t code) {
    // The answer matters only where mayExecuteControlTags is false: there runTag drops a code that
    // is not listed here. A new tag that has to work on the main timeline of a layer movie
    // therefore needs a case in this list as well as one in runTag.
    switch (code) {
        case TagCode::End:
        case TagCode::DefineShape:
        case TagCode::FreeCharacter:
        case TagCode::DefineBits:
        case TagCode::DefineButton:
        case TagCode::JPEGTables:
        case TagCode::DefineFont:
        case TagCode::DefineText:
        case TagCode::DefineFontInfo:
        case TagCode::DefineSound:
        case TagCode::DefineButtonSound:
        case TagCode::DefineBitsLossless:
        case TagCode::DefineBitsJPEG2:
        case TagCode::DefineShape2:
        case TagCode::DefineButtonCxform:
        case TagCode::DefineShape3:
        case TagCode::DefineText2:
        case TagCode::DefineButton2:
        case TagCode::DefineBitsJPEG3:
        case TagCode::DefineBitsLossless2:
        case TagCode::DefineEditText:
        case TagCode::DefineSprite:
        case TagCode::DefineMorphShape:
        case TagCode::DefineFont2:
        case TagCode::ExportAssets:
        case TagCode::ImportAssets:
        case TagCode::DefineVideoStream:
        case TagCode::DefineFontInfo2:
        case TagCode::DebugID:
        case TagCode::EnableDebugger2:
        case TagCode::ScriptLimits:
        case TagCode::FileAttributes:
        case TagCode::ImportAssets2:
        case TagCode::DefineFontAlignZones:
        case TagCode::CSMTextSettings:
        case TagCode::DefineFont3:
        case TagCode::DefineScalingGrid:
        case TagCode::DefineShape4:
        case TagCode::DefineMorphShape2:
        case TagCode::PlaceBitmap:
        case TagCode::DefineSceneAndFrameLabelData:
        case TagCode::DefineBinaryData:
        case TagCode::DefineBitsJPEG4:
        case TagCode::DefineFont4:
        case TagCode::EnableTelemetry:
        case TagCode::LoadedSound:
            return true;
        default:
            return false;
    }
}

bool isScriptBlockTag(uint16_t code) {
    // These codes are not in isDefinitionTag, so runTag tests for them before its control tag
    // check; otherwise a layer movie's main timeline would drop its script.
    return code == TagCode::DoABCWithoutFlags || code == TagCode::DoABC || code == TagCode::SymbolClass;
}

}  // namespace

// The main timeline of a layer movie plays no frames of its own, unless it streams a
// sound; its sprites do.
bool ScriptThread::mayExecuteControlTags() const {
    // A sprite in a layer movie passes because isMainTimeline is false for it, and a main timeline
    // loaded as streaming sound passes because of its load flag.
    return !(isMainTimeline() && movie->isLayerMovie &&
             !(movie->loadFlags & ScriptPlayer::kStreamingSoundLoad));
}

// Reads and runs at most one tag, and tells the caller whether to go on, wait or stop. The checks
// run from the cheapest to the one that reads the stream, and nothing is consumed while the movie
// is blocked or its imports are unresolved, so a later call picks up at the same tag.
int32_t ScriptThread::doTag() {
    // The End tag only sets this flag and returns the normal status; it is the next call that
    // reports the end of the stream.
    if (flags & kEndReached) return kEndOfStream;
    if (movie->blocked) return kWaiting;
    bool imported = movie->resolveImports();
    // Tested after resolveImports and before any tag is read, so an abort raised by then stops the
    // timeline here.
    if (player->isAborted()) return kAborted;
    // Imports that are still unresolved hold the timeline back, except in a movie loaded as
    // streaming sound, which goes on without them.
    bool waiting = !imported && !(movie->loadFlags & ScriptPlayer::kStreamingSoundLoad);
    if (waiting) {
        deferQueuedActions();
    } else {
        // Undoes the deferral made by an earlier waiting call, before the next tag can queue
        // actions of its own.
        restoreDeferredActions();
        // The result is a tag code or one of two sentinels. It stays an int32_t until both
        // sentinels are ruled out, and only then is it narrowed to the 16 bits runTag takes.
        int32_t code = parser.getTagHeader(bytesAvailable);
        if (code == SParser::kMalformedStream) {
            player->signalResourceLimitHit();
            return kMalformed;
        }
        if (code == SParser::kTagNotArrived) {
            // An image movie with script 3 that is playing its last frame ends here instead of
            // waiting for more tags. With a frameCount of 1 that already holds at currentFrame 0.
            if (isScript3Movie() && (movie->contentKind & ScriptPlayer::kImageContent) && isPlaying() &&
                currentFrame >= frameCount - 1)
                return kEndOfStream;
            waiting = true;
        } else {
            // Copied before the handler runs, so tagRan gets the place where this tag began
            // whatever the handler does with the parser.
            int32_t tagPos = parser.tagPos;
            runTag(static_cast<uint16_t>(code));
            // The next tag starts at tagEnd however much the handler read. This is what lets
            // handlers return early, or leave fields unread, without throwing the stream out of
            // step.
            parser.pos = parser.tagEnd;
            parser.initBits();
            player->tagRan(this, static_cast<uint16_t>(code), tagPos);
            // Handlers report a record that is too short only through parser.overrun; here it
            // becomes the player's resource limit flag. The abort test has to follow, since the
            // handler, tagRan or this call may have changed the player's state.
            if (parser.overrun) player->setResourceLimitHit(true);
            if (player->isAborted()) {
                status = kAborted;
                return kAborted;
            }
            // The normal path does not set status in this method, so the caller sees whatever
            // value the field holds after the handler ran.
            return status;
        }
    }
    // Reached when imports are pending or the next tag has not arrived. The flag is set only for a
    // timeline that is not playing.
    if (!isPlaying()) flags |= kWaitingForData;
    return kWaiting;
}

void ScriptThread::runTag(uint16_t code) {
    // Comes before the control tag check, so layer movies keep their script blocks even on the
    // main timeline. SymbolClass also triggers the decoding at once, provided a block is pending;
    // pendingAbcPos is negative when there is none.
    if (movie->isLayerMovie && isScriptBlockTag(code)) {
        recordScriptBlock();
        if (code == TagCode::SymbolClass && pendingAbcPos >= 0) decodeScriptBlocks();
        return;
    }
    if (!isDefinitionTag(code) && !mayExecuteControlTags()) return;
    bool script3 = isScript3Movie();
    switch (code) {
        case TagCode::End:
            flags |= kEndReached;
            break;
        case TagCode::ShowFrame:
            showFrame();
            break;
        case TagCode::DefineShape:
        case TagCode::DefineShape2:
        case TagCode::DefineShape3:
        case TagCode::DefineShape4:
            defineShape(code);
            break;
        case TagCode::FreeCharacter:
            freeCharacter();
            break;
        case TagCode::PlaceObject:
            placeObject();
            break;
        case TagCode::RemoveObject:
            // This older record has a character id in front of the depth. Skipping its two bytes
            // leaves the parser at the depth, which is where removeObject2 starts reading.
            parser.skipBytes(2);
            removeObject2();
            break;
        case TagCode::DefineBits:
        case TagCode::DefineBitsLossless:
        case TagCode::DefineBitsJPEG2:
        case TagCode::DefineBitsJPEG3:
        case TagCode::DefineBitsLossless2:
        case TagCode::DefineBitsJPEG4:
            defineBits(code);
            break;
        case TagCode::DefineButton:
        case TagCode::DefineButton2:
            defineButton(code);
            break;
        case TagCode::JPEGTables:
            jpegTables();
            break;
        case TagCode::SetBackgroundColor:
            player->displayList.setBackgroundColor(parser.getColor(false));
            break;
        case TagCode::DefineFont:
            defineFont();
            break;
        case TagCode::DefineText:
        case TagCode::DefineText2:
            defineText(code);
            break;
        case TagCode::DoAction:
            // The actions are queued, not run, as a position and length in the parser's data along
            // with the position in the file. Seeking passes over them, and script-3 movies ignore
            // them.
            if (!isSeeking() && !script3)
                player->queueActions(this, parser.pos, parser.tagEnd - parser.pos, parser.pos + dataOffset);
            break;
        case TagCode::DefineFontInfo:
        case TagCode::DefineFontInfo2:
            defineFontInfo(code);
            break;
        case TagCode::DefineSound:
        case TagCode::LoadedSound:
            defineSound(code);
            break;
        case TagCode::StartSound:
            // A stream that already holds a sound channel keeps event sounds and further stream
            // blocks from starting, as does seeking; the same test guards the two other sound
            // cases.
            if (!isSeeking() && !(soundStream && soundStream->hasChannel())) startSound(false);
            break;
        case TagCode::StartSound2:
            if (!isSeeking() && !(soundStream && soundStream->hasChannel()) && script3) startSound(true);
            break;
        case TagCode::DefineButtonSound:
            defineButtonPart(true);
            break;
        case TagCode::DefineButtonCxform:
            defineButtonPart(false);
            break;
        case TagCode::SoundStreamHead:
        case TagCode::SoundStreamHead2:
            soundStreamHead();
            break;
        case TagCode::SoundStreamBlock:
            if (!isSeeking() && !(soundStream && soundStream->hasChannel())) soundStreamBlock();
            break;
        case TagCode::PlaceObject2:
            placeObject2(2);
            break;
        case TagCode::PlaceObject3:
            placeObject2(3);
            break;
        case TagCode::PlaceObject4:
            placeObject2(4);
            break;
        case TagCode::RemoveObject2:
            removeObject2();
            break;
        case TagCode::DefineEditText:
            defineEditText();
            break;
        case TagCode::DefineSprite:
            defineSprite();
            break;
        case TagCode::FrameLabel: {
            int32_t labelPos = parser.pos;
            // Keeps where the label's text lies rather than the text itself, and only if the
            // string ends inside the tag. A label running past tagEnd leaves the previous position
            // in place.
            if (parser.getString() && parser.pos <= parser.tagEnd) currentLabelPos = labelPos;
            break;
        }
        case TagCode::DefineMorphShape:
        case TagCode::DefineMorphShape2:
            defineMorphShape(code);
            break;
        case TagCode::DefineFont2:
        case TagCode::DefineFont3:
            defineFont2(code);
            break;
        case TagCode::ExportAssets:
            if (!script3) exportAssets();
            break;
        case TagCode::ImportAssets:
            // From version 8 on, the older import tag is ignored and only ImportAssets2 brings in
            // assets.
            if (movie->swfVersion < 8) importAssets(false);
            break;
        case TagCode::ImportAssets2:
            importAssets(true);
            break;
        case TagCode::DoInitAction:
            if (!script3) doInitAction();
            break;
        case TagCode::DefineVideoStream:
            defineVideoStream();
            break;
        case TagCode::VideoFrame:
            videoFrame();
            break;
        case TagCode::DebugID:
            debugId();
            break;
        case TagCode::EnableDebugger2:
            enableDebugger2();
            break;
        case TagCode::ScriptLimits:
            scriptLimits();
            break;
        case TagCode::SetTabIndex:
            setTabIndex();
            break;
        case TagCode::FileAttributes:
            fileAttributes();
            break;
        case TagCode::DoABCWithoutFlags:
        case TagCode::DoABC:
        case TagCode::SymbolClass:
            // Outside layer movies the block is only recorded here, and a SymbolClass tag does not
            // start the decoding as it does above.
            recordScriptBlock();
            break;
        case TagCode::DefineFontAlignZones:
            defineFontAlignZones();
            break;
        case TagCode::CSMTextSettings:
            csmTextSettings();
            break;
        case TagCode::DefineScalingGrid:
            defineScalingGrid();
            break;
        case TagCode::PlaceBitmap:
            placeBitmap();
            break;
        case TagCode::DefineSceneAndFrameLabelData:
            defineSceneAndFrameLabelData();
            break;
        case TagCode::DefineBinaryData:
            defineBinaryData();
            break;
        case TagCode::DefineFont4:
            defineFont4();
            break;
        case TagCode::EnableTelemetry:
            enableTelemetry();
            break;
        default:
            // Protect, StopSound, EnableDebugger, Metadata, DefineFontName, the reserved
            // codes and every code without a handler are skipped.
            break;
    }
}

void ScriptThread::fileAttributes() {
    // The hook is asked only if one of the masked bits is set; otherwise blocked keeps its value.
    // While the hook's answer leaves it true, doTag returns kWaiting without reading further tags.
    if (movie->fileAttributes & ScriptPlayer::kAttributeHookBits)
        movie->blocked = player->fileAttributesHook(movie);
}

void ScriptThread::placeObject() {
    PlaceInfo info;
    SCharacter* character = movie->findCharacter(parser.getWord());
    info.depth = parser.getWord();
    parser.getMatrix(info.matrix);
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix;
    // Nothing in this record says whether a color transform follows the matrix, so bytes left
    // before tagEnd are the sign of one.
    if (parser.pos < parser.tagEnd) {
        parser.getColorTransform(info.colorTransform, false);
        info.flags |= PlaceInfo::kHasColorTransform;
    }
    info.character = character;
    info.swfVersion = movie->swfVersion;
    // The character is tested only here, after every field has been read, so a truncated record
    // sets overrun even when its id is unknown. In both cases nothing is placed.
    if (!parser.overrun && character) player->placeObject(rootObject, info);
}

// Reads the record of versions 2 to 4 into a PlaceInfo and then moves or places an object. The
// fields have no offsets of their own, so they must be read in exactly this order, each one only
// if its flag is set; a wrong or missing read shifts all that follow.
void ScriptThread::placeObject2(int version) {
    PlaceInfo info;
    uint32_t flagWord = parser.getByte();
    // The second flag byte exists from version 3 on and supplies bits 8 to 15: the bytes 0x06 and
    // 0x01 give 0x0106. In a version 2 record the flags above bit 7 are therefore always clear.
    if (version >= 3) flagWord |= static_cast<uint32_t>(parser.getByte()) << 8;
    info.depth = parser.getWord();
    bool script3 = isScript3Movie();
    // With a class name in a script-3 movie, the character comes from the class and no id is read.
    // An id is looked up only in the other branch, where an unknown one drops the whole record.
    if ((flagWord & PlaceInfo::kHasClassName) && script3) {
        const char* className = parser.getString();
        // A name that runs past the tag is ignored, which leaves the character null.
        if (className && parser.pos <= parser.tagEnd) {
            info.className = className;
            info.character = findCharacterForClass(className);
        }
        if (info.character && (flagWord & PlaceInfo::kHasImage) &&
            info.character->type != CharacterType::Bitmap)
            return;
    } else if (flagWord & PlaceInfo::kHasCharacter) {
        info.character = movie->findCharacter(parser.getWord());
        if (!info.character) return;
        if ((flagWord & PlaceInfo::kHasImage) && info.character->type != CharacterType::Bitmap) return;
    }
    // Makes the flag agree with the character actually found, because the word is handed on as
    // info.flags. A class name can yield a character without the bit being set, and a failed
    // lookup can leave the bit set with nothing behind it.
    if (info.character)
        flagWord |= PlaceInfo::kHasCharacter;
    else
        flagWord &= ~static_cast<uint32_t>(PlaceInfo::kHasCharacter);
    if (flagWord & PlaceInfo::kHasMatrix) parser.getMatrixChecked(info.matrix);
    if (flagWord & PlaceInfo::kHasColorTransform) parser.getColorTransformChecked(info.colorTransform, true);
    if (flagWord & PlaceInfo::kHasRatio) info.ratio = parser.getWord();
    if (flagWord & PlaceInfo::kHasName) {
        const char* name = parser.getString();
        if (name) info.name = name;
    }
    if (flagWord & PlaceInfo::kHasClipDepth) info.clipDepth = parser.getWord();
    // Declared at the level of the function because info.filters points to it: the list has to
    // outlive the moveObject or placeObject call below.
    render::FilterList filters;  // cleared and freed once the record is applied
    if (flagWord & PlaceInfo::kHasFilterList) {
        filters.readFromSwf(parser);
        info.filters = &filters;
    }
    if (flagWord & PlaceInfo::kHasBlendMode) info.blendMode = parser.getByte();
    if (flagWord & PlaceInfo::kHasCacheAsBitmap) info.cacheAsBitmap = parser.getByte();
    if (flagWord & PlaceInfo::kHasVisible) info.visible = parser.getByte();
    if (flagWord & PlaceInfo::kHasOpaqueBackground) {
        // The color takes four bytes. With fewer left the record is given up, and overrun tells
        // doTag about it.
        if (parser.tagEnd - parser.pos < 4) {
            parser.overrun = 1;
            return;
        }
        info.opaqueBackground = parser.getColor(true);
    }
    info.swfVersion = movie->swfVersion;
    if ((flagWord & PlaceInfo::kHasClipActions) && !script3) {
        readClipActions(info);
        if (parser.overrun) return;
    }
    // Whatever is left of a version 4 record in a script-3 movie is metadata, with its length
    // taken from tagEnd. It can only be found once all the flagged fields have been read.
    if (version == 4 && script3 && parser.pos < parser.tagEnd && !parser.overrun) {
        info.metadataPos = parser.pos;
        info.metadataLength = parser.tagEnd - parser.pos;
        decodePlaceObjectMetadata(info);
        parser.pos = parser.tagEnd;
    }
    info.flags = flagWord;
    // Nothing above has touched the display list, so a record that overran at any field is dropped
    // whole and not applied in part.
    if (parser.overrun) return;
    // The move bit decides, even when the record also names a character: such a record goes to
    // moveObject with the character in info.
    if (flagWord & PlaceInfo::kMove) {
        player->moveObject(rootObject, info);
        return;
    }
    // A script-3 timeline's new objects get their script objects at the queued step.
    SObject* placed = player->placeObject(rootObject, info);
    PlayerAvmCore* core = player->avmCore();
    if (placed && script3 && core) core->queueForConstruction(placed);
}

// Runs a call into the VM binding that may raise a script error, as a script run the
// script timeout watches: inside an exception frame of the movie's toplevel when the
// binding has one, the error going to the VM's report of uncaught exceptions. False
// when the call raised.
bool ScriptThread::callIntoScript(PlayerAvmCore* core, const std::function<void(Quenvar::Toplevel*)>& call) {
    // Lives until the method returns, so the reporting of an error counts as part of the run too.
    PlayerAvmCore::ScriptRun run(core);
    Quenvar::Toplevel* toplevel = core->getToplevelForMovie(movie);
    // Emplaced outside the try block so that it still exists in the handler, which needs it to
    // begin the catch. It stays empty without a toplevel, and the callback then receives null.
    std::optional<Quenvar::ExceptionFrame> frame;
    if (toplevel) frame.emplace(toplevel->core());
    try {
        call(toplevel);
        return true;
    } catch (const Quenvar::ScriptThrow& thrown) {
        Quenvar::Exception* exception = nullptr;
        if (frame) {
            // Must come before currentException is read. Without a frame the exception stays null,
            // but the error is still reported and the call still returns false.
            frame->beginCatch(thrown);
            exception = toplevel->core()->currentException;
        }
        core->reportUncaughtException(exception, movie ? movie->securityContext : nullptr, toplevel, movie);
        return false;
    }
}

// The VM decodes the metadata with the movie's toplevel. A value that does not decode
// is the VM's uncaught script error; the object is still placed, without metadata.
void ScriptThread::decodePlaceObjectMetadata(PlaceInfo& info) {
    PlayerAvmCore* core = player->avmCore();
    if (!core) return;
    const uint8_t* data = parser.bytesAt(info.metadataPos);
    // The lambda captures by reference, which is sound because callIntoScript runs it before
    // returning. Without a core this point is not reached, and the metadata keeps its initial
    // value.
    bool decoded = callIntoScript(core, [&](Quenvar::Toplevel* toplevel) {
        core->decodePlaceObjectMetadata(toplevel, info, data, info.metadataLength);
    });
    if (!decoded) info.metadata = Quenvar::kUndefinedAtom;
}

// The character bound to a class of the movie's domain; null without a VM binding,
// when no character is bound, or when the lookup raised a script error.
SCharacter* ScriptThread::findCharacterForClass(const char* className) {
    PlayerAvmCore* core = player->avmCore();
    // Null is the result for failure too: if the lookup throws, the assignment in the lambda does
    // not happen.
    SCharacter* found = nullptr;
    if (core)
        callIntoScript(core,
                       [&](Quenvar::Toplevel*) { found = core->findCharacterForClass(movie, className); });
    return found;
}

// A legacy record's clip actions follow a reserved word and run to the end of the tag;
// the blocks themselves are checked when an event reads them.
void ScriptThread::readClipActions(PlaceInfo& info) {
    // The reserved word must fit in the tag. If it does not, placeObject2 sees overrun and places
    // nothing.
    if (parser.tagEnd - parser.pos < 2) {
        parser.overrun = 1;
        return;
    }
    parser.pos += 2;
    info.clipActions.data = {parser.buffer, parser.pos};
    // Counted after the reserved word is skipped: with pos at 120 and tagEnd at 150, the blocks
    // start at 122 and are 28 bytes long.
    info.clipActions.length = static_cast<uint32_t>(parser.tagEnd - parser.pos);
    info.clipActions.filePosition = parser.pos + dataOffset;
    info.clipActions.swfVersion = movie->swfVersion;
    parser.pos = parser.tagEnd;
}

void ScriptThread::removeObject2() {
    int32_t atDepth = parser.getWord();
    // A depth cut off by the end of the data removes nothing. RemoveObject and RemoveObject2 both
    // end here.
    if (!parser.overrun) player->removeObjectAtDepth(rootObject, atDepth);
}

void ScriptThread::setTabIndex() {
    int32_t atDepth = parser.getWord();
    uint16_t index = parser.getWord();
    // Both words are read before this test, so an overrun in either one leaves the child's index
    // alone, as does a missing root or an empty depth.
    SObject* child = rootObject && !parser.overrun ? rootObject->childAtDepth(atDepth) : nullptr;
    if (child) child->setTabIndex(index);
}

void ScriptThread::soundStreamHead() {
    SoundStreamState& stream = getSoundStream();
    stream.playbackFormat = parser.getByte();
    stream.streamFormat = parser.getByte();
    stream.samplesPerFrame = parser.getWord();
    // Clears the playback state, so a second head on the same timeline starts afresh and does not
    // inherit the buffering of the first.
    stream.starved = stream.ended = false;
    stream.framesBuffered = 0;
    stream.latencySeek = 0;
    // The upper four bits are the sound's compression, and only MP3, number 2, has this extra
    // word: 0x2F has it, 0x3F does not. The cast makes it signed, so 0xFFFF reads as -1.
    if ((stream.streamFormat >> 4) == 2) stream.latencySeek = static_cast<int16_t>(parser.getWord());
    bool soundLoad = movie->loadFlags & ScriptPlayer::kStreamingSoundLoad;
    stream.loadSamplesPerFrame = soundLoad ? 0 : stream.samplesPerFrame;
    stream.soundLoad = soundLoad;
}

void ScriptThread::startSound(bool withClassName) {
    SCharacter* sound = nullptr;
    if (withClassName) {
        const char* className = parser.getString();
        if (className && parser.pos <= parser.tagEnd) sound = findCharacterForClass(className);
    } else {
        sound = movie->findCharacter(parser.getWord());
    }
    // A missing or wrong character ends the method before the sound info is parsed; doTag skips
    // the unread rest of the tag.
    if (!sound || sound->type != CharacterType::Sound || movie->soundsDisabled) return;
    SoundInfo info;
    parser.getSoundInfo(&info);
    if (!parser.overrun) player->startSound(this, sound, info);
}

void ScriptThread::doInitAction() {
    SCharacter* sprite = movie->findCharacter(parser.getWord());
    if (!sprite || sprite->type != CharacterType::Sprite || sprite->initActionsDone || !player) return;
    // Position and length are taken after the sprite id has been read, so they cover the actions
    // alone. The mark set next means a sprite's init actions are queued once, however often such a
    // tag for it is run.
    player->queueInitActions(this, parser.pos, parser.tagEnd - parser.pos, parser.pos + dataOffset);
    sprite->initActionsDone = true;
}

void ScriptThread::videoFrame() {
    SCharacter* video = movie->findCharacter(parser.getWord());
    if (!video || video->type != CharacterType::VideoStream || !video->videoFrames || video->frameCount == 0)
        return;
    uint16_t frame = parser.getWord();
    if (parser.overrun) return;
    // A frame number beyond the table wraps round: frame 12 of 10 fills slot 2, replacing what was
    // there. The test for a frameCount of 0 above keeps the modulo from dividing by zero.
    SCharacter::DataSpan& entry = video->videoFrames[frame % video->frameCount];
    // Records only where the frame's data lies; nothing is decoded here.
    entry.pos = parser.pos;
    entry.length = static_cast<uint32_t>(parser.tagEnd - parser.pos);
}

void ScriptThread::placeBitmap() {
    SCharacter* bitmap = movie->findCharacter(parser.getWord());
    int32_t atDepth = parser.getWord();
    SRECT rect;
    parser.getRect(rect);
    if (!bitmap || bitmap->type != CharacterType::Bitmap || parser.overrun) return;
    // The placement gets a character of its own, so its bounds and display can be set without
    // changing the library bitmap, which stays reachable through resolved.
    SCharacter* instance = movie->createPrivateCharacter(CharacterId::PlacedBitmap);
    instance->type = CharacterType::BitmapDataInstance;
    instance->tagCode = 255;
    instance->bounds = instance->edgeBounds = rect;
    instance->resolved = bitmap;
    // The instance shows a bitmap-data object over the bitmap's pixels, as a script
    // Bitmap of it would; bitmap-data objects live with the script VM's core.
    if (PlayerAvmCore* core = player->avmCore()) {
        PlayerBitmapHost& host = core->bitmapHost();
        // Without pixels, or without a script core at all, bitmapDisplay is not set here, but the
        // instance is still placed.
        if (std::shared_ptr<render::Canvas> pixels = bitmap->libraryPixels(host))
            instance->bitmapDisplay = new BitmapDisplayRef(
                std::make_shared<render::BitmapDataCore>(host, std::move(pixels)), nullptr);
    }
    PlaceInfo info;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kHasColorTransform;
    info.character = instance;
    info.depth = atDepth;
    SObject* placed = player->placeObject(rootObject, info);
    // The display is tied to the placed object only if that object really shows this instance;
    // placeObject may return null or an object with another character.
    if (placed && placed->character == instance && instance->bitmapDisplay)
        instance->bitmapDisplay->setUser(placed);
}

}  // namespace coreplayer
