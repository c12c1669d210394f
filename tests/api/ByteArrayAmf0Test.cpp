// Byte arrays of object encoding 0 write and read their objects as AMF0 in the player:
// the bytes are AMF0's (a shared object written once, then as a reference), they read
// back into the same graph, encoding 3 stays AMF3, and malformed AMF0 is a script error
// of the reading call.

#include <gtest/gtest.h>

#include <vector>

#include "tests/api/PlayerStageWorld.h"
#include "vm/builtins/bytes/ByteArrayObject.h"

namespace Quenvar {
namespace {

using Bytes = std::vector<uint8_t>;

class ByteArrayAmf0Test : public PlayerStageWorld<> {
protected:
    Atom byteArray(uint32_t encoding, const Bytes& content = {}) {
        const Atom array = construct(definition("ByteArray", "vantor.utils"));
        ByteArray& bytes = static_cast<ByteArrayObject*>(atomObject(array))->byteArray();
        bytes.objectEncoding = encoding;
        if (!content.empty()) bytes.write(content.data(), uint32_t(content.size()));
        bytes.setPosition(0);
        return array;
    }
    Bytes encode(uint32_t encoding, Atom value) {
        const Atom array = byteArray(encoding);
        call(array, "writeObject", {value});
        ByteArray& bytes = static_cast<ByteArrayObject*>(atomObject(array))->byteArray();
        return Bytes(bytes.readableArray(), bytes.readableArray() + bytes.length());
    }
    Atom decode(const Bytes& bytes) { return call(byteArray(0, bytes), "readObject"); }
};

TEST_F(ByteArrayAmf0Test, ObjectsGoOutAndComeBackAsAmf0) {
    const Atom inner = construct(definition("Object"));
    const Atom outer = construct(definition("Object"));
    set(outer, "p", inner);
    set(outer, "q", inner);
    const Bytes amf0 = {0x03, 0x00, 0x01, 'p',  0x03, 0x00, 0x00, 0x09, 0x00,
                        0x01, 'q',  0x07, 0x00, 0x01, 0x00, 0x00, 0x09};
    EXPECT_EQ(encode(0, outer), amf0);
    EXPECT_EQ(encode(3, outer).front(), 0x0A);  // AMF3's object marker

    const Atom read = decode(amf0);
    EXPECT_TRUE(isObjectAtom(get(read, "p")));
    EXPECT_EQ(get(read, "p"), get(read, "q"));
}

TEST_F(ByteArrayAmf0Test, MalformedAmf0IsAScriptErrorOfTheRead) {
    const std::vector<Bytes> malformed = {
        {0x07, 0x00, 0x00},              // a reference with no object before it
        {0x02, 0x00, 0x05, 'a'},         // a string longer than the bytes
        {0x08, 0xFF, 0xFF, 0xFF, 0xFF},  // an ECMA array cut before its members
        {0x20},                          // a marker the format does not have
    };
    for (const Bytes& bytes : malformed) EXPECT_TRUE(attempt([&] { return decode(bytes); }).threw);
}

}  // namespace
}  // namespace Quenvar
