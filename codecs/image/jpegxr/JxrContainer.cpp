/*
 * Reads a JPEG XR container from memory into tables of tagged entries, and writes a container that
 * holds one image. On reading, parse follows the chain of directories, readIfd loads one of them
 * and resolveValue fetches the values too large for their entry; the getters then look tags up
 * through findEntry. On writing, beginWrite, addImage, the setters, writeIfd and finishImage run
 * in that order, because finishImage goes back to positions that writeIfd recorded and fills in
 * lengths known only after the codestream is appended. Both directions share the stream, the
 * directory count and the error word.
 */
#include "codecs/image/jpegxr/JxrContainer.h"

#include <cstring>
#include <new>

#include "codecs/image/jpegxr/JxrPixelFormats.h"

namespace codecs::jpegxr {

namespace {

constexpr uint8_t kContainerSignature[4] = {'I', 'I', 0xBC, 0x01};

enum FieldType : uint16_t {
    kTypeByte = 1,
    kTypeAscii = 2,
    kTypeShort = 3,
    kTypeLong = 4,
    kTypeRational = 5,
    kTypeSignedByte = 6,
    kTypeUndefined = 7,
    kTypeSignedShort = 8,
    kTypeSignedLong = 9,
    kTypeSignedRational = 10,
    kTypeFloat = 11,
    kTypeDouble = 12,
};

// The size of one value of the type, 0 for types outside 1-12.
uint32_t fieldTypeSize(uint16_t type) {
    switch (type) {
        case kTypeByte:
        case kTypeAscii:
        case kTypeSignedByte:
        case kTypeUndefined:
            return 1;
        case kTypeShort:
        case kTypeSignedShort:
            return 2;
        case kTypeLong:
        case kTypeSignedLong:
        case kTypeFloat:
            return 4;
        case kTypeRational:
        case kTypeSignedRational:
        case kTypeDouble:
            return 8;
        default:
            return 0;
    }
}

// The values fit in the entry's 4 bytes.
bool fitsInEntry(uint16_t type, uint32_t count) {
    // Types of 8 bytes do not fit even with a count of 1, and unknown types fall into the same
    // default, so a caller rules out size 0 first, as resolveValue does.
    switch (fieldTypeSize(type)) {
        case 1:
            return count <= 4;
        case 2:
            return count <= 2;
        case 4:
            return count <= 1;
        default:
            return false;
    }
}

uint16_t little16At(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
uint32_t little32At(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLittle16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8);
}
void putLittle32(uint8_t* p, uint32_t v) {
    putLittle16(p, v), putLittle16(p + 2, v >> 16);
}

}  // namespace

std::unique_ptr<JxrContainer> JxrContainer::create() {
    return std::unique_ptr<JxrContainer>(new (std::nothrow) JxrContainer());
}

int32_t JxrContainer::parse(const uint8_t* data, int32_t size) {
    if (m_error) return m_error;
    if (!data || size < 4) return fail(-2);
    m_stream.attach(data, size);
    uint8_t header[8];
    m_stream.read(header, 4);
    if (std::memcmp(header, kContainerSignature, 4) != 0) return -2;
    if (size < 8) return fail(-4);
    m_stream.read(header + 4, 4);
    uint32_t offset = little32At(header + 4);
    // An offset of 0 ends the chain. A chain that loops back on itself ends too, because readIfd
    // refuses another directory once 63 are stored.
    while (offset != 0) {
        if (offset >= uint32_t(size)) return fail(-5);
        uint32_t next = 0;
        const int32_t result = readIfd(offset, size, next);
        if (result) return result;
        offset = next;
    }
    return 0;
}

// Loads one directory: a 16-bit entry count, 12 bytes per entry, then the offset of the next
// directory, handed back in next. The entries join m_entries as the last step, so a failure part
// way leaves m_ifdCount as it was.
int32_t JxrContainer::readIfd(uint32_t offset, int32_t size, uint32_t& next) {
    if (m_ifdCount >= kMaxImages - 1) return fail(-5);
    if (offset & 1) return -5;
    if (m_stream.seek(int32_t(offset), 0) != int32_t(offset)) return fail(-4);
    if (size - int32_t(offset) < 2) return fail(-4);
    uint8_t bytes[12];
    m_stream.read(bytes, 2);
    const uint32_t n = little16At(bytes);
    if (n == 0) return fail(-6);
    std::unique_ptr<Entry[]> entries(new (std::nothrow) Entry[n]);
    if (!entries) return fail(-6);
    bool alphaOffset = false, alphaCount = false, alphaBands = false;
    for (uint32_t i = 0; i < n; ++i) {
        if (size - m_stream.position() < 12) return fail(-4);
        m_stream.read(bytes, 12);
        Entry& entry = entries[i];
        entry.tag = little16At(bytes);
        entry.type = little16At(bytes + 2);
        entry.count = little32At(bytes + 4);
        entry.value = little32At(bytes + 8);
        // Tags must rise strictly, which also rules out duplicates, so the first match in
        // findEntry is the sole one.
        if (entry.tag == 0 || (i > 0 && entry.tag <= entries[i - 1].tag)) return fail(-5);
        if (entry.type == kTypeUndefined && entry.tag != kTagIccProfile && entry.tag != kTagPaddingData)
            return fail(-5);
        alphaOffset |= entry.tag == kTagAlphaOffset;
        alphaCount |= entry.tag == kTagAlphaByteCount;
        alphaBands |= entry.tag == kTagAlphaBandPresence;
    }
    // Either no alpha tag is there, or the alpha offset and byte count come together; a band
    // presence tag alone is refused.
    const bool noAlphaTags = !alphaOffset && !alphaCount && !alphaBands;
    const bool offsetAndCount = alphaOffset && alphaCount;
    if (!noAlphaTags && !offsetAndCount) return fail(-5);
    if (size - m_stream.position() < 4) return fail(-5);
    m_stream.read(bytes, 4);
    next = little32At(bytes);
    // Values wait for a second pass because resolveValue seeks away, while the entries and the
    // next offset have to be read in sequence.
    for (uint32_t i = 0; i < n; ++i)
        if (const int32_t result = resolveValue(entries[i], size)) return result;
    m_entryCounts[m_ifdCount] = n;
    m_entries[m_ifdCount] = std::move(entries);
    ++m_ifdCount;
    return 0;
}

int32_t JxrContainer::resolveValue(Entry& entry, int32_t size) {
    const uint32_t valueSize = fieldTypeSize(entry.type);
    if (valueSize == 0 || fitsInEntry(entry.type, entry.count)) return 0;
    if (entry.value & 1) return fail(-5);
    if (m_stream.seek(int32_t(entry.value), 0) != int32_t(entry.value) || entry.value >= uint32_t(size))
        return fail(-4);
    // The product needs 64 bits: 0x20000000 values of 8 bytes make 0x100000000, which would wrap
    // to 0 in 32 bits. The upper bound keeps the length within the int32_t that the read takes.
    const uint64_t bytes = uint64_t(entry.count) * valueSize;
    if (bytes == 0 || bytes > 0x7FFFFFFEu) return fail(-6);
    if (uint64_t(size) - entry.value < bytes) return fail(-4);
    entry.array.reset(new (std::nothrow) uint8_t[size_t(bytes)]);
    if (!entry.array) return fail(-6);
    m_stream.read(entry.array.get(), int32_t(bytes));
    if (entry.type == kTypeAscii && entry.count >= 2)
        for (uint32_t i = 1; i < entry.count; ++i)
            if (entry.array[i] == 0 && entry.array[i - 1] == 0) return fail(-5);
    return 0;
}

uint32_t JxrContainer::getImageCount() {
    if (m_error) return 0;
    if (m_ifdCount >= kMaxImages) return fail(-5), 0;
    return m_ifdCount;
}

const JxrContainer::Entry* JxrContainer::findEntry(uint32_t image, uint16_t tag) const {
    // addImage counts an image without giving it an entry table, so in a container being written
    // the table is null and no tag is found.
    if (image >= m_ifdCount || !m_entries[image]) return nullptr;
    for (uint32_t i = 0; i < m_entryCounts[image]; ++i)
        if (m_entries[image][i].tag == tag) return &m_entries[image][i];
    return nullptr;
}

uint32_t JxrContainer::getPixelFormatIndex(uint32_t image) {
    if (m_error) return kNoPixelFormat;
    if (image >= m_ifdCount) return fail(-1), kNoPixelFormat;
    const Entry* entry = findEntry(image, kTagPixelFormat);
    if (!entry || !entry->array || entry->count != 16) return fail(-5), kNoPixelFormat;
    const uint32_t index = pixelFormatIndexOfGuid(entry->array.get());
    if (index == kNoPixelFormat) fail(-5);
    return index;
}

uint32_t JxrContainer::requiredNumber(uint32_t image, uint16_t tag) {
    if (m_error) return 0;
    if (image >= m_ifdCount) return fail(-1), 0;
    const Entry* entry = findEntry(image, tag);
    if (!entry || entry->count != 1) return fail(-5), 0;
    switch (entry->type) {
        // The file is little-endian, so a short value sits in the low bytes of the word and the
        // mask drops the padding: the bytes 80 02 FF FF load as 0xFFFF0280 and give 640.
        case kTypeByte:
            return entry->value & 0xFF;
        case kTypeShort:
            return entry->value & 0xFFFF;
        case kTypeLong:
            return entry->value;
        default:
            return fail(-5), 0;
    }
}

uint32_t JxrContainer::optionalNumber(uint32_t image, uint16_t tag) {
    if (m_error) return 0;
    if (image >= m_ifdCount) return fail(-1), 0;
    if (!findEntry(image, tag)) return 0;
    return requiredNumber(image, tag);
}

uint8_t JxrContainer::bandPresence(uint32_t image, uint16_t tag) {
    if (m_error) return uint8_t(m_error);
    if (image >= m_ifdCount) return fail(-1), 255;
    const Entry* entry = findEntry(image, tag);
    if (!entry) return 255;
    // 251 is -5 cut to a byte, the same answer the first test gives on later calls; an absent tag
    // answers 255 without an error.
    if (entry->type != kTypeByte || entry->count != 1) return fail(-5), 251;
    return uint8_t(entry->value);
}

int32_t JxrContainer::beginWrite() {
    if (m_error) return m_error;
    m_ifdEnd = m_byteCountPatch = m_imageOffset = 0;
    m_alphaByteCountPatch = m_alphaOffsetPatch = m_alphaStart = 0;
    m_imageFlag = false;
    // The container may start anywhere in the stream: offsets stored in the file count from
    // m_fileStart, while the patch positions include it.
    m_fileStart = uint32_t(m_stream.position());
    uint8_t header[8] = {'I', 'I', 0xBC, 0x01};
    putLittle32(header + 4, 8);
    if (m_stream.write(header, 8) != 8) return fail(-6);
    return 0;
}

int32_t JxrContainer::addImage() {
    if (m_error) return m_error;
    if (m_ifdCount != 0) return fail(-5);
    m_ifdCount = 1;
    return 0;
}

int32_t JxrContainer::setPixelFormatIndex(uint32_t index) {
    if (m_error) return m_error;
    if (index >= kPixelFormatCount) return fail(-5);
    writePixelFormatGuid(index, m_pixelFormat);
    m_hasPixelFormat = true;
    return 0;
}

uint32_t JxrContainer::getStoredPixelFormatIndex() {
    if (m_error) return kNoPixelFormat;
    const uint32_t index = m_hasPixelFormat ? pixelFormatIndexOfGuid(m_pixelFormat) : kNoPixelFormat;
    if (index == kNoPixelFormat) fail(-5);
    return index;
}

int32_t JxrContainer::writeIfd() {
    if (m_error) return m_error;
    if (m_ifdCount != 1) return fail(-5);
    const uint32_t n = m_hasAlpha ? 7 : 5;
    // The directory takes 2 bytes of count, 12 per entry and 4 for the next offset; the 8-byte
    // header comes before it, the 16-byte GUID after it, then the codestream. With 5 entries that
    // is 66 bytes, the GUID at 74 and the image at 90; with 7 it is 90, 98 and 114.
    const uint32_t ifdLength = 12 * n + 6;
    const uint32_t guidOffset = ifdLength + 8;
    m_imageOffset = ifdLength + 24;
    // Listed in rising tag order, as readIfd demands, with the alpha entries last so that the
    // first 5 form a complete directory without alpha.
    struct Written {
        uint16_t tag, type;
        uint32_t count, value;
    } entries[7] = {
        {kTagPixelFormat, kTypeByte, 16, guidOffset}, {kTagImageWidth, kTypeLong, 1, m_width},
        {kTagImageHeight, kTypeLong, 1, m_height},    {kTagImageOffset, kTypeLong, 1, m_imageOffset},
        {kTagImageByteCount, kTypeLong, 1, 0},        {kTagAlphaOffset, kTypeLong, 1, 0},
        {kTagAlphaByteCount, kTypeLong, 1, 0},
    };
    uint8_t bytes[12 * 7 + 6 + 16] = {};
    putLittle16(bytes, n);
    for (uint32_t k = 0; k < n; ++k) {
        const Written& entry = entries[k];
        if (fieldTypeSize(entry.type) == 0) return fail(-5);
        uint8_t* field = bytes + 2 + 12 * k;
        putLittle16(field, entry.tag);
        putLittle16(field + 2, entry.type);
        putLittle32(field + 4, entry.count);
        putLittle32(field + 8, entry.value);
        // Header 8, count 2 and 8 bytes into the entry make 18: the image byte count, at k = 4,
        // lies 66 bytes after the file start.
        const uint32_t valuePosition = m_fileStart + 18 + 12 * k;
        if (entry.tag == kTagImageByteCount) m_byteCountPatch = valuePosition;
        if (entry.tag == kTagAlphaOffset) m_alphaOffsetPatch = valuePosition;
        if (entry.tag == kTagAlphaByteCount) m_alphaByteCountPatch = valuePosition;
    }
    m_ifdEnd = m_fileStart + 8 + 2 + 12 * n;
    // The 4 bytes left before the GUID are the next directory's offset, still 0 from the
    // initialiser, which ends the chain.
    std::memcpy(bytes + 2 + 12 * n + 4, m_pixelFormat, 16);
    const int32_t length = int32_t(2 + 12 * n + 4 + 16);
    if (m_stream.write(bytes, length) != length) return fail(-6);
    return 0;
}

int32_t JxrContainer::finishImage() {
    if (m_error) return m_error;
    const uint32_t start = m_fileStart + m_imageOffset;
    // The end is rounded up to even, since readIfd and resolveValue refuse odd offsets. With the
    // image at 90 and a stream length of 191, end is 192, the byte count becomes 102 and one zero
    // byte is appended below.
    const uint32_t end = (uint32_t(m_stream.length()) + 1) & ~1u;
    if (end <= start) return fail(-5);
    if (m_stream.failed()) return fail(-6);
    uint8_t value[4];
    const int32_t resume = m_stream.length();
    putLittle32(value, end - start);
    m_stream.seek(int32_t(m_byteCountPatch), 0);
    m_stream.write(value, 4);
    if (m_hasAlpha) {
        putLittle32(value, end - m_fileStart);
        m_stream.seek(int32_t(m_alphaOffsetPatch), 0);
        m_stream.write(value, 4);
    }
    // The patches moved the stream position, so it has to return to the end before the padding
    // byte or an alpha codestream is written.
    m_stream.moveToEnd();
    if (uint32_t(resume) < end) {
        const uint8_t zero = 0;
        m_stream.write(&zero, 1);
    }
    m_alphaStart = end;
    return m_stream.failed() ? fail(-6) : 0;
}

}  // namespace codecs::jpegxr
