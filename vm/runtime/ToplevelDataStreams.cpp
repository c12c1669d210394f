// The toplevel's services to the data streams: the object encodings of readObject and
// writeObject, and the character sets of readMultiByte and writeMultiByte.

#include <cstdlib>
#include <cstring>

#include "base/memory/SystemAlloc.h"
#include "base/text/CharsetTable.h"
#include "base/text/TextEncoding.h"
#include "vm/builtins/amf/Amf3StreamReader.h"
#include "vm/builtins/amf/Amf3StreamWriter.h"
#include "vm/builtins/bytes/DataInput.h"
#include "vm/builtins/bytes/DataOutput.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorId.h"
#include "vm/core/String.h"
#include "vm/core/Utf16StringHolder.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

namespace {

// Releases a buffer of the text conversions when the scope ends.
struct SystemBuffer {
    void* block;
    ~SystemBuffer() { Zunder::systemFree(block); }
};

}  // namespace

Atom Toplevel::readObject(uint32_t objectEncoding, DataInput& input) {
    if (objectEncoding < DataIOBase::kAmf3)
        throwArgumentError(ErrorId::InvalidArgumentValue, "objectEncoding");
    Amf3StreamReader reader(this, input);
    return reader.readValue();
}

void Toplevel::writeObject(uint32_t objectEncoding, DataOutput& output, Atom value) {
    if (objectEncoding < DataIOBase::kAmf3)
        throwArgumentError(ErrorId::InvalidArgumentValue, "objectEncoding");
    Amf3StreamWriter writer(this, output);
    writer.writeValue(value);
}

int32_t Toplevel::charsetIdForName(String* name) {
    static const Zunder::CharsetTable charsets;
    Utf8StringHolder utf8(name);
    const int codePage = charsets.codePageOf(utf8.data);
    return codePage < 0 ? 0 : codePage;
}

// The bytes go through a zero-terminated copy (two zero bytes for UTF-16), so the text
// ends at the first zero character; every byte read is consumed.
String* Toplevel::readMultiByte(int32_t charsetId, uint32_t length, DataInput& input) {
    const bool twoByte = Zunder::isUtf16CodePage(charsetId);
    const uint32_t count = twoByte ? length & ~uint32_t(1) : length;
    auto* bytes = static_cast<char*>(std::calloc(size_t(count) + 2, 1));
    if (!bytes) throwMemoryError(ErrorId::OutOfMemory);
    struct Freed {
        char* bytes;
        ~Freed() { std::free(bytes); }
    } freed{bytes};
    input.read(bytes, count);
    char16_t* units = Zunder::codePageToUtf16(bytes, charsetId);
    SystemBuffer released{units};
    if (!units) return m_core->emptyString;
    return m_core->newStringUTF16(units, -1);
}

void Toplevel::writeMultiByte(int32_t charsetId, String* text, DataOutput& output) {
    Utf16StringHolder utf16(text);
    char* bytes = Zunder::utf16ToCodePage(utf16.data, charsetId);
    SystemBuffer released{bytes};
    if (!bytes) {
        output.write(utf16.data, uint32_t(utf16.length) * 2);
        return;
    }
    const size_t length =
        Zunder::isUtf16CodePage(charsetId) ? size_t(Zunder::utf16StrLen(utf16.data)) * 2 : std::strlen(bytes);
    output.write(bytes, uint32_t(length));
}

}  // namespace Quenvar
