/*
 * Gives tests a fixture whose `load` turns a writer's block into bytes, walks them once with a
 * moving cursor to fill a pool, and then adds the builtin types held in the core to that pool's
 * named types. The sections are read in the order they stand in the block, so a reader has to
 * consume its whole section, including values it keeps nothing of, or the ones after it start at
 * the wrong byte. SetUp must have run before a load, since it fills the core's table of builtin
 * types.
 */
#pragma once
// Pools filled from blocks that the project's writer makes, the way the block parser
// fills them: the constants, the namespaces (private ones never interned, version
// markers stripped), the multiname offsets, one method per method entry with its body
// position, the metadata positions and the method name entries. The builtin types the
// pool's lookups answer with are stand-ins registered by name in every loaded pool.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "tests/vm/ScriptObjectTestSupport.h"
#include "tools/abc/AbcWriter.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/core/BuiltinTypeCode.h"
#include "vm/core/Namespace.h"
#include "vm/core/NamespaceSet.h"
#include "vm/methods/MethodInfo.h"

namespace Quenvar {

class PoolTest : public ScriptObjectTest {
protected:
    // One row of the table in SetUp. `kind` also picks the slot in the core's table, and `uri`
    // names the namespace, empty for the types that have no package.
    struct BuiltinDeclaration {
        const char* name;
        BuiltinTypeCode kind;
        const char* uri;
    };

    void SetUp() override {
        ScriptObjectTest::SetUp();
        // This pool has no bytes behind it. It is there to own the builtin types, so nothing can
        // be decoded from it.
        builtinPool = keep(new (gc) PoolObject(core, nullptr, nullptr, 0));
        builtinPool->isBuiltin = true;
        // The object type comes from the base fixture rather than from the table below, so it is
        // put in its slot by hand. A type's slot is its code minus one.
        core->builtinTraits[kBuiltinTypeObject - 1] = objectType;
        objectType->setPool(builtinPool);
        static const BuiltinDeclaration kBuiltins[] = {
            {"void", kBuiltinTypeVoid, ""},
            {"Boolean", kBuiltinTypeBoolean, ""},
            {"int", kBuiltinTypeInt, ""},
            {"uint", kBuiltinTypeUint, ""},
            {"Number", kBuiltinTypeNumber, ""},
            {"String", kBuiltinTypeString, ""},
            {"Namespace", kBuiltinTypeNamespace, ""},
            {"Vector", kBuiltinTypeVector, "__AS3__.vec"},
            {"Vector$double", kBuiltinTypeVectorDouble, "__AS3__.vec"},
            {"Vector$int", kBuiltinTypeVectorInt, "__AS3__.vec"},
            {"Vector$uint", kBuiltinTypeVectorUint, "__AS3__.vec"},
            {"Vector$object", kBuiltinTypeVectorObject, "__AS3__.vec"},
        };
        // The name has to be set here, because `load` later registers these types under whatever
        // name and namespace they carry.
        for (const BuiltinDeclaration& declaration : kBuiltins) {
            Traits* type =
                keep(Traits::create(builtinPool, objectType, 32, 0, nullptr, Traits::kInstanceRole));
            type->setName(versionZeroNamespace(declaration.uri), interned(declaration.name));
            type->setBuiltinType(declaration.kind);
            core->builtinTraits[declaration.kind - 1] = type;
        }
        builtinType(kBuiltinTypeVectorObject)->setFlag(Traits::kDynamic, true);
    }

    // `kind` must lie above kBuiltinTypeNone, since the slot is one below the code. A slot that
    // nothing filled has no type to return, which is why `load` tests for null.
    Traits* builtinType(BuiltinTypeCode kind) { return core->builtinTraits[kind - 1]; }

    // A public namespace that code of every API version sees.
    Namespace* versionZeroNamespace(const char* uri) {
        // `this->` is needed: the local variable hides the member function of the same name from
        // its own declaration on.
        String* interned = this->interned(uri);
        const Atom prefix = interned->isEmpty() ? stringToAtom(core->emptyString) : kUndefinedAtom;
        return keep(core->internNamespace(Namespace::create(prefix, interned, Namespace::kPublic, 0)));
    }

    // A type of `pool` named `name` in `ns`, registered in the pool's named types.
    Traits* defineType(PoolObject* pool, Namespace* typeNamespace, const char* name,
                       Traits::Role role = Traits::kInstanceRole) {
        // The type derives from the object type and is entered in the given pool alone, so other
        // pools do not find it by name.
        Traits* type = keep(Traits::create(pool, objectType, 32, 0, nullptr, role));
        type->setName(typeNamespace, interned(name));
        pool->namedTraits->add(type->name(), typeNamespace, type);
        return type;
    }

    // The pool of the writer's block. The bytes stay with the fixture: strings borrow
    // them until they are copied.
    PoolObject* load(const abcgen::AbcWriter& writer, bool builtin = false, int32_t apiVersion = 0,
                     abcgen::AbcFaultSwitch fault = {}) {
        // The bytes are stored first and then passed on by reference, so that the pool points into
        // the stored block and not into a temporary.
        m_blocks.push_back(writer.bytes(fault));
        return load(m_blocks.back(), builtin, apiVersion);
    }
    PoolObject* load(std::vector<uint8_t>& bytes, bool builtin, int32_t apiVersion) {
        // The pool keeps the address of `bytes`, so a caller of this overload must keep the vector
        // alive and must not resize it. `isBuiltin` is set before filling because the namespace
        // versions depend on it.
        PoolObject* pool = keep(new (gc) PoolObject(core, nullptr, bytes.data(), apiVersion));
        pool->isBuiltin = builtin;
        Filler filler{this, pool, bytes.data() + 4};
        filler.fill();
        // Slots without a type are skipped. The types go in after the fill, under the names given
        // in SetUp.
        for (uint32_t kind = kBuiltinTypeNone + 1; kind < kBuiltinTypeOther; ++kind)
            if (Traits* type = core->builtinTraits[kind - 1])
                pool->namedTraits->add(type->name(), type->ns(), type);
        return pool;
    }

    // The bytes of the last loaded block.
    std::vector<uint8_t>& lastBlock() { return m_blocks.back(); }

    std::string text(const String* string) { return string ? textOf(string) : std::string("(null)"); }

    PoolObject* builtinPool = nullptr;

private:
    // A cursor over one block, used for a single `fill`. The readers share `p`, and a number or
    // byte read moves it on.
    struct Filler {
        PoolTest* test;
        PoolObject* pool;
        const uint8_t* p;

        uint32_t u30() { return PoolObject::readU30(p); }
        uint8_t u8() { return *p++; }

        void fill() {
            AvmCore* core = test->core;
            Zunder::GC* gc = test->gc;
            // The stored count includes entry 0, which is not in the block and is added by hand. A
            // count of 3 therefore means two numbers to read, for indices 1 and 2; counts of 0 and
            // 1 both read none.
            pool->intCount = u30();
            pool->intConstants.add(0);
            for (uint32_t i = 1; i < pool->intCount; ++i) pool->intConstants.add(int32_t(u30()));
            pool->uintCount = u30();
            pool->uintConstants.add(0);
            for (uint32_t i = 1; i < pool->uintCount; ++i) pool->uintConstants.add(u30());
            pool->doubleCount = u30();
            // Entry 0 is NaN and reuses the core's own box instead of allocating one.
            pool->doubleConstants.add(static_cast<double*>(atomPtr(core->nanAtom)));
            for (uint32_t i = 1; i < pool->doubleCount; ++i) {
                auto* box = static_cast<double*>(gc->alloc(sizeof(double), 0));
                // Copied as bytes because the cursor may stand at any address, while a double read
                // through a pointer needs alignment.
                std::memcpy(box, p, sizeof(double));
                p += 8;
                pool->doubleConstants.add(box);
            }
            // Strings come before namespaces, which look up their URIs, and namespaces come before
            // sets, which look up their members.
            strings();
            namespaces();
            const uint32_t setCount = u30();
            pool->namespaceSetCount = setCount;
            pool->namespaceSets.add(nullptr);
            for (uint32_t i = 1; i < setCount; ++i) {
                const uint32_t members = u30();
                NamespaceSet* set = NamespaceSet::create(gc, members);
                for (uint32_t m = 0; m < members; ++m) set->setNsAt(m, pool->namespaceAt(u30()));
                pool->namespaceSets.add(set);
            }
            multinames();
            methods();
            metadata();
            // Classes and scripts leave nothing in the pool. They are walked only to bring the
            // cursor to the method bodies.
            const uint32_t classCount = u30();
            for (uint32_t i = 0; i < classCount; ++i) {
                u30();
                u30();
                const uint8_t flags = u8();
                // The protected namespace is present only when this flag is set.
                if (flags & 0x08) u30();
                for (uint32_t n = u30(); n > 0; --n) u30();
                u30();
                traits();
            }
            // The static halves follow after all the instance halves, with no count of their own.
            for (uint32_t i = 0; i < classCount; ++i) {
                u30();
                traits();
            }
            for (uint32_t n = u30(); n > 0; --n) {
                u30();
                traits();
            }
            bodies();
        }

        void strings() {
            const uint32_t count = u30();
            const uint8_t* start = p;
            std::vector<const uint8_t*> positions;
            for (uint32_t i = 1; i < count; ++i) {
                // Taken before the length is read, so the raw string starts at its length prefix.
                // A second pass is needed because initStrings wants the end of the section first;
                // string 1 is then at positions[0].
                positions.push_back(p);
                const uint32_t length = u30();
                p += length;
            }
            pool->initStrings(count, start, p);
            for (uint32_t i = 1; i < count; ++i) pool->setRawString(i, positions[i - 1]);
        }

        void namespaces() {
            AvmCore* core = test->core;
            const uint32_t count = u30();
            pool->namespaceCount = count;
            pool->namespaces.add(nullptr);
            for (uint32_t i = 1; i < count; ++i) {
                const uint8_t kind = u8();
                const uint32_t uriIndex = u30();
                String* uri = uriIndex ? pool->getString(uriIndex) : core->emptyString;
                // A private namespace stays a separate object even when another has the same URI,
                // so it is not interned. It also leaves before the marker is stripped and keeps
                // its URI as written.
                if (kind == 0x05) {
                    pool->namespaces.add(Namespace::create(kNullStringAtom, uri, Namespace::kPrivate, 0));
                    continue;
                }
                Namespace::Kind mapped = Namespace::kPublic;
                switch (kind) {
                    case 0x17:
                        mapped = Namespace::kPackageInternal;
                        break;
                    case 0x18:
                        mapped = Namespace::kProtected;
                        break;
                    case 0x19:
                        mapped = Namespace::kExplicit;
                        break;
                    case 0x1A:
                        mapped = Namespace::kStaticProtected;
                        break;
                    default:
                        break;
                }
                ApiVersion version = 0;
                const bool marked = core->stripVersionMarker(uri, version);
                // In an ordinary pool a public namespace takes the pool's version, whatever its
                // marker said. In a builtin pool a marker decides; without one, a versioned URI
                // gets the latest version and others stay at 0.
                if (mapped == Namespace::kPublic) {
                    if (!pool->isBuiltin)
                        version = pool->apiVersion;
                    else if (!marked && core->isVersionedURI(uri))
                        version = AvmCore::kLatestApiVersion;
                }
                // Tested after the marker is gone, since that can change the URI.
                const Atom prefix = uri->isEmpty() ? stringToAtom(core->emptyString) : kUndefinedAtom;
                pool->namespaces.add(
                    core->internNamespace(Namespace::create(prefix, uri, mapped, core->rankOf(version))));
            }
        }

        void multinames() {
            const uint32_t count = u30();
            pool->addMultinameOffset(pool->firstByte);
            for (uint32_t i = 1; i < count; ++i) {
                // Points at the kind byte. The operands are stepped over here and left for the
                // pool to decode later.
                pool->addMultinameOffset(p);
                switch (u8()) {
                    case 0x07:
                    case 0x0D:
                    case 0x09:
                    case 0x0E:
                        u30();
                        u30();
                        break;
                    case 0x0F:
                    case 0x10:
                    case 0x1B:
                    case 0x1C:
                        u30();
                        break;
                    // Three numbers: the generic name, the count of type arguments and one
                    // argument. Blocks used here must give exactly one.
                    case 0x1D:
                        u30();
                        u30();
                        u30();
                        break;
                    default:
                        break;
                }
            }
        }

        void methods() {
            const uint32_t count = u30();
            for (uint32_t i = 0; i < count; ++i) {
                const uint8_t* infoPos = p;
                const uint32_t params = u30();
                u30();
                for (uint32_t n = 0; n < params; ++n) u30();
                const uint32_t name = u30();
                const uint8_t flags = u8();
                if (flags & 0x08)
                    for (uint32_t n = u30(); n > 0; --n) {
                        u30();
                        u8();
                    }
                // Parameter names carry no count; there is one for each parameter.
                if (flags & 0x80)
                    for (uint32_t n = 0; n < params; ++n) u30();
                pool->methods.add(new (test->gc) MethodInfo(int32_t(i), pool, infoPos, flags, nullptr));
                pool->methodNameEntries.add(int32_t(name));
            }
        }

        void metadata() {
            const uint32_t count = u30();
            pool->metadataCount = count;
            for (uint32_t i = 0; i < count; ++i) {
                pool->metadataNameOffsets.add(uint32_t(p - pool->firstByte));
                u30();
                // An entry with n items holds 2n numbers, a key and a value for each.
                for (uint32_t n = u30(); n > 0; --n) {
                    u30();
                    u30();
                }
            }
        }

        void traits() {
            for (uint32_t n = u30(); n > 0; --n) {
                u30();
                const uint8_t kindByte = u8();
                // The low four bits are the trait's kind and the high ones its attributes. With
                // 0x46 the kind is 6, so the slot form is read, and bit 0x40 says that a metadata
                // list follows.
                switch (kindByte & 0x0F) {
                    case 0:
                    case 6:
                        u30();
                        u30();
                        // The byte for the value's kind exists only when the value index is not
                        // zero.
                        if (u30()) u8();
                        break;
                    default:
                        u30();
                        u30();
                        break;
                }
                if (kindByte & 0x40)
                    for (uint32_t m = u30(); m > 0; --m) u30();
            }
        }

        void bodies() {
            for (uint32_t n = u30(); n > 0; --n) {
                MethodInfo* method = pool->methods.get(u30());
                // Set after the method index has been read, so the position is that of the first
                // of the four numbers below.
                method->setBodyPos(p);
                for (int field = 0; field < 4; ++field) u30();
                // C++17 evaluates the right side first, so the code length is added to a cursor
                // that already stands past the number.
                p += u30();
                for (uint32_t e = u30(); e > 0; --e)
                    for (int field = 0; field < 5; ++field) u30();
                traits();
            }
        }
    };

    // Pools keep pointers into these, so blocks never move.
    std::deque<std::vector<uint8_t>> m_blocks;
};

}  // namespace Quenvar
