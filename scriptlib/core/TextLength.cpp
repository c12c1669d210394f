/*
 * Adds up the least length a join can have by walking the elements and the containers inside them.
 * checkJoin calls ofJoin, which counts separators and hands each element to ofValue; ofValue asks
 * convertedAsJoin whether a nested container converts by the builtin code and, if so, goes back to
 * ofJoin with a one-unit comma. Results are remembered by object and not dropped, so an instance
 * serves one check made before the conversion starts.
 */
#include "scriptlib/core/TextLength.h"

#include <algorithm>
#include <type_traits>

#include "BuiltinCalls.h"
#include "scriptlib/core/BodySupport.h"
#include "vm/abc/PoolObject.h"
#include "vm/abc/VTable.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/core/AvmCore.h"
#include "vm/methods/MethodEnv.h"
#include "vm/methods/MethodInfo.h"
#include "vm/runtime/ScriptObject.h"
#include "vm/runtime/Toplevel.h"

namespace abcblock::Builtin::code {

namespace {

// The method of a builtin block's function index.
MethodInfo* blockMethod(MethodEnv* env, uint32_t index) {
    // The index counts within the pool of env's own method, so env must belong to a builtin
    // method.
    return env->method()->pool()->methods.get(index);
}

}  // namespace

TextLength::TextLength(MethodEnv* env, Conversion conversion)
    : m_env(env),
      m_conversion(conversion),
      m_arrayTraits(ArrayClass::of(env->toplevel())->ivtable()->traits()),
      m_methodName(stringToAtom(env->core()->internString(
          bodies::poolString(env, conversion == kText ? strings::toString : strings::toLocaleString)))) {
    const bool text = conversion == kText;
    m_arrayMethod =
        blockMethod(env, text ? Array::closure::cinit_toString : Array::closure::cinit_toLocaleString);
    // Each kind has its own closure, so all four are kept for isOwnConversion to compare with.
    m_vectorMethods[0] = blockMethod(env, text ? AS3_vec_Vector_object::closure::cinit_toString
                                               : AS3_vec_Vector_object::closure::cinit_toLocaleString);
    m_vectorMethods[1] = blockMethod(env, text ? AS3_vec_Vector_int::closure::cinit_toString
                                               : AS3_vec_Vector_int::closure::cinit_toLocaleString);
    m_vectorMethods[2] = blockMethod(env, text ? AS3_vec_Vector_uint::closure::cinit_toString
                                               : AS3_vec_Vector_uint::closure::cinit_toLocaleString);
    m_vectorMethods[3] = blockMethod(env, text ? AS3_vec_Vector_double::closure::cinit_toString
                                               : AS3_vec_Vector_double::closure::cinit_toLocaleString);
}

int64_t TextLength::ofJoin(Atom o, uint32_t length, int64_t separator) {
    // Three elements with a separator of 2 give 4. The test for zero keeps length - 1 from
    // wrapping to 4294967295.
    int64_t total = length ? int64_t(length - 1) * separator : 0;
    ScriptObject* object = isObjectAtom(o) ? atomObject(o) : nullptr;
    if (!object) return std::min(total, kLimit);
    AvmCore::checkStack(m_env->core(), m_env);
    if (ArrayObject* array = object->asArray()) {
        if (!array->isDense()) return std::min(total, kLimit);
        const uint32_t first = uint32_t(array->denseStart());
        // With a dense start of 2, ten dense entries and a length of 5, min(10, 5 - 2) leaves
        // indexes 2 to 4. The inner min gives 0 when the start lies past the length.
        const uint32_t entries =
            std::min<uint64_t>(array->getDenseLength(), uint64_t(length) - std::min(first, length));
        for (uint32_t i = 0; i < entries && total < kLimit; ++i)
            total += ofValue(array->denseElement(first + i));
    } else if (auto* objects = dynamic_cast<ObjectVectorObject*>(object)) {
        const uint32_t entries = std::min(objects->getLength(), length);
        for (uint32_t i = 0; i < entries && total < kLimit; ++i)
            total += ofValue(objects->getUintProperty(i));
    } else if (auto* numbers = dynamic_cast<VectorBaseObject*>(object); numbers && m_conversion == kText) {
        // Every number's text has a unit at least.
        total += std::min(numbers->getLength(), length);
    }
    return std::min(total, kLimit);
}

void TextLength::checkJoin(Atom o, uint32_t length, int64_t separator) {
    if (ofJoin(o, length, separator) >= kLimit) ::Quenvar::String::lengthTooLarge();
}

int64_t TextLength::ofValue(Atom value) {
    if (!value) return 0;  // a hole
    if (isStringAtom(value)) return m_conversion == kText ? atomString(value)->length() : 0;
    ScriptObject* object = convertedAsJoin(value);
    if (!object) return 0;
    // Zero while it is measured: an object that holds itself adds nothing more.
    const auto [known, fresh] = m_measured.try_emplace(object, 0);
    // With b = ["xy", "xy"], b measures 2 + 1 + 2 = 5, and [b, b] measures 5 + 1 + 5 = 11 while
    // walking b once.
    if (!fresh) return known->second;
    const int64_t length = ofJoin(value, object->getLengthProperty(), 1);
    // Looked up again because nested measuring may have grown the map, and a rehash invalidates
    // the iterator `known`.
    m_measured[object] = length;
    return length;
}

// An Array of the class itself finds its conversion among its own and its prototypes'
// dynamic properties, a Vector (whose class is final and keeps no dynamic property of
// its own) among its prototypes'; reading them runs no code.
ScriptObject* TextLength::convertedAsJoin(Atom value) {
    if (!isObjectAtom(value)) return nullptr;
    ScriptObject* object = atomObject(value);
    if (ArrayObject* array = object->asArray()) {
        // A subclass has other traits and may convert in its own way, so it counts as empty.
        if (array->traits() != m_arrayTraits) return nullptr;
        return isOwnConversion(array->getAtomProperty(m_methodName), false) ? array : nullptr;
    }
    if (!dynamic_cast<VectorBaseObject*>(object)) return nullptr;
    // The nearest definition decides: a replaced conversion ends the search with null even if the
    // builtin one lies further up.
    for (ScriptObject* prototype = object->getDelegate(); prototype; prototype = prototype->getDelegate()) {
        Atom method = kUndefinedAtom;
        if (prototype->findDynamicProperty(m_methodName, method))
            return isOwnConversion(method, true) ? object : nullptr;
    }
    return nullptr;
}

bool TextLength::isOwnConversion(Atom method, bool vector) const {
    MethodEnv* callEnv = isObjectAtom(method) ? atomObject(method)->getCallMethodEnv() : nullptr;
    if (!callEnv) return false;
    // Methods are compared, not function objects, so another closure over the same builtin method
    // also matches.
    if (!vector) return callEnv->method() == m_arrayMethod;
    return std::find(std::begin(m_vectorMethods), std::end(m_vectorMethods), callEnv->method()) !=
           std::end(m_vectorMethods);
}

}  // namespace abcblock::Builtin::code
