/*
 * Decodes the stored bytes of an edit-text character into an EditTextRecord. editTextRecordOf
 * rejects a character without usable data, cuts the declared length to what the movie's buffer
 * holds and passes the range on to readEditTextRecord. That walks the range once with a
 * RecordBytes cursor: the flags word comes first and decides which groups follow, so the reads
 * must stay in record order. The cursor's overrun mark outlives the read that set it, which makes
 * later strings absent.
 */
#include "text/classic/EditTextRecord.h"

#include <algorithm>

#include "display/swf/SCharacter.h"
#include "display/swf/ScriptPlayer.h"

namespace textclassic {

namespace {

// Little-endian fields of a byte range; a read past the end gives 0 and marks the range
// overrun, and a string must end with its 0 byte inside the range.
struct RecordBytes {
    const uint8_t* data;
    int64_t length;
    int64_t pos = 0;
    bool overrun = false;

    uint8_t byte() {
        if (pos >= length) {
            overrun = true;
            return 0;
        }
        return data[pos++];
    }
    uint16_t word() {
        const uint16_t low = byte();
        return uint16_t(low | byte() << 8);
    }
    std::optional<std::string> string() {
        // An empty range, even over a null pointer, ends the search at once and counts as
        // unterminated.
        const uint8_t* end = std::find(data + pos, data + length, uint8_t(0));
        if (overrun || end == data + length) {
            overrun = true;
            return std::nullopt;
        }
        std::string text(reinterpret_cast<const char*>(data + pos), size_t(end - (data + pos)));
        // The 0 byte is stepped over: two letters read from position 5 leave pos at 8.
        pos = end - data + 1;
        return text;
    }
};

}  // namespace

EditTextRecord readEditTextRecord(const uint8_t* data, int64_t length, bool fontClasses) {
    EditTextRecord record;
    RecordBytes in{data, data ? std::max<int64_t>(length, 0) : 0};
    record.flags = in.word();
    if (record.has(kHasFont)) {
        record.fontId = in.word();
        record.fontHeight = in.word();
    } else if (record.has(kHasFontClass) && fontClasses) {
        record.fontClass = in.string().value_or(std::string());
        record.fontHeight = in.word();
    }
    if (record.has(kHasTextColor)) {
        for (int shift = 24; shift >= 0; shift -= 8) record.colorRgba |= uint32_t(in.byte()) << shift;
    }
    if (record.has(kHasMaxChars)) record.maxChars = in.word();
    if (record.has(kHasLayout)) {
        record.align = in.byte();
        record.leftMargin = in.word();
        record.rightMargin = in.word();
        // The cast restores the sign: a stored 0xFFEC becomes -20.
        record.indent = int16_t(in.word());
        record.leading = int16_t(in.word());
    }
    if (auto name = in.string()) record.variableName = std::move(*name);
    if (record.has(kHasInitialText) && !in.overrun) record.initialText = in.string();
    return record;
}

std::optional<EditTextRecord> editTextRecordOf(const coreplayer::SCharacter& character) {
    using coreplayer::SCharacter;
    const coreplayer::ScriptPlayer* movie = character.movie;
    if (character.type != coreplayer::CharacterType::EditText || !movie || character.dataPos < 0 ||
        character.dataLength == SCharacter::kUnknownDataLength)
        return std::nullopt;
    const Zunder::SharedDataBuffer* buffer = movie->parser.buffer;
    if (!buffer || !buffer->data || buffer->length < 0 || character.dataPos > buffer->length)
        return std::nullopt;
    // dataPos is at most the buffer length here, so this is never negative; 40 declared bytes at
    // position 90 of 100 give 10.
    const int64_t available =
        std::min<int64_t>(character.dataLength, int64_t(buffer->length) - character.dataPos);
    const bool fontClasses = (movie->fileAttributes & coreplayer::ScriptPlayer::kScript3) != 0;
    EditTextRecord record = readEditTextRecord(buffer->data + character.dataPos, available, fontClasses);
    record.bounds = character.bounds;
    return record;
}

}  // namespace textclassic
