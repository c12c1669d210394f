/*
 * Converts values in both directions between script atoms and telemetry values.
 * atomToTelemetryValue copies a script value into telemetry objects and files them in the caller's
 * table, so a script object met again yields the same telemetry object, and objects that refer
 * back to each other are joined in a cycle group. telemetryValueToAtom builds script objects, with
 * a map that lasts for one call. Both directions register a container before converting its
 * contents; without that a cycle would recurse without end. Reading and setting properties can run
 * script code, which may throw.
 */
#include "devtools/telemetry/TelemetryScriptValues.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "devtools/telemetry/TelemetryObject.h"
#include "vm/abc/Traits.h"
#include "vm/builtins/amf/Amf3TraitsInfo.h"
#include "vm/builtins/amf/Amf3Writer.h"
#include "vm/builtins/bytes/ByteArrayClass.h"
#include "vm/builtins/bytes/ByteArrayObject.h"
#include "vm/builtins/date/DateClass.h"
#include "vm/builtins/date/DateObject.h"
#include "vm/builtins/dictionary/DictionaryObject.h"
#include "vm/builtins/objects/ArrayClass.h"
#include "vm/builtins/objects/ArrayObject.h"
#include "vm/builtins/objects/VectorObject.h"
#include "vm/builtins/xml/XMLObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Utf8StringHolder.h"
#include "vm/exec/ScriptCalls.h"
#include "vm/runtime/ClassClosure.h"
#include "vm/runtime/Exception.h"
#include "vm/runtime/ExceptionFrame.h"
#include "vm/runtime/ScriptThrow.h"
#include "vm/runtime/Toplevel.h"

namespace coreplayer {

using namespace Quenvar;

namespace {

bool isFunction(Atom value) {
    return isObjectAtom(value) && isFunctionObject(atomObject(value));
}

// A script object's properties as they were when it was converted: its sealed members
// under its class's alias, then its dynamic members.
class TelemetryScriptObject final : public TelemetryObject {
public:
    TelemetryScriptObject(std::string alias, uint32_t sealedCount, bool dynamic)
        : m_traits(std::move(alias), sealedCount, dynamic) {}
    const TelemetryTraits* traits() const override { return &m_traits; }
    // sealed must hold one value for each name given to addMember, in the same order, since only
    // the position links the two.
    void writeSealedMembers(TelemetryWriter& writer) const override {
        for (const TelemetryValue& value : sealed) value.write(writer);
    }
    // Each call moves the cursor to the next entry. With two entries the calls give the first
    // name, the second, then null, which also rewinds the cursor so that the names can be walked
    // again. The pointer belongs to the entry and is valid while dynamic is unchanged.
    const char* nextDynamicName() override {
        if (size_t(m_cursor + 1) >= dynamic.size()) {
            m_cursor = -1;
            return nullptr;
        }
        return dynamic[size_t(++m_cursor)].first.c_str();
    }
    // Writes the value of the name last returned, and nothing before the first name or after the
    // end.
    void writeCurrentDynamicValue(TelemetryWriter& writer) const override {
        if (m_cursor >= 0 && size_t(m_cursor) < dynamic.size())
            dynamic[size_t(m_cursor)].second.write(writer);
    }
    bool isTransient() const override { return false; }
    void dropReferences() override {
        sealed.clear();
        dynamic.clear();
    }
    void addMember(const char* name) { m_traits.addMemberName(name); }

    std::vector<TelemetryValue> sealed;
    std::vector<std::pair<std::string, TelemetryValue>> dynamic;

private:
    TelemetryStreamTraits m_traits;
    int32_t m_cursor = -1;
};

}  // namespace

TelemetryConversionTable::TelemetryConversionTable() = default;

TelemetryConversionTable::~TelemetryConversionTable() {
    clear();
}

void TelemetryConversionTable::clear() {
    // After a conversion that threw, a cycle group may still be open: completing it
    // leaves its count at the table's references, which the releases below end.
    m_inProgress.clear();
    if (TelemetryCycleGroup* group = m_group) {
        m_group = nullptr;
        group->complete();
    }
    std::unordered_map<Atom, TelemetryRefObject*> built;
    // The map is swapped out first, so the member is already empty while the releases run.
    built.swap(m_built);
    for (auto& [atom, object] : built) object->release();
    m_keep.reset();
}

// One conversion from script to telemetry. convert handles plain values itself and passes objects
// to complex, which looks in the table before it builds anything.
class TelemetryValueBuilder {
public:
    TelemetryValueBuilder(Toplevel* toplevel, TelemetryConversionTable& table, bool dictionariesAsObjects)
        : m_toplevel(toplevel),
          m_core(toplevel->core()),
          m_table(table),
          m_dictionariesAsObjects(dictionariesAsObjects) {}

    TelemetryValue convert(Atom value) {
        if (isBooleanAtom(value)) return TelemetryValue::boolean(atomBoolean(value));
        if (isIntegerAtom(value)) {
            const int64_t integer = atomInteger(value);
            // Integer atoms can be wider than 32 bits: 3,000,000,000 goes out as a double.
            if (integer >= INT32_MIN && integer <= INT32_MAX)
                return TelemetryValue::integer(int32_t(integer));
            return TelemetryValue::number(double(integer));
        }
        if (isDoubleAtom(value)) return TelemetryValue::number(atomDouble(value));
        if (isStringAtom(value) && !isNullAtom(value))
            return TelemetryValue::string(utf8Copy(atomString(value)).c_str());
        // Undefined, null and functions all become Null, including the null string that the test
        // above let through.
        if (!isObjectAtom(value) || isNullAtom(value) || isFunction(value)) return TelemetryValue::null();
        TelemetryValueType type = TelemetryValueType::Null;
        TelemetryRefObject* object = complex(atomObject(value), type);
        return TelemetryValue::object(type, object);
    }

private:
    TelemetryRefObject* complex(ScriptObject* object, TelemetryValueType& type) {
        const Atom key = object->toAtom();
        // A script object already in the table isn't read again: its telemetry object is returned
        // as first built.
        auto found = m_table.m_built.find(key);
        if (found != m_table.m_built.end()) {
            TelemetryRefObject* built = found->second;
            type = built->kind();
            if (type == TelemetryValueType::Xml && static_cast<TelemetryXml*>(built)->isDocument)
                type = TelemetryValueType::XmlDocument;
            referTo(built);
            return built;
        }
        // The special classes are tested first, and what matches none of them is sent as a plain
        // object. Those whose content holds no references, such as dates and byte arrays, are
        // filed straight away and never enter the in-progress list.
        if (ScriptObject* xml = m_core->asXML(key)) {
            type = TelemetryValueType::Xml;
            return file(key, new TelemetryXml(
                                 utf8Copy(atomString(static_cast<XMLObject*>(xml)->toXMLString())), false));
        }
        if (auto* date = dynamic_cast<DateObject*>(object)) {
            type = TelemetryValueType::Date;
            return file(key, new TelemetryDate(date->value().time()));
        }
        if (ArrayObject* array = object->asArray()) {
            type = TelemetryValueType::Array;
            return convertArray(array);
        }
        if (auto* bytes = dynamic_cast<ByteArrayObject*>(object)) {
            type = TelemetryValueType::ByteArray;
            ByteArray& source = bytes->byteArray();
            auto* copy = new TelemetryByteArray;
            if (source.length()) copy->append(source.readableArray(), source.length());
            return file(key, copy);
        }
        // When dictionaries are to go out as objects, a dictionary falls through the vector tests
        // to convertObject.
        if (auto* dictionary = dynamic_cast<DictionaryObject*>(object);
            dictionary && !m_dictionariesAsObjects) {
            type = TelemetryValueType::Dictionary;
            return convertDictionary(dictionary);
        }
        if (auto* ints = dynamic_cast<IntVectorObject*>(object)) {
            type = TelemetryValueType::VectorInt;
            return file(key, scalarVector<TelemetryVectorInt>(ints));
        }
        if (auto* uints = dynamic_cast<UIntVectorObject*>(object)) {
            type = TelemetryValueType::VectorUint;
            return file(key, scalarVector<TelemetryVectorUint>(uints));
        }
        if (auto* doubles = dynamic_cast<DoubleVectorObject*>(object)) {
            type = TelemetryValueType::VectorDouble;
            return file(key, scalarVector<TelemetryVectorDouble>(doubles));
        }
        if (auto* objects = dynamic_cast<ObjectVectorObject*>(object)) {
            type = TelemetryValueType::VectorObject;
            return convertObjectVector(objects);
        }
        type = TelemetryValueType::Object;
        return convertObject(object);
    }

    // Takes the table's own reference, which clear releases, and keeps the script object alive.
    // The key stands for that object's identity: if the object were collected, a new one could get
    // the same atom and be mistaken for it.
    TelemetryRefObject* file(Atom key, TelemetryRefObject* object) {
        object->retainForTable();
        m_table.m_built.emplace(key, object);
        if (!m_table.m_keep) m_table.m_keep = std::make_unique<Zunder::AtomList>(m_core->gc);
        m_table.m_keep->add(key);
        return object;
    }

    // A value met again while the objects around it are still being converted closes a
    // cycle: it and every object in progress live and die as one group from then on, as
    // does every later object that refers into the group before the outermost is done.
    void referTo(TelemetryRefObject* object) {
        const auto& open = m_table.m_inProgress;
        // Say A holds B and B holds A: when A is met inside B, the open list is A, B and both
        // join. If A then holds C and C refers to B, B is finished but in the open group, so C
        // joins too.
        const bool inProgress = std::find(open.begin(), open.end(), object) != open.end();
        const bool inOpenGroup = m_table.m_group && object->group() == m_table.m_group;
        // An object that is merely shared, such as the same date twice in an array, needs no
        // group.
        if (!inProgress && !inOpenGroup) return;
        if (!m_table.m_group)
            m_table.m_group = new TelemetryCycleGroup(object);
        else
            m_table.m_group->join(object);
        for (TelemetryRefObject* member : open) m_table.m_group->join(member);
    }

    // Marks an object as being converted for as long as the scope lasts. Scopes nest, so the list
    // works as a stack. The group is completed here when the outermost object is done, because
    // until then a later member could still join it.
    struct InProgress {
        InProgress(TelemetryConversionTable& table, TelemetryRefObject* object) : table(table) {
            table.m_inProgress.push_back(object);
        }
        ~InProgress() {
            table.m_inProgress.pop_back();
            if (table.m_inProgress.empty() && table.m_group) {
                TelemetryCycleGroup* group = table.m_group;
                table.m_group = nullptr;
                group->complete();
            }
        }
        TelemetryConversionTable& table;
    };

    // The leading run of present elements up to the first function is the dense part;
    // every other enumerable entry with a name and a value that is not a function is a
    // named entry.
    TelemetryRefObject* convertArray(ArrayObject* array) {
        auto* result = new TelemetryArray;
        file(array->toAtom(), result);
        InProgress scope(m_table, result);
        const uint32_t length = array->getLength();
        uint32_t dense = 0;
        // For [1, 2, f, 4] with a function f, dense is 2: f is left out and 4 goes out as the
        // named entry 3.
        while (dense < length && array->hasUintProperty(dense) && !isFunction(array->getUintProperty(dense)))
            ++dense;
        for (int index = array->nextNameIndex(0); index > 0; index = array->nextNameIndex(index)) {
            const Atom name = array->nextName(index);
            // These go out below as dense elements; without the test they would be sent twice.
            if (isIntegerAtom(name) && atomInteger(name) >= 0 && atomInteger(name) < int64_t(dense)) continue;
            const Atom value = array->nextValue(index);
            if (isFunction(value)) continue;
            std::string text = utf8Copy(m_core->convertToString(name));
            if (text.empty()) continue;
            result->named.emplace_back(std::move(text), convert(value));
        }
        result->dense.reserve(dense);
        for (uint32_t i = 0; i < dense; ++i) result->dense.push_back(convert(array->getUintProperty(i)));
        return result;
    }

    // Live entries only; an integer key goes out as its decimal text.
    TelemetryRefObject* convertDictionary(DictionaryObject* dictionary) {
        auto* result = new TelemetryDictionary(false);
        file(dictionary->toAtom(), result);
        InProgress scope(m_table, result);
        // The pairs are collected before the first is converted, because converting an object can
        // run getters that change the dictionary during the enumeration. The list also keeps the
        // keys and values alive meanwhile.
        Zunder::AtomList pairs(m_core->gc);
        for (int index = dictionary->nextNameIndex(0); index > 0; index = dictionary->nextNameIndex(index)) {
            Atom key = dictionary->nextName(index);
            if (key == kUndefinedAtom) continue;
            if (isIntegerAtom(key)) key = stringToAtom(m_core->internAtom(key));
            pairs.add(key);
            pairs.add(dictionary->nextValue(index));
        }
        for (uint32_t i = 0; i + 1 < pairs.length(); i += 2) {
            // Unlike in arrays, a function here isn't skipped: as key or as value it becomes Null.
            const TelemetryValue key = convert(pairs.get(i));
            const TelemetryValue value = convert(pairs.get(i + 1));
            result->set(key, value);
        }
        return result;
    }

    template <class Result, class Vector>
    static Result* scalarVector(Vector* vector) {
        // Needs no in-progress scope, as numbers can't refer back to the vector; the caller files
        // the result.
        const uint32_t length = vector->getLength();
        auto* result = new Result(length, vector->isFixed());
        for (uint32_t i = 0; i < length; ++i) result->elements[i] = vector->getNativeUintProperty(i);
        return result;
    }

    TelemetryRefObject* convertObjectVector(ObjectVectorObject* vector) {
        const uint32_t length = vector->getLength();
        auto* result = new TelemetryVectorObject(length, vector->isFixed());
        if (Traits* elementType = vector->traits()->paramTraits()) {
            std::string alias = utf8Copy(m_toplevel->getAliasFromClass(elementType));
            if (alias != "*") result->typeName = std::move(alias);
        }
        file(vector->toAtom(), result);
        InProgress scope(m_table, result);
        // Functions become Null rather than being left out, so that the other elements keep their
        // index.
        for (uint32_t i = 0; i < length; ++i) result->elements[i] = convert(vector->getUintProperty(i));
        return result;
    }

    // The sealed members the serializer would write for the object's type, then its
    // enumerable dynamic properties with a name and a value that is not a function.
    TelemetryRefObject* convertObject(ScriptObject* object) {
        Amf3TraitsInfo* info = Amf3Writer::describeType(m_toplevel, object->traits());
        const uint32_t count = info->propertyCount();
        auto* result = new TelemetryScriptObject(utf8Copy(info->aliasName()), count, info->isDynamic());
        file(object->toAtom(), result);
        InProgress scope(m_table, result);
        const Atom receiver = object->toAtom();
        // Name and value are added in pairs, so a member holding a function is kept as Null;
        // leaving it out would shift the later values to the wrong names.
        for (uint32_t i = 0; i < count; ++i) {
            String* name = info->propertyName(i);
            result->addMember(utf8Copy(name).c_str());
            // This can run a getter. If it throws, the half-filled result is already in the table,
            // and clear releases it.
            result->sealed.push_back(convert(m_toplevel->getPublicProperty(receiver, name)));
        }
        if (!info->isDynamic()) return result;
        for (int index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
            const Atom value = object->nextValue(index);
            if (isFunction(value)) continue;
            std::string name = utf8Copy(m_core->convertToString(object->nextName(index)));
            if (name.empty()) continue;
            result->dynamic.emplace_back(std::move(name), convert(value));
        }
        return result;
    }

    Toplevel* m_toplevel;
    AvmCore* m_core;
    TelemetryConversionTable& m_table;
    bool m_dictionariesAsObjects;
};

// Calls that share a table share its objects: a script object converted earlier comes back in its
// earlier state, even if it has changed since, until the table is cleared.
TelemetryValue atomToTelemetryValue(Toplevel* toplevel, Atom value, TelemetryConversionTable& table,
                                    bool dictionariesAsObjects) {
    return TelemetryValueBuilder(toplevel, table, dictionariesAsObjects).convert(value);
}

namespace {

// Builds the script side of one conversion. The map has plain pointers as keys, so the telemetry
// value must stay alive until the conversion ends.
class ScriptValueBuilder {
public:
    explicit ScriptValueBuilder(Toplevel* toplevel) : m_toplevel(toplevel), m_core(toplevel->core()) {}

    Atom convert(const TelemetryValue& value) {
        switch (value.type()) {
            case TelemetryValueType::Null:
                return kNullObjectAtom;
            case TelemetryValueType::False:
            case TelemetryValueType::True:
                return value.asBool() ? kTrueAtom : kFalseAtom;
            case TelemetryValueType::Integer:
                return intToAtom(value.asInteger());
            case TelemetryValueType::Double:
                return m_core->doubleToAtom(value.asDouble());
            case TelemetryValueType::String:
                return value.text() ? stringToAtom(intern(value.text())) : kNullObjectAtom;
            case TelemetryValueType::Date:
            case TelemetryValueType::Array:
            case TelemetryValueType::Object:
            case TelemetryValueType::ByteArray:
                return complex(value);
            // Vectors, dictionaries and XML have no script form here and come out as undefined.
            default:
                return kUndefinedAtom;
        }
    }

private:
    String* intern(const std::string& text) {
        return m_core->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    }
    String* intern(const char* text) { return intern(std::string(text)); }

    Atom complex(const TelemetryValue& value) {
        TelemetryRefObject* source = value.complex();
        if (!source) return kNullObjectAtom;
        // Two references to one telemetry object give one script object, which also ends the
        // recursion on a cycle.
        auto found = m_made.find(source);
        if (found != m_made.end()) return found->second;
        switch (value.type()) {
            case TelemetryValueType::Date: {
                ClassClosure* dates = m_toplevel->builtinClass(DateClass::kClassId)->asClassClosure();
                return remember(source, DateObject::create(dates->ivtable(), dates->prototypePtr(),
                                                           clipTime(value.as<TelemetryDate>()->time))
                                            ->toAtom());
            }
            case TelemetryValueType::ByteArray: {
                ScriptObject* bytes = atomObject(ByteArrayClass::of(m_toplevel)->construct(0, nullptr));
                remember(source, bytes->toAtom());
                auto* from = value.as<TelemetryByteArray>();
                if (from->length())
                    static_cast<ByteArrayObject*>(bytes)->byteArray().write(from->data(), from->length());
                return bytes->toAtom();
            }
            case TelemetryValueType::Array:
                return convertArray(*value.as<TelemetryArray>());
            default:
                return convertObject(*value.as<TelemetryObject>());
        }
    }

    // What was made stays alive for the conversion, attached yet or not.
    Atom remember(TelemetryRefObject* source, Atom made) {
        m_made.emplace(source, made);
        m_keep.add(made);
        return made;
    }

    // NaN beyond the range of times; otherwise whole milliseconds, never -0.
    static double clipTime(double time) {
        // A time of exactly 8.64e15 is still valid. Below, 1.9 becomes 1, while -0.5 truncates to
        // -0, which adding 0.0 turns into +0.
        if (!std::isfinite(time) || std::fabs(time) > 8.64e15) return NAN;
        return std::trunc(time) + 0.0;
    }

    Atom convertArray(const TelemetryArray& source) {
        ArrayObject* array = ArrayClass::of(m_toplevel)->newArray(uint32_t(source.dense.size()));
        // Remembered before the elements, so an array that contains itself finds this atom. The
        // const_cast only fits the map's key type; the source isn't changed.
        const Atom made = remember(const_cast<TelemetryArray*>(&source), array->toAtom());
        for (size_t i = 0; i < source.dense.size(); ++i)
            array->setUintProperty(uint32_t(i), convert(source.dense[i]));
        for (const auto& [name, value] : source.named)
            array->setAtomProperty(stringToAtom(intern(name)), convert(value));
        return made;
    }

    // An instance of the class registered under the object's class name (Object when
    // there is none), its members set as public properties; a setter that throws
    // leaves that member out.
    Atom convertObject(TelemetryObject& source) {
        ClassClosure* type = m_toplevel->objectClass()->asClassClosure();
        const char* className = source.traits()->className();
        if (className && *className) {
            // A lookup that throws is caught and leaves type at Object, so it doesn't end the
            // conversion.
            ExceptionFrame frame(m_core);
            try {
                if (ClassClosure* aliased =
                        Toplevel::getClassByAlias(m_toplevel->builtinGlobal(), intern(className)))
                    type = aliased;
            } catch (const ScriptThrow& thrown) {
                frame.beginCatch(thrown);
            }
        }
        ScriptObject* object = type->newInstance();
        const Atom made = remember(&source, object->toAtom());
        auto* generic = dynamic_cast<TelemetryGenericObject*>(&source);
        // Members are read only from a TelemetryGenericObject. Another kind, such as
        // TelemetryScriptObject above, yields an instance with no members set.
        if (!generic) return made;
        const TelemetryTraits* traits = source.traits();
        for (uint32_t i = 0; i < traits->memberCount(); ++i) {
            const char* name = traits->memberName(i);
            // A name without a stored value is passed over, which leaves the member as the new
            // instance has it.
            if (const TelemetryValue* member = generic->sealedValue(name)) setMember(object, name, *member);
        }
        for (const auto& [name, value] : generic->dynamicMembers()) setMember(object, name.c_str(), value);
        return made;
    }

    // Each member has a frame of its own, so after a throw the next one is still set. The value's
    // conversion is inside the try as well, so a throw from there also costs just this member.
    void setMember(ScriptObject* object, const char* name, const TelemetryValue& value) {
        ExceptionFrame frame(m_core);
        try {
            m_toplevel->setPublicProperty(object->toAtom(), intern(name), convert(value));
        } catch (const ScriptThrow& thrown) {
            frame.beginCatch(thrown);
        }
    }

    Toplevel* m_toplevel;
    AvmCore* m_core;
    std::unordered_map<TelemetryRefObject*, Atom> m_made;
    // Declared after m_core, whose gc it is built with; members are initialised in declaration
    // order.
    Zunder::AtomList m_keep{m_core->gc};
};

}  // namespace

// Each call starts with an empty map, so converting the same array or object twice gives two
// separate script objects.
Atom telemetryValueToAtom(const TelemetryValue& value, Toplevel* toplevel) {
    return ScriptValueBuilder(toplevel).convert(value);
}

}  // namespace coreplayer
