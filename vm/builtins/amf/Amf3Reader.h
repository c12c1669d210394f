#pragma once
// The reading half of AMF3: rebuilds a value graph from AMF3 bytes, exactly what the
// writer writes. The reader is itself a data input with its own byte order, whose
// bytes a subclass takes from the stream it wraps.
//
// The bytes come from outside (files, sockets, saved state), so the reader trusts no
// count: every length or count is checked against the bytes that remain before
// anything is made for it (each element, pair or name takes at least one byte), a
// reference must lie inside its table, nesting ends at the coders' depth limit, and a
// failure of any kind, also one raised while a property is set, goes to the caller as
// a script error; no partly read value is handed on.
//
// Objects are entered in the object list before their members are read, so
// references to an enclosing object come back as that object. A reader lives on the
// native stack for one operation; the collector finds its lists through the stack
// scan.

#include <cstdint>

#include "base/vmpi/VMList.h"
#include "vm/builtins/bytes/DataInput.h"
#include "vm/core/Atom.h"

namespace Quenvar {

class Amf3TraitsInfo;
class ScriptObject;
class String;
class Toplevel;

class Amf3Reader : public DataInput {
public:
    explicit Amf3Reader(Toplevel* toplevel);
    ~Amf3Reader() override;
    Amf3Reader(const Amf3Reader&) = delete;
    Amf3Reader& operator=(const Amf3Reader&) = delete;

    Toplevel* toplevel() const override { return m_toplevel; }

    Atom readValue();
    String* readString();
    uint32_t readU29();

    // The binding's hook: true when it read the value itself into `result`.
    virtual bool readCustom(uint8_t /*marker*/, Atom& /*result*/) { return false; }

private:
    // The inline count or length of a reference-or-inline U29 that is inline; for a
    // reference, false and the referenced object in `reference`.
    bool readInlineHeader(uint32_t& count, Atom& reference);
    // RangeError 2006 unless `count` elements of at least `bytesEach` bytes remain.
    void checkCount(uint64_t count, uint64_t bytesEach);
    void remember(Atom object);
    String* readUtf8(uint32_t length);
    Atom readXml();
    Atom readDate();
    Atom readArray();
    Atom readObject();
    Amf3TraitsInfo* readTraits(uint32_t header);
    Atom readByteArray();
    Atom readVector(uint8_t marker);
    template <class Kind, class ReadElement>
    Atom fillNumericVector(uint32_t length, bool fixed, ReadElement&& readElement);
    Atom readDictionary();

    Toplevel* const m_toplevel;
    Zunder::AtomList m_strings;
    Zunder::AtomList m_objects;
    Zunder::GCList<Amf3TraitsInfo> m_traitsInfos;
    uint32_t m_depth = 0;
};

}  // namespace Quenvar
