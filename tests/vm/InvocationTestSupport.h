#pragma once
// A core with an execution manager and the generated test blocks loaded into one
// domain: the small builtin block (which fills the core's builtin types), the Glue
// block (natives and compiled methods whose C++ the tests define) and the Calls block
// (bytecode methods). Environments are made over a VTable of the method's declaring
// type, as running code makes them.

#include <cstring>
#include <string>
#include <vector>

#include "CallsCode.h"
#include "GlueCode.h"
#include "GluePackage.test.glue.h"
#include "GlueScripts.h"
#include "MiniBuiltinCode.h"
#include "tests/vm/GlueNatives.h"
#include "tests/vm/ScriptObjectTestSupport.h"
#include "vm/abc/AbcParser.h"
#include "vm/abc/BlockNatives.h"
#include "vm/abc/CodeBuffer.h"
#include "vm/abc/PoolObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/exec/ExecutionManager.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/methods/MethodSignature.h"
#include "vm/runtime/Domain.h"
#include "vm/runtime/ScopeChain.h"
#include "vm/runtime/ScopeTypeChain.h"

namespace Quenvar {

class InvocationTest : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        core->execMgrInterface = core->createExecMgr();
        manager = ExecutionManager::fromCore(core);
        domain = keep(Domain::create(core, nullptr));
    }
    void TearDown() override {
        core->execMgrInterface = nullptr;
        ScriptObjectTest::TearDown();
    }

    // An Array class, for the rest arrays and array literals running code creates.
    void installArrayClass() {
        arrayType = newType("Array", objectType, kDynamicType, {}, sizeof(ArrayObject));
        arrayType->setBuiltinType(kBuiltinTypeArray);
        Traits* classType = newType("Array$", nullptr, kSealed, {}, sizeof(ArrayClass), Traits::kClassRole);
        classType->setInstanceTraits(arrayType);
        VTable* classVTable = vtableOf(classType);
        classVTable->setIvtable(vtableOf(arrayType));
        toplevel->setBuiltinClass(ArrayClass::kClassId, keep(new (gc, 0) ArrayClass(classVTable)));
    }
    Traits* arrayType = nullptr;

    template <class Block>
    PoolObject* load(const CompiledBlockRecord& record, const char* const* uris,
                     const NativeMethodEntry* methods, const NativeClassEntry* classes) {
        BlockNatives natives(core, uris, &record, Block::methodCount, Block::classCount);
        if (methods) natives.fillMethods(methods);
        if (classes) natives.fillClasses(classes);
        CodeBuffer* code = keep(new (gc) CodeBuffer(record.abc, size_t(record.abcLength)));
        return keep(AbcParser::decodeAbc(core, code, toplevel, domain, &natives, 0));
    }
    // The small builtin block, then the Glue and Calls blocks over it.
    void loadBlocks() {
        namespace MB = abcblock::MiniBuiltin;
        namespace G = abcblock::Glue;
        namespace C = abcblock::Calls;
        load<MiniBuiltinCounts>(MB::record, MB::versionedURIs, MB::nativeMethods, MB::nativeClasses);
        glue = load<GlueCounts>(G::record, G::versionedURIs, G::nativeMethods, G::nativeClasses);
        calls = load<CallsCounts>(C::record, C::versionedURIs, nullptr, nullptr);
    }

    MethodInfo* glueMethod(uint32_t index) { return glue->methods.get(index); }
    MethodInfo* callsMethod(uint32_t index) { return calls->methods.get(index); }
    Traits* resolved(Traits* type) {
        type->resolve(toplevel);
        return type;
    }
    Traits* callsInstanceType(uint32_t classIndex) {
        return resolved(calls->classTraits.get(classIndex)->instanceTraits());
    }
    Traits* callsClassType(uint32_t classIndex) { return resolved(calls->classTraits.get(classIndex)); }

    // An environment of `method` under a scope of its declaring type, which captures no
    // scopes when it had no scope of its own, so the method can be verified.
    MethodEnv* envOf(MethodInfo* method) {
        Traits* declarer = method->declaringTraits();
        if (declarer) resolved(declarer);
        if (declarer && !declarer->declaringScope()) {
            Traits* const none[] = {nullptr};
            declarer->setDeclaringScope(ScopeTypeChain::createExplicit(gc, declarer, none));
        }
        VTable* vtable = vtableOf(declarer);
        ScopeChain* scope = keep(ScopeChain::create(gc, vtable, nullptr, nullptr, nullptr, nullptr));
        method->resolveSignature(toplevel);
        return keep(new (gc) MethodEnv(method, scope));
    }
    // A linked VTable of `type` over linked VTables of its bases, as running code has them.
    VTable* linkedVTableOf(Traits* type) {
        resolved(type);
        VTable* base = type->base() ? linkedVTableOf(type->base()) : nullptr;
        VTable* vtable = keep(VTable::create(type, base, toplevel));
        vtable->resolve(keep(ScopeChain::create(gc, vtable, nullptr, nullptr, nullptr, nullptr)));
        return vtable;
    }
    // A fresh instance of a resolved type, its slots all zero.
    ScriptObject* instanceOf(Traits* type) {
        resolved(type);
        return keep(makeObject(vtableOf(type)));
    }
    GlueObject* newGlue() {
        VTable* vtable = vtableOf(newType("Glue", objectType, kSealed, {}, sizeof(GlueObject)));
        return keep(new (gc, 0) GlueObject(vtable));
    }
    Traits* builtin(BuiltinTypeCode code) { return core->builtinTraits[code - 1]; }
    Atom text(const char* value) { return stringToAtom(interned(value)); }
    Atom number(double value) { return core->doubleToAtom(value); }

    static uint64_t bits(double value) {
        uint64_t word;
        std::memcpy(&word, &value, sizeof word);
        return word;
    }
    static uint64_t pointer(const void* p) { return reinterpret_cast<uint64_t>(p); }

    ExecutionManager* manager = nullptr;
    Domain* domain = nullptr;
    PoolObject* glue = nullptr;
    PoolObject* calls = nullptr;

private:
    struct MiniBuiltinCounts {
        static constexpr uint32_t methodCount = abcblock::MiniBuiltin::methodCount;
        static constexpr uint32_t classCount = abcblock::MiniBuiltin::classCount;
    };
    struct GlueCounts {
        static constexpr uint32_t methodCount = abcblock::Glue::methodCount;
        static constexpr uint32_t classCount = abcblock::Glue::classCount;
    };
    struct CallsCounts {
        static constexpr uint32_t methodCount = abcblock::Calls::methodCount;
        static constexpr uint32_t classCount = abcblock::Calls::classCount;
    };
};

}  // namespace Quenvar
