#pragma once

// A small block that uses every section, shared by the writer and fault tests.
// The expected bytes are written out by hand from the block layout.

#include <cstdint>
#include <vector>

#include "tools/abc/AbcWriter.h"

namespace abcgen::test {

inline AbcWriter smallBlock() {
    AbcWriter w;
    uint32_t pkg = w.namespaceEntry(NamespaceKind::Package, "");
    uint32_t nameA = w.qname(pkg, "A");
    uint32_t nameX = w.qname(pkg, "x");
    uint32_t intType = w.qname(pkg, "int");
    uint32_t priv = w.privateNamespace("A");
    uint32_t prot = w.namespaceEntry(NamespaceKind::Protected, "A");
    uint32_t set = w.namespaceSet({pkg, priv});
    uint32_t nameM = w.multiname(w.string("m"), set);
    uint32_t vectorOfInt = w.typeName(w.qname(pkg, "Vector"), intType);
    w.rtqnameL();
    DefaultValue minusOne = w.intDefault(-1);
    DefaultValue allBits = w.uintDefault(0xFFFFFFFF);
    DefaultValue one = w.doubleDefault(1.0);

    MethodSignature iinit;
    iinit.paramTypes = {intType, 0};
    iinit.optionals = {minusOne, DefaultValue::null()};
    iinit.paramNames = {w.string("x"), w.string("m")};
    uint32_t instanceInit = w.addMethod(iinit);
    uint32_t classInit = w.addMethod({});
    MethodSignature getM;
    getM.returnType = vectorOfInt;
    getM.flags = MethodFlag::NeedActivation;
    uint32_t getter = w.addMethod(getM);
    uint32_t scriptInit = w.addMethod({});

    uint32_t meta = w.addMetadata("Meta", {{"k", "v"}});

    InstanceInfo instance;
    instance.name = nameA;
    instance.flags = InstanceFlag::Sealed;
    instance.protectedNamespace = prot;
    instance.initializer = instanceInit;
    instance.traits.push_back(Trait::slot(nameX, intType, minusOne));
    Trait get = Trait::getter(nameM, getter, TraitAttribute::Final);
    get.metadata = {meta};
    instance.traits.push_back(get);
    ClassInfo statics;
    statics.initializer = classInit;
    statics.traits.push_back(Trait::constant(w.qname(pkg, "MAX"), 0, allBits));
    statics.traits.push_back(Trait::slot(w.qname(pkg, "y"), 0, one));
    uint32_t classA = w.addClass(instance, statics);

    w.addScript({scriptInit, {Trait::classTrait(nameA, classA)}});

    MethodBody scriptBody;
    scriptBody.method = scriptInit;
    scriptBody.maxStack = 2;
    scriptBody.localCount = 1;
    scriptBody.initScopeDepth = 1;
    scriptBody.maxScopeDepth = 2;
    scriptBody.code = {0xD0, 0x30, 0x47};
    scriptBody.exceptions.push_back({0, 1, 2, intType, nameX});
    w.addBody(scriptBody);

    MethodBody getterBody;
    getterBody.method = getter;
    getterBody.maxStack = 1;
    getterBody.localCount = 1;
    getterBody.initScopeDepth = 0;
    getterBody.maxScopeDepth = 1;
    getterBody.code = {0x47};
    getterBody.traits.push_back(Trait::slot(nameX, 0));
    w.addBody(getterBody);
    return w;
}

// Section by section, as the layout orders them.
inline const std::vector<uint8_t> smallBlockBytes = {
    0x10, 0x00, 0x2E, 0x00,                                // minor 16, major 46
    0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F,                    // ints: -1
    0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F,                    // uints: 4294967295
    0x02, 0,    0,    0,    0,    0,    0,    0xF0, 0x3F,  // doubles: 1.0
    0x0C,                                                  // strings: 11 entries
    0x00,                                                  // 1 ""
    0x01, 'A',                                             // 2
    0x01, 'x',                                             // 3
    0x03, 'i',  'n',  't',                                 // 4
    0x01, 'm',                                             // 5
    0x06, 'V',  'e',  'c',  't',  'o',  'r',               // 6
    0x04, 'M',  'e',  't',  'a',                           // 7
    0x01, 'k',                                             // 8
    0x01, 'v',                                             // 9
    0x03, 'M',  'A',  'X',                                 // 10
    0x01, 'y',                                             // 11
    0x04, 0x16, 0x01, 0x05, 0x02, 0x18, 0x02,  // namespaces: public "", private "A", protected "A"
    0x02, 0x02, 0x01, 0x02,                    // namespace sets: {1, 2}
    0x0A,                                      // multinames: 9 entries
    0x07, 0x01, 0x02,                          // 1 QName ::A
    0x07, 0x01, 0x03,                          // 2 QName ::x
    0x07, 0x01, 0x04,                          // 3 QName ::int
    0x09, 0x05, 0x01,                          // 4 Multiname m in set 1
    0x07, 0x01, 0x06,                          // 5 QName ::Vector
    0x1D, 0x05, 0x01, 0x03,                    // 6 TypeName Vector.<int>
    0x11,                                      // 7 RTQNameL
    0x07, 0x01, 0x0A,                          // 8 QName ::MAX
    0x07, 0x01, 0x0B,                          // 9 QName ::y
    0x04,                                      // methods: 4
    0x02, 0x00, 0x03, 0x00, 0x00, 0x88,        // 0: (int, *), no name, optionals and names
    0x02, 0x01, 0x03, 0x0C, 0x0C,              //    = int 1, = null
    0x03, 0x05,                                //    named x, m
    0x00, 0x00, 0x00, 0x00,                    // 1
    0x00, 0x06, 0x00, 0x02,                    // 2: returns Vector.<int>, needs activation
    0x00, 0x00, 0x00, 0x00,                    // 3
    0x01, 0x07, 0x01, 0x08, 0x09,              // metadata: Meta(k="v")
    0x01,                                      // classes: 1
    0x01, 0x00, 0x09, 0x03, 0x00, 0x00,        // A, no base, sealed + protected ns 3, no interfaces, iinit 0
    0x02,                                      //   2 traits
    0x02, 0x00, 0x00, 0x03, 0x01, 0x03,        //   slot x:int = int 1
    0x04, 0x52, 0x00, 0x02, 0x01, 0x00,        //   final getter m, method 2, metadata [0]
    0x01, 0x02,                                // class: cinit 1, 2 traits
    0x08, 0x06, 0x00, 0x00, 0x01, 0x04,        //   const MAX = uint 1
    0x09, 0x00, 0x00, 0x00, 0x01, 0x06,        //   slot y = double 1
    0x01, 0x03, 0x01, 0x01, 0x04, 0x00, 0x00,  // scripts: init 3, class trait A -> class 0
    0x02,                                      // bodies: 2
    0x03, 0x02, 0x01, 0x01, 0x02, 0x03, 0xD0, 0x30, 0x47,  // method 3, code
    0x01, 0x00, 0x01, 0x02, 0x03, 0x02, 0x00,              //   one handler (int, x), no traits
    0x02, 0x01, 0x01, 0x00, 0x01, 0x01, 0x47,              // method 2, code
    0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00,              //   no handlers, activation slot x
};

}  // namespace abcgen::test
