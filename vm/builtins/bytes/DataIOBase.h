#pragma once
// What every byte stream that scripts read and write shares: the object encoding that
// readObject and writeObject use, and the byte order of multi-byte values. Streams
// start in AMF3 and big-endian order; the concrete stream names the toplevel that
// raises its errors and makes its strings.

#include <cstdint>

namespace Quenvar {

class String;
class Toplevel;

class DataIOBase {
public:
    enum Endian : uint32_t { kBigEndian = 0, kLittleEndian = 1 };
    static constexpr uint32_t kAmf0 = 0;
    static constexpr uint32_t kAmf3 = 3;

    virtual ~DataIOBase() = default;
    virtual Toplevel* toplevel() const = 0;

    uint32_t objectEncoding = kAmf3;
    uint32_t endian = kBigEndian;

    // The script forms of the two settings. "littleEndian" or "bigEndian"; setting
    // null is TypeError 2007 naming "endian", another name ArgumentError 2008 naming
    // "type". An encoding other than 0 and 3 is ArgumentError 2008 naming
    // "objectEncoding".
    String* endianName() const;
    void setEndianByName(String* type);
    void setObjectEncodingByScript(uint32_t version);

protected:
    // The host is little-endian: values go out reversed unless the stream is too.
    bool swapsBytes() const { return endian != kLittleEndian; }
};

}  // namespace Quenvar
