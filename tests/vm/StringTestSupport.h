#pragma once
// A collector and a core for string tests, and readers that turn strings into
// std::u16string so that expectations read as text.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/memory/GC.h"
#include "base/memory/GCHeap.h"
#include "base/memory/GCHeapConfig.h"
#include "base/memory/GCRoot.h"
#include "base/memory/HeapEntryFrame.h"
#include "vm/core/AvmCore.h"
#include "vm/core/String.h"

namespace Quenvar {

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Zunder::GCHeap::instance()) Zunder::GCHeap::init(Zunder::GCHeapConfig());
        m_frame = std::make_unique<Zunder::HeapEntryFrame>();
        // Under the stress configuration the core is made at normal speed and the
        // collector turns greedy for the rest of the set-up and the test.
        Zunder::GCConfig config;
        const bool stress = config.mode == Zunder::GCConfig::kGreedy;
        if (stress) config.mode = Zunder::GCConfig::kIncremental;
        gc = new Zunder::GC(Zunder::GCHeap::instance(), config);
        m_scope = std::make_unique<Zunder::GCEnterScope>(gc);
        core = makeCore(gc);
        if (stress) gc->setGreedy(true);
    }
    // Tests whose code asks the host (the API version of code outside any method, ...)
    // give a core that answers.
    virtual AvmCore* makeCore(Zunder::GC* collector) { return new AvmCore(collector, 0); }
    void TearDown() override {
        delete core;
        m_scope.reset();
        delete gc;
        m_frame.reset();
    }

    String* latin1(std::string_view text) {
        return String::createLatin1(core, text.data(), int32_t(text.size()), 0, false);
    }
    String* wide(std::u16string_view text) {
        return String::createUTF16(core, text.data(), int32_t(text.size()), String::k16Bit, false, false);
    }
    static std::u16string textOf(const String* string) {
        std::u16string text;
        for (int32_t i = 0; i < string->length(); ++i) text += string->charAt(i);
        return text;
    }

    // For a test that drives marking slice by slice itself: from here on only the
    // test's own calls do collection work, under the stress configuration too. Call it
    // before the test makes anything only its stack holds.
    void workOnlyWhenAsked() {
        if (gc->isGreedy()) gc->setGreedy(false);
        gc->collect(false, true);
    }

    Zunder::GC* gc = nullptr;
    AvmCore* core = nullptr;

private:
    std::unique_ptr<Zunder::HeapEntryFrame> m_frame;
    std::unique_ptr<Zunder::GCEnterScope> m_scope;
};

// A core test whose objects can be kept in a root, so collections that do not scan the
// stack show what only the stack or the core's tables held. The root is a counting
// one, so reaps leave the kept objects too, with a plain one over it, so marking finds
// them from its first slice on.
class KeptObjectsTest : public CoreTest {
protected:
    static constexpr size_t kKeptCount = 4096;

    void SetUp() override {
        CoreTest::SetUp();
        m_kept = static_cast<void**>(gc->allocRCRoot(kKeptCount * sizeof(void*)));
        m_root = std::make_unique<Zunder::GCRoot>(gc, m_kept, kKeptCount * sizeof(void*));
    }
    void TearDown() override {
        m_root.reset();
        gc->freeRCRoot(m_kept);
        CoreTest::TearDown();
    }

    template <class T>
    T* keep(T* object) {
        if (m_keptCount == kKeptCount)
            ADD_FAILURE() << "too many kept objects";
        else
            m_kept[m_keptCount++] = object;
        return object;
    }

private:
    void** m_kept = nullptr;
    size_t m_keptCount = 0;
    std::unique_ptr<Zunder::GCRoot> m_root;
};

}  // namespace Quenvar
