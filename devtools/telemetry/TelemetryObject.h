#pragma once
// Object values and their class descriptions ("traits"). A generic object holds what a
// stream decoded; a record is a fixed type defined in code, usually built on the stack
// for one write: its traits are static and it is transient, so no reference table ever
// keeps it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devtools/telemetry/TelemetryValue.h"

namespace coreplayer {

class TelemetryObject;

class TelemetryTraits {
public:
    virtual ~TelemetryTraits() = default;
    // A new empty object of this class, or null when the class cannot be made.
    virtual TelemetryObject* createInstance() { return nullptr; }
    virtual const char* className() const = 0;
    virtual uint32_t memberCount() const = 0;
    // Null for an index out of range.
    virtual const char* memberName(uint32_t index) const = 0;
    virtual bool isDynamic() const { return false; }
    // Transient traits never enter a traits reference table (they are counted only).
    virtual bool isTransient() const { return false; }
    virtual void addMemberName(const char* /*name*/) {}
};

// Traits defined in code: immutable, never deleted through a table.
class TelemetryStaticTraits : public TelemetryTraits {
public:
    constexpr TelemetryStaticTraits(const char* className, const char* const* names, uint32_t count)
        : m_className(className), m_names(names), m_count(count) {}
    const char* className() const override { return m_className; }
    uint32_t memberCount() const override { return m_count; }
    const char* memberName(uint32_t index) const override {
        return index < m_count ? m_names[index] : nullptr;
    }

private:
    const char* m_className;
    const char* const* m_names;
    uint32_t m_count;
};

// Traits decoded from a stream. Member names beyond the declared count are ignored.
class TelemetryStreamTraits : public TelemetryTraits {
public:
    TelemetryStreamTraits(std::string className, uint32_t declaredCount, bool dynamic)
        : m_className(std::move(className)), m_declaredCount(declaredCount), m_dynamic(dynamic) {}
    TelemetryObject* createInstance() override;
    const char* className() const override { return m_className.c_str(); }
    uint32_t memberCount() const override { return uint32_t(m_names.size()); }
    const char* memberName(uint32_t index) const override {
        return index < m_names.size() ? m_names[index].c_str() : nullptr;
    }
    bool isDynamic() const override { return m_dynamic; }
    void addMemberName(const char* name) override {
        if (m_names.size() < m_declaredCount) m_names.emplace_back(name);
    }

protected:
    std::string m_className;
    uint32_t m_declaredCount;
    bool m_dynamic;
    std::vector<std::string> m_names;
};

// Traits decoded from a stream under a class name the context has registered: the
// object made is of the registered type, its member names come from the stream.
class TelemetryFactoryTraits : public TelemetryStreamTraits {
public:
    TelemetryFactoryTraits(TelemetryTraits* registered, uint32_t declaredCount, bool dynamic)
        : TelemetryStreamTraits(std::string(), declaredCount, dynamic), m_registered(registered) {}
    TelemetryObject* createInstance() override { return m_registered->createInstance(); }
    const char* className() const override { return m_registered->className(); }
    TelemetryTraits* registered() const { return m_registered; }

private:
    TelemetryTraits* m_registered;
};

class TelemetryObject : public TelemetryRefObject {
public:
    TelemetryValueType kind() const override { return TelemetryValueType::Object; }
    virtual const TelemetryTraits* traits() const = 0;
    // Writes exactly `memberCount` values in member order.
    virtual void writeSealedMembers(TelemetryWriter& writer) const = 0;
    // False when the name is not a member: the reader then skips the value.
    virtual bool readSealedMember(TelemetryReader& /*reader*/, const char* /*name*/) { return false; }
    // The next dynamic member's name, or null at the end (which restarts the walk).
    virtual const char* nextDynamicName() { return nullptr; }
    virtual void writeCurrentDynamicValue(TelemetryWriter& /*writer*/) const {}
    // Skips the value unless the object keeps dynamic members.
    virtual bool readDynamicMember(TelemetryReader& reader, const char* name);
    virtual bool isTransient() const { return true; }
};

// An object as a stream described it: sealed values by member index, dynamic members in
// the order they came.
class TelemetryGenericObject : public TelemetryObject {
public:
    explicit TelemetryGenericObject(TelemetryTraits* traits)
        : m_traits(traits), m_sealed(traits->memberCount()) {}

    const TelemetryTraits* traits() const override { return m_traits; }
    void writeSealedMembers(TelemetryWriter& writer) const override;
    bool readSealedMember(TelemetryReader& reader, const char* name) override;
    const char* nextDynamicName() override;
    void writeCurrentDynamicValue(TelemetryWriter& writer) const override;
    bool readDynamicMember(TelemetryReader& reader, const char* name) override;
    bool isTransient() const override { return false; }
    void dropReferences() override {
        m_sealed.clear();
        m_dynamic.clear();
    }

    // -1 when the traits have no member of that name.
    int32_t memberIndex(const char* name) const;
    const TelemetryValue* sealedValue(const char* name) const;
    const std::vector<std::pair<std::string, TelemetryValue>>& dynamicMembers() const { return m_dynamic; }

private:
    TelemetryTraits* m_traits;
    std::vector<TelemetryValue> m_sealed;
    std::vector<std::pair<std::string, TelemetryValue>> m_dynamic;
    int32_t m_cursor = -1;
};

}  // namespace coreplayer
