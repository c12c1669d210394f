/*
 * Reads the record list of a button tag and turns each record into the placement that puts its
 * character on the display list. Two callers share one walk over the bytes: one collects the
 * records, the other only wants the position where they end, so both agree on what counts as
 * malformed. Each call attaches a parser of its own to the movie's buffer. The tag form and the
 * movie's version decide which optional fields a record holds.
 */
#include "display/swf/ButtonRecords.h"

#include "display/swf/SCharacter.h"
#include "display/swf/SParser.h"
#include "display/swf/ScriptPlayer.h"
#include "display/swf/TagCode.h"

namespace coreplayer {

namespace {

constexpr int32_t kSecondFormActionOffsetSize = 2;
constexpr int32_t kFilterVersion = 8;

// Attaches `parser` to the records of `button`; false when it has no data.
bool attachRecords(const SCharacter& button, SParser& parser) {
    const ScriptPlayer* movie = button.movie;
    if (!movie || !movie->parser.buffer || button.dataPos < 0 ||
        button.dataLength == SCharacter::kUnknownDataLength)
        return false;
    // The second form has a two-byte field before its records. With dataPos 100 the walk starts at
    // 102 for that form and at 100 for the first; a second-form tag of 1 byte ends at 101, before
    // its start, and is refused.
    const int32_t start =
        button.dataPos + (button.tagCode == TagCode::DefineButton2 ? kSecondFormActionOffsetSize : 0);
    const int32_t end = button.dataPos + int32_t(button.dataLength);
    if (start > end) return false;
    parser.attachShared(movie->parser, start, end);
    return true;
}

// Reads the records up to their closing 0 byte; false when the data ends first.
bool walkRecords(const SCharacter& button, SParser& parser, std::vector<ButtonRecord>* out) {
    const bool second = button.tagCode == TagCode::DefineButton2;
    SParser colours;
    // First-form records carry no colour transform of their own. Theirs sit in a separate span, in
    // record order, so this second parser moves on by one transform per record.
    const bool hasColours = !second && button.buttonColorTransform.isSet() && button.movie;
    if (hasColours)
        colours.attachShared(button.movie->parser, button.buttonColorTransform.pos,
                             button.buttonColorTransform.pos + int32_t(button.buttonColorTransform.length));
    // The movie is used without a test here because attachRecords has already refused a button
    // that has none.
    const bool filtersRead = button.movie->getSwfVersion() >= kFilterVersion;
    for (;;) {
        if (parser.pos >= parser.readLimit()) return false;
        const uint8_t flags = parser.getByte();
        // A 0 ends the list only if it was really read, hence the overrun test.
        if (flags == 0) return !parser.overrun;
        ButtonRecord record;
        record.flags = flags;
        record.characterId = parser.getWord();
        record.depth = parser.getWord();
        parser.getMatrixChecked(record.matrix);
        record.colorTransform.setIdentity();
        if (second) {
            parser.getColorTransformChecked(record.colorTransform, true);
        } else if (hasColours) {
            colours.getColorTransform(record.colorTransform, false);
            // Running out of colour transforms does not fail the button: this record and those
            // after it keep the identity.
            if (colours.overrun) record.colorTransform.setIdentity();
        }
        // Below version 8 the filter and blend bits are ignored and no bytes are consumed for
        // them.
        if (second && filtersRead && (flags & ButtonRecord::kHasFilterList)) {
            record.filters = std::make_unique<render::FilterList>();
            record.filters->readFromSwf(parser);
        }
        if (second && filtersRead && (flags & ButtonRecord::kHasBlendMode))
            record.blendMode = parser.getByte();
        // Tested before the record is stored, so a cut record never reaches the list.
        if (parser.overrun) return false;
        if (out) out->push_back(std::move(record));
    }
}

}  // namespace

bool readButtonRecords(const SCharacter& button, std::vector<ButtonRecord>& out) {
    out.clear();
    SParser parser;
    if (!attachRecords(button, parser)) return false;
    if (walkRecords(button, parser, &out)) return true;
    out.clear();
    return false;
}

PlaceInfo recordPlacement(const ButtonRecord& record, SCharacter* character, int32_t buttonDepth,
                          int32_t swfVersion) {
    PlaceInfo info;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kHasColorTransform |
                 (record.filters ? uint32_t(PlaceInfo::kHasFilterList) : 0u);
    info.character = character;
    // A record at depth 3 in a button at depth 10 is placed at 13.
    info.depth = int32_t(record.depth) + buttonDepth;
    info.matrix = record.matrix;
    info.colorTransform = record.colorTransform;
    // A bare pointer: the record must outlive every use of the placement's filters.
    info.filters = record.filters.get();
    info.blendMode = record.blendMode;
    info.swfVersion = swfVersion;
    return info;
}

int32_t buttonActionsStart(const SCharacter& button) {
    SParser parser;
    if (!attachRecords(button, parser) || !walkRecords(button, parser, nullptr)) return -1;
    return parser.pos;
}

}  // namespace coreplayer
