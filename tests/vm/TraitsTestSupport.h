/*
 * Walks a finished block by hand and turns its entries into live types for tests to inspect. One
 * read cursor runs through the whole block: skipToInstances moves it past the constant pools,
 * methods and metadata, then loadTypes reads the instance entries and after them the class
 * entries, with bindMethods consuming the traits that end each one. Because nothing seeks, a field
 * read too often or too seldom shifts all that follows. The hierarchy fixture sits on top: its
 * setup declares four classes as editable data, a test may change them, and build writes and loads
 * them.
 */
#pragma once
// Types made from the writer's blocks the way the block parser makes them: per class an
// instance type over the instance entry (base and interfaces looked up by name, sizes
// from the base chain, final, sealed and protected namespace from the flags), its
// methods bound to it with the getter, setter, final and override flags of their
// traits, registered by name in the pool; then the class types. Every type's bindings
// are checked with the fixture's toplevel as soon as the type exists, so a faulty block
// raises there.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/vm/PoolTestSupport.h"
#include "tools/abc/AbcWriter.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/VTable.h"
#include "vm/core/Multiname.h"
#include "vm/core/NameBindingTable.h"
#include "vm/methods/MethodInfo.h"

namespace Quenvar {

class TraitsTest : public PoolTest {
protected:
    // Instance sizes of the native parts of chosen classes, by class index.
    std::map<uint32_t, uint16_t> nativeSizes;

    // Both lists are ordered by class index, so instances[i] and classes[i] belong to the same
    // declaration. instance() goes through at(), so a bad index throws instead of reading past the
    // end.
    struct Loaded {
        PoolObject* pool = nullptr;
        std::vector<Traits*> instances;
        std::vector<Traits*> classes;
        Traits* instance(size_t index) const { return instances.at(index); }
    };

    // `imports` are types of other pools the block names.
    Loaded loadTypes(const abcgen::AbcWriter& writer, std::initializer_list<Traits*> imports = {}) {
        Loaded loaded;
        loaded.pool = load(writer);
        PoolObject* pool = loaded.pool;
        // Registered before any entry is read, so that a base or trait type with one of these
        // names can be found during the walk.
        for (Traits* imported : imports) pool->namedTraits->add(imported->name(), imported->ns(), imported);
        const uint8_t* p = skipToInstances(pool->firstByte);
        const uint32_t classCount = PoolObject::readU30(p);
        std::vector<const uint8_t*> instanceEntries;
        for (uint32_t i = 0; i < classCount; ++i) {
            // The start is kept because Traits::create needs the whole entry, while p moves on
            // field by field.
            const uint8_t* entry = p;
            instanceEntries.push_back(entry);
            Multiname name;
            pool->qualifiedNameAt(PoolObject::readU30(p), name, toplevel);
            // Index 0 means the class has no base, and the lookup further down is skipped.
            const uint32_t baseIndex = PoolObject::readU30(p);
            const uint8_t flags = *p++;
            Namespace* protectedNs = nullptr;
            // The namespace index is in the block only when the flag is set; reading it regardless
            // would swallow the interface count.
            if (flags & abcgen::InstanceFlag::ProtectedNamespace)
                protectedNs = pool->namespaceAt(PoolObject::readU30(p));
            // Interface names are only stepped over here: the count is read once, then one index
            // per turn.
            for (uint32_t n = PoolObject::readU30(p); n > 0; --n) PoolObject::readU30(p);
            MethodInfo* init = pool->methods.get(PoolObject::readU30(p));
            // A base from the same block has to be declared before its subclasses, as a type is
            // registered by name only in its own turn of this loop.
            Traits* base = baseIndex ? pool->typeFromName(baseIndex, toplevel, false) : nullptr;
            // The size comes from the nearest ancestor larger than 32. With a base of 32 whose own
            // base is 48, the result is 48; if no ancestor exceeds 32, it stays 32.
            uint16_t size = 32;
            for (Traits* up = base; up; up = up->base())
                if (up->instanceSize() > 32) {
                    size = up->instanceSize();
                    break;
                }
            // An entry in nativeSizes replaces the inherited size, even a larger one, so a test
            // has to fill the map before loading.
            if (auto native = nativeSizes.find(i); native != nativeSizes.end()) size = native->second;
            const bool isInterface = flags & abcgen::InstanceFlag::Interface;
            Traits* type = keep(Traits::create(pool, base, size, 0, entry,
                                               isInterface ? Traits::kInterfaceRole : Traits::kInstanceRole));
            type->setName(name.getNamespace(), name.getName());
            type->setProtectedNamespace(protectedNs);
            // The block stores the opposite flag: an entry without Sealed becomes a dynamic type.
            type->setFlag(Traits::kDynamic, !(flags & abcgen::InstanceFlag::Sealed));
            // Has to be set before bindMethods runs, which marks every method of a final type as
            // final.
            type->setFlag(Traits::kFinal, flags & abcgen::InstanceFlag::Final);
            type->setInit(init);
            init->makeMethodOf(type);
            // The name must be set by now, and registration comes before the bindings check so
            // that traits naming their own type can resolve.
            pool->namedTraits->add(type->name(), type->ns(), type);
            // Also moves p past the traits, leaving it on the next instance entry or, after the
            // last one, on the first class entry.
            bindMethods(pool, type, p);
            type->checkBindings(toplevel);
            loaded.instances.push_back(type);
        }
        // Class entries follow the instance entries without a count of their own; they are matched
        // to the instances by position.
        for (uint32_t i = 0; i < classCount; ++i) {
            const uint8_t* entry = p;
            MethodInfo* init = pool->methods.get(PoolObject::readU30(p));
            Traits* instance = loaded.instances[i];
            Traits* type = keep(Traits::create(pool, nullptr, 48, 48, entry, Traits::kClassRole));
            // The class type takes the instance's namespace and its name with a dollar sign added,
            // so Base gives Base$.
            type->setName(
                instance->ns(),
                keep(core->internString(core->concatStrings(instance->name(), core->charStrings['$']))));
            type->setProtectedNamespace(instance->protectedNamespace());
            // Since class types are final, bindMethods gives their methods the final flag even
            // when the trait lacks that attribute.
            type->setFlag(Traits::kFinal, true);
            type->setFlag(Traits::kDynamic, true);
            type->setInstanceTraits(instance);
            type->setInit(init);
            init->makeMethodOf(type);
            pool->classTraits.add(type);
            bindMethods(pool, type, p);
            type->checkBindings(toplevel);
            loaded.classes.push_back(type);
        }
        return loaded;
    }

    // The entries of a type's own name table and its slot and method entries, as text.
    std::vector<std::string> describe(Traits* type) {
        TraitsBindings* bindings = type->getTraitsBindings();
        std::vector<std::string> lines;
        NameBindingTable* names = bindings->names();
        // Index 0 both starts and ends the walk, and a type without a name table adds no name
        // lines. A name area in namespace shapes:IShape with value 17 reads
        // "area@shapes:IShape=17". These lines follow table order, not declaration order.
        for (uint32_t i = names ? names->nextIndex(0) : 0; i != 0; i = names->nextIndex(i))
            lines.push_back(textOf(names->nameAt(i)) + "@" + textOf(names->namespaceAt(i)->getURI()) + "=" +
                            std::to_string(names->valueAt(i)));
        for (uint32_t i = 0; i < bindings->slotCount(); ++i) {
            const TraitsBindings::SlotEntry& slot = bindings->slot(i);
            // A slot without a type prints as *, and offset and kind appear as the one packed
            // number the bindings hold.
            lines.push_back("slot " + std::to_string(i) + " " +
                            (slot.type ? textOf(slot.type->name()) : "*") + " " +
                            std::to_string(slot.offsetAndKind));
        }
        // Method slots with nothing in them print a dash, so gaps in the numbering stay visible.
        for (uint32_t i = 0; i < bindings->methodCount(); ++i)
            lines.push_back("method " + std::to_string(i) + " " +
                            (bindings->method(i) ? std::to_string(bindings->method(i)->methodId()) : "-"));
        lines.push_back("area " + std::to_string(bindings->slotAreaSize()));
        return lines;
    }

private:
    // Flags and declarers of the methods a type's traits name, as the trait reader sets them.
    void bindMethods(PoolObject* pool, Traits* type, const uint8_t*& p) {
        for (uint32_t n = PoolObject::readU30(p); n > 0; --n) {
            PoolObject::readU30(p);
            const uint8_t tag = *p++;
            // The low four bits are the kind and the upper bits the attributes: tag 0x22 is kind
            // 2, a getter, with attribute bit 0x20 set.
            const uint8_t kind = tag & 0x0F;
            if (kind == 0 || kind == 6) {
                PoolObject::readU30(p);
                PoolObject::readU30(p);
                // The byte giving the value's kind is present only when the value index is not
                // zero.
                if (PoolObject::readU30(p)) ++p;
            } else {
                PoolObject::readU30(p);
                const uint32_t index = PoolObject::readU30(p);
                // Kinds 1 to 3 are method, getter and setter. Other kinds have the same two
                // numbers, already consumed, but their index is not used as a method here.
                if (kind >= 1 && kind <= 3) {
                    MethodInfo* method = pool->methods.get(index);
                    if (kind == 2) method->setFlag(MethodInfo::kIsGetter);
                    if (kind == 3) method->setFlag(MethodInfo::kIsSetter);
                    if ((tag & abcgen::TraitAttribute::Final) || type->isFinal())
                        method->setFlag(MethodInfo::kFinal);
                    if (tag & abcgen::TraitAttribute::Override) method->setFlag(MethodInfo::kOverride);
                    method->makeMethodOf(type);
                }
            }
            // The metadata list exists only when the attribute is set, and it applies to slots as
            // well as methods.
            if (tag & abcgen::TraitAttribute::Metadata)
                for (uint32_t m = PoolObject::readU30(p); m > 0; --m) PoolObject::readU30(p);
        }
    }

    // Starts after the four version bytes and returns the position of the class count, which
    // loadTypes reads first.
    static const uint8_t* skipToInstances(const uint8_t* block) {
        const uint8_t* p = block + 4;
        auto u30 = [&p] { return PoolObject::readU30(p); };
        // Pool counts include the implicit entry 0, which is not stored: a count of 3 is followed
        // by two entries, and 0 or 1 by none.
        auto skipCounted = [&](auto&& each) {
            const uint32_t count = u30();
            for (uint32_t i = 1; i < count; ++i) each();
        };
        skipCounted([&] { u30(); });
        skipCounted([&] { u30(); });
        skipCounted([&] { p += 8; });
        // The right side is evaluated first, so p is already past the length when the length is
        // added. A string of 5 bytes with a one-byte length moves p by 6 in total.
        skipCounted([&] { p += u30(); });
        skipCounted([&] {
            ++p;
            u30();
        });
        skipCounted([&] {
            // The count inside a namespace set is literal, unlike the pool counts, so all n
            // entries are read.
            for (uint32_t n = u30(); n > 0; --n) u30();
        });
        skipCounted([&] {
            // The kind byte decides how many numbers follow: two, one or three for the listed
            // kinds. Any other kind is taken to have none.
            switch (*p++) {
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
                case 0x1D:
                    u30();
                    u30();
                    u30();
                    break;
                default:
                    break;
            }
        });
        // Method and metadata counts are literal too, with no implicit first entry.
        for (uint32_t n = u30(); n > 0; --n) {
            const uint32_t params = u30();
            u30();
            for (uint32_t i = 0; i < params; ++i) u30();
            u30();
            const uint8_t flags = *p++;
            // Default values have their own count, each being an index and a kind byte, and come
            // before the parameter names.
            if (flags & 0x08)
                for (uint32_t i = u30(); i > 0; --i) {
                    u30();
                    ++p;
                }
            // Parameter names have no count; there is one for each parameter.
            if (flags & 0x80)
                for (uint32_t i = 0; i < params; ++i) u30();
        }
        for (uint32_t n = u30(); n > 0; --n) {
            u30();
            // Each metadata item takes two numbers, a key and a value.
            for (uint32_t i = u30(); i > 0; --i) {
                u30();
                u30();
            }
        }
        return p;
    }
};

// Three classes and an interface:
//   interface IShape { function area(): Number; function get name(): String }
//   class Base implements IShape { var count:int, label:String, ratio:Number, flag:Boolean,
//       anything:*; const limit:uint; area(); get name(); describe() }
//   class Middle extends Base { var extra:Number, tag:Object; override describe();
//       set name(v:String); scale() }
//   dynamic class Leaf extends Middle { var b:Boolean; override describe(); override get name() }
// Each test may add traits to a class before the block is written.
class TraitsHierarchyTest : public TraitsTest {
public:
    // Public: the tables of changes below edit the fixture through a reference.
    enum Class { kIShape, kBase, kMiddle, kLeaf };

    void SetUp() override {
        TraitsTest::SetUp();
        declareHierarchy();
    }
    // Starts a new block with the hierarchy declared and nothing written.
    void declareHierarchy() {
        // Indexes from the old writer mean nothing in the new one, so every saved index is
        // assigned again below.
        w = abcgen::AbcWriter();
        classes.clear();
        // Has to come before any use of q, which builds its names in this namespace.
        pub = w.namespaceEntry(abcgen::NamespaceKind::Package, "");
        shapeNs = w.namespaceEntry(abcgen::NamespaceKind::Namespace, "shapes:IShape");
        // The order must match enum Class, which indexes both this list and the loaded types, and
        // must keep bases ahead of subclasses for the lookup in loadTypes.
        for (const char* name : {"IShape", "Base", "Middle", "Leaf"}) {
            classes.push_back({});
            classes.back().instance.name = q(name);
            // Each type gets initializers of its own, because loading binds an initializer to the
            // one type it belongs to.
            classes.back().instance.initializer = method();
            classes.back().classInfo.initializer = method();
        }
        // The references taken from here on stay valid because all four entries are already in the
        // vector; adding another while they are in use could move them.
        auto& shape = classes[kIShape].instance;
        shape.flags = abcgen::InstanceFlag::Interface | abcgen::InstanceFlag::Sealed;
        // The interface's methods are named in its own namespace, while Base declares area and
        // name in the public one.
        shape.traits = {abcgen::Trait::method(w.qname(shapeNs, "area"), method({}, q("Number"))),
                        abcgen::Trait::getter(w.qname(shapeNs, "name"), method({}, q("String")))};

        auto& base = classes[kBase].instance;
        base.superName = q("Object");
        base.flags = abcgen::InstanceFlag::Sealed;
        base.interfaces = {q("IShape")};
        baseArea = method({}, q("Number"));
        baseGetName = method({}, q("String"));
        baseDescribe = method();
        // Type 0, used for anything, is the untyped case.
        base.traits = {abcgen::Trait::slot(q("count"), q("int")),
                       abcgen::Trait::slot(q("label"), q("String")),
                       abcgen::Trait::slot(q("ratio"), q("Number")),
                       abcgen::Trait::slot(q("flag"), q("Boolean")),
                       abcgen::Trait::slot(q("anything"), 0),
                       abcgen::Trait::constant(q("limit"), q("uint")),
                       abcgen::Trait::method(q("area"), baseArea),
                       abcgen::Trait::getter(q("name"), baseGetName),
                       abcgen::Trait::method(q("describe"), baseDescribe)};

        auto& middle = classes[kMiddle].instance;
        middle.superName = q("Base");
        middle.flags = abcgen::InstanceFlag::Sealed;
        middleDescribe = method();
        middleSetName = method({q("String")}, q("void"));
        middleScale = method();
        // Base has only a getter for name, so this setter is a new accessor and has no override
        // attribute; describe replaces Base's method and has one.
        middle.traits = {
            abcgen::Trait::slot(q("extra"), q("Number")), abcgen::Trait::slot(q("tag"), q("Object")),
            abcgen::Trait::method(q("describe"), middleDescribe, abcgen::TraitAttribute::Override),
            abcgen::Trait::setter(q("name"), middleSetName), abcgen::Trait::method(q("scale"), middleScale)};

        auto& leaf = classes[kLeaf].instance;
        leaf.superName = q("Middle");
        leafDescribe = method();
        leafGetName = method({}, q("String"));
        // The getter overrides the one from Base, two levels up, since Middle adds only the
        // setter.
        leaf.traits = {abcgen::Trait::slot(q("b"), q("Boolean")),
                       abcgen::Trait::method(q("describe"), leafDescribe, abcgen::TraitAttribute::Override),
                       abcgen::Trait::getter(q("name"), leafGetName, abcgen::TraitAttribute::Override)};
    }

    uint32_t q(const char* name) { return w.qname(pub, name); }
    uint32_t method(std::vector<uint32_t> params = {}, uint32_t returnType = 0) {
        abcgen::MethodSignature signature;
        signature.paramTypes = std::move(params);
        signature.returnType = returnType;
        return w.addMethod(signature);
    }
    // Classes reach the writer only here, so edits must be made beforehand. Another block needs
    // declareHierarchy first, or the same classes would be added to this writer twice.
    Loaded build() {
        for (auto& entry : classes) w.addClass(entry.instance, entry.classInfo);
        return loadTypes(w);
    }
    // The index must come from the writer that produced this block, such as one of the saved
    // method indexes below.
    MethodInfo* methodAt(const Loaded& loaded, uint32_t index) { return loaded.pool->methods.get(index); }

    struct ClassEntry {
        abcgen::InstanceInfo instance;
        abcgen::ClassInfo classInfo;
    };
    abcgen::AbcWriter w;
    uint32_t pub = 0;
    uint32_t shapeNs = 0;
    std::vector<ClassEntry> classes;
    uint32_t baseArea = 0, baseGetName = 0, baseDescribe = 0;
    uint32_t middleDescribe = 0, middleSetName = 0, middleScale = 0;
    uint32_t leafDescribe = 0, leafGetName = 0;
};

}  // namespace Quenvar
