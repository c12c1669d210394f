#pragma once
// A core with the script-object model installed, a toplevel whose builtin error
// classes are stand-ins, and makers of types, VTables and objects laid out the way a
// resolved type lays them out. Everything the tests hold lives in a reference-counting
// root block, so reaps and collections that ignore the stack leave it alone.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/QuietDebugger.h"
#include "tests/support/RaisedError.h"
#include "tests/vm/StringTestSupport.h"
#include "vm/abc/Traits.h"
#include "vm/abc/TraitsBindings.h"
#include "vm/abc/VTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/ScriptObjectModel.h"
#include "vm/runtime/Toplevel.h"

namespace Quenvar {

// What an error class makes: the message and the id it was constructed with, and the
// builtin class id of its class.
class TestError : public ScriptObject {
public:
    TestError(VTable* vtable, int classId, Atom message, Atom errorId)
        : ScriptObject(vtable, nullptr), classId(classId), errorId(int32_t(atomInteger(errorId))) {
        this->message = atomString(message);
    }
    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        ScriptObject::gcTrace(gc, cursor);
        gc->traceObjectPointer(message);
        return false;
    }

    Zunder::RCMember<String> message;
    int classId;
    int32_t errorId;
};

class TestErrorClass : public ScriptObject {
public:
    TestErrorClass(VTable* vtable, VTable* instanceVTable, int classId)
        : ScriptObject(vtable, nullptr), m_instanceVTable(instanceVTable), m_classId(classId) {}
    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        ScriptObject::gcTrace(gc, cursor);
        gc->traceObjectPointer(m_instanceVTable);
        return false;
    }
    Atom construct(int argc, Atom* argv) override {
        EXPECT_EQ(argc, 2);
        EXPECT_EQ(argv[0], kNullObjectAtom);
        const size_t extra = m_instanceVTable->traits()->totalSize() - sizeof(TestError);
        return (new (Zunder::GC::gcOf(this), extra) TestError(m_instanceVTable, m_classId, argv[1], argv[2]))
            ->toAtom();
    }

private:
    Zunder::GCMember<VTable> m_instanceVTable;
    int m_classId;
};

// A function that answers every call with a fixed value and remembers its receiver.
class TestFunction : public ScriptObject {
public:
    TestFunction(VTable* vtable, Atom result) : ScriptObject(vtable, nullptr) {
        AvmCore::atomWriteBarrierInit(Zunder::GC::gcOf(this), this, &m_result, result);
    }
    ~TestFunction() override {
        AvmCore::atomWriteBarrierClear(&m_result);
        AvmCore::atomWriteBarrierClear(&m_receiver);
    }
    bool gcTrace(Zunder::GC* gc, size_t cursor) override {
        ScriptObject::gcTrace(gc, cursor);
        gc->traceAtom(m_result);
        gc->traceAtom(m_receiver);
        return false;
    }
    Atom call(int /*argc*/, Atom* argv) override {
        ++calls;
        AvmCore::atomWriteBarrier(Zunder::GC::gcOf(this), this, &m_receiver, argv[0]);
        return m_result;
    }
    Atom receiver() const { return m_receiver; }

    int calls = 0;

private:
    Atom m_result = 0;
    Atom m_receiver = 0;
};

// A script object that counts its destruction.
class CountedObject : public ScriptObject {
public:
    CountedObject(VTable* vtable, ScriptObject* delegate, int* destroyed)
        : ScriptObject(vtable, delegate), m_destroyed(destroyed) {}
    ~CountedObject() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

class ScriptObjectTest : public CoreTest {
protected:
    enum TypeFlags : uint32_t { kSealed = 0, kDynamicType = 1, kDictionaryType = 2 };
    struct SlotDeclaration {
        Traits* type;
        SlotStorageKind kind;
    };
    void SetUp() override {
        CoreTest::SetUp();
        model.install(core);
        // With a debugger attached, messages carry their texts and arguments.
        core->debugger = testsupport::quietDebugger(core);
        m_kept = static_cast<void**>(gc->allocRCRoot(kKeptCount * sizeof(void*)));
        toplevel = keep(new (gc) Toplevel(core));
        objectType = newType("Object", nullptr, kDynamicType);
        objectType->setBuiltinType(kBuiltinTypeObject);
        objectVTable = vtableOf(objectType);
        Traits* errorType = newType("TestError", objectType, kSealed, {}, sizeof(TestError));
        Traits* errorClassType =
            newType("TestError$", nullptr, kSealed, {}, sizeof(TestErrorClass), Traits::kClassRole);
        errorClassType->setInstanceTraits(errorType);
        for (int classId :
             {Toplevel::kErrorClass, Toplevel::kRangeErrorClass, Toplevel::kReferenceErrorClass,
              Toplevel::kTypeErrorClass, Toplevel::kVerifyErrorClass, Toplevel::kArgumentErrorClass}) {
            VTable* classVTable = vtableOf(errorClassType);
            VTable* instanceVTable = vtableOf(errorType);
            auto* errorClass = new (gc, 0) TestErrorClass(classVTable, instanceVTable, classId);
            toplevel->setBuiltinClass(classId, errorClass);
        }
        functionType = newType("Function", objectType, kSealed, {}, sizeof(TestFunction));
        functionType->setBuiltinType(kBuiltinTypeFunction);
    }
    void TearDown() override {
        core->debugger = nullptr;
        gc->freeRCRoot(m_kept);
        CoreTest::TearDown();
    }

    template <class T>
    T* keep(T* object) {
        if (m_keptCount == kKeptCount) ADD_FAILURE() << "too many kept objects";
        m_kept[m_keptCount++] = object;
        return object;
    }

    String* interned(const std::string& text) {
        return keep(core->internStringLatin1(text.c_str(), int32_t(text.size())));
    }
    Atom name(const std::string& text) { return stringToAtom(interned(text)); }
    Namespace* publicNs() { return core->publicNamespace; }
    Namespace* ns(const char* uri, Namespace::Kind kind = Namespace::kPublic) {
        return keep(core->internNamespace(core->newNamespaceForURI(interned(uri), kind)));
    }

    // A type laid out as resolving does: new slots start where the base's slot area
    // ends (its table's offset, else its total size); 32-bit slots first, then pointer
    // slots, then doubles; the dynamic table (16 bytes) after them at a multiple of 8.
    Traits* newType(const char* typeName, Traits* base, uint32_t flags,
                    const std::vector<SlotDeclaration>& slots = {},
                    uint16_t instanceSize = sizeof(ScriptObject), Traits::Role role = Traits::kInstanceRole,
                    std::initializer_list<Traits*> interfaces = {}) {
        Traits* type = keep(Traits::create(core, base, instanceSize, 0, role, interfaces));
        if (typeName) type->setName(publicNs(), interned(typeName));
        type->setFlag(Traits::kDynamic, flags & kDynamicType);
        type->setFlag(Traits::kTableThroughPointer, flags & kDictionaryType);
        uint32_t start = instanceSize;
        if (base)
            start = std::max<uint32_t>(
                start, base->dynamicTableOffset() ? base->dynamicTableOffset() : base->totalSize());
        auto isNarrow = [](SlotStorageKind kind) { return kind >= kSlotInt && kind <= kSlotBoolean; };
        uint32_t narrow = 0, pointers = 0, doubles = 0;
        for (const SlotDeclaration& slot : slots)
            (isNarrow(slot.kind) ? narrow : slot.kind == kSlotDouble ? doubles : pointers)++;
        uint32_t narrowAt = start;
        uint32_t pointerAt = align8(narrowAt + 4 * narrow);
        uint32_t doubleAt = align8(pointerAt + 8 * pointers);
        uint32_t end = doubleAt + 8 * doubles;
        TraitsBindings* baseBindings = base ? base->getTraitsBindings() : nullptr;
        const uint32_t inherited = baseBindings ? baseBindings->slotCount() : 0;
        if (inherited || !slots.empty()) {
            TraitsBindings* bindings =
                TraitsBindings::create(gc, type, baseBindings, inherited + uint32_t(slots.size()));
            uint32_t index = inherited;
            for (const SlotDeclaration& slot : slots) {
                uint32_t& place = isNarrow(slot.kind)        ? narrowAt
                                  : slot.kind == kSlotDouble ? doubleAt
                                                             : pointerAt;
                bindings->setSlot(index++, slot.type, place, slot.kind);
                place += isNarrow(slot.kind) ? 4 : 8;
            }
            type->setTraitsBindings(bindings);
        }
        const bool baseHasTable = base && base->base() && base->dynamicTableOffset();
        if ((flags & kDynamicType) || baseHasTable) {
            const uint32_t tableAt = align8(end);
            type->setInstanceLayout(tableAt + 16, tableAt);
        } else {
            type->setInstanceLayout(align8(end), 0);
        }
        return type;
    }
    VTable* vtableOf(Traits* type) { return keep(VTable::create(type, nullptr, toplevel)); }
    // The VTable of a class type named `className` over `instanceType`, whose instances
    // the plain procedure makes, for class objects of `classSize` bytes.
    VTable* classVTableOf(Traits* instanceType, const char* className,
                          size_t classSize = sizeof(ClassClosure)) {
        Traits* classType = newType(className, nullptr, kSealed, {}, uint16_t(classSize), Traits::kClassRole);
        classType->setInstanceTraits(instanceType);
        VTable* instanceVTable = vtableOf(instanceType);
        instanceVTable->createInstanceProc = &ClassClosure::createScriptObjectProc;
        VTable* classVTable = vtableOf(classType);
        classVTable->setIvtable(instanceVTable);
        return classVTable;
    }
    // A class object of the C++ class `C` over `instanceType`.
    template <class C = ClassClosure>
    C* newClassObject(Traits* instanceType, const char* className) {
        return keep(new (gc, 0) C(classVTableOf(instanceType, className, sizeof(C))));
    }
    // Constructor arguments that allocate are made before the object's memory: the
    // collector must never meet an exactly traced object before its constructor ran.

    // Objects that the test keeps.
    ScriptObject* newObject(Traits* type, ScriptObject* delegate = nullptr) {
        return keep(makeObject(vtableOf(type), delegate));
    }
    ScriptObject* makeObject(VTable* vtable, ScriptObject* delegate = nullptr) {
        return new (gc, vtable->traits()->totalSize() - sizeof(ScriptObject)) ScriptObject(vtable, delegate);
    }
    TestFunction* newFunction(Atom result) {
        VTable* vtable = vtableOf(functionType);
        return keep(new (gc, functionType->totalSize() - sizeof(TestFunction)) TestFunction(vtable, result));
    }

    // Runs `body`, which must throw a script error, and answers what was thrown.
    template <class Body>
    Raised raised(Body&& body) {
        return raisedBy(core, body, [](Atom thrown) -> Raised {
            if (!isObjectAtom(thrown)) {
                ADD_FAILURE() << "a value that is no error object was thrown";
                return {};
            }
            auto* error = static_cast<TestError*>(atomObject(thrown));
            return {error->classId, error->errorId, textOf(error->message)};
        });
    }

    static std::string textOf(const String* string) {
        std::string text;
        for (int32_t i = 0; string && i < string->length(); ++i) text += char(string->charAt(i));
        return text;
    }
    std::string textOfAtom(Atom atom) { return textOf(core->convertToString(atom)); }
    static uint32_t align8(uint32_t offset) { return (offset + 7) & ~uint32_t(7); }

    ScriptObjectModel model;
    Toplevel* toplevel = nullptr;
    Traits* objectType = nullptr;
    VTable* objectVTable = nullptr;
    Traits* functionType = nullptr;

private:
    static constexpr size_t kKeptCount = 4096;
    void** m_kept = nullptr;
    size_t m_keptCount = 0;
};

}  // namespace Quenvar
