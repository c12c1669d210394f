#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "render/gpu/context/GpuResourceList.h"

using namespace render;

namespace {

// A resource that logs its calls and runs a test's action inside them.
class LoggingResource : public GpuResource {
public:
    LoggingResource(GpuResourceList* owner, std::string name, std::vector<std::string>* log)
        : GpuResource(owner), name(std::move(name)), log(log) {}

    void release() override {
        log->push_back("release " + name);
        if (onRelease) onRelease();
    }
    bool restore() override {
        log->push_back("restore " + name);
        return restores;
    }
    uint64_t gpuByteSize() override { return bytes; }

    std::string name;
    std::vector<std::string>* log;
    std::function<void()> onRelease;
    bool restores = true;
    uint64_t bytes = 0;
};

struct ResourceListFixture : ::testing::Test {
    // Registered a, b, c: the list runs c, b, a from its head.
    void makeThree() {
        for (const char* name : {"a", "b", "c"})
            resources.push_back(std::make_unique<LoggingResource>(&list, name, &log));
    }
    LoggingResource& named(const char* name) {
        for (auto& resource : resources)
            if (resource && resource->name == name) return *resource;
        throw std::logic_error(name);
    }
    void destroy(const char* name) {
        for (auto& resource : resources)
            if (resource && resource->name == name) resource.reset();
    }

    GpuResourceList list;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<LoggingResource>> resources;
};

}  // namespace

TEST_F(ResourceListFixture, WalksRunFromTheNewestResource) {
    makeThree();
    list.releaseAll();
    EXPECT_TRUE(list.restoreAll());
    EXPECT_EQ(log, (std::vector<std::string>{"release c", "release b", "release a", "restore c", "restore b",
                                             "restore a"}));
    EXPECT_TRUE(GpuResourceList().restoreAll());
}

TEST_F(ResourceListFixture, ReleaseWalksSurviveResourcesLeavingInsideRelease) {
    struct Case {
        const char* what;
        const char* releasing;
        std::vector<const char*> leaving;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"a resource destroys itself", "b", {"b"}, {"release c", "release b", "release a"}},
        {"a resource destroys the next one", "c", {"b"}, {"release c", "release a"}},
        {"a resource destroys itself and the rest", "b", {"b", "a"}, {"release c", "release b"}},
        {"the first destroys everything", "c", {"a", "b", "c"}, {"release c"}},
    };
    for (const Case& c : cases) {
        resources.clear();
        log.clear();
        makeThree();
        // The closure may go with the resource that runs it: what it needs is copied out first.
        named(c.releasing).onRelease = [this, &c] {
            ResourceListFixture* fixture = this;
            std::vector<const char*> leaving = c.leaving;
            for (const char* name : leaving) fixture->destroy(name);
        };
        list.releaseAll();
        EXPECT_EQ(log, c.expected) << c.what;
    }
}

TEST_F(ResourceListFixture, NestedWalksSurviveResourcesLeavingInsideTheInnerWalk) {
    makeThree();
    bool nested = false;
    named("c").onRelease = [&] {
        if (nested) return;
        nested = true;
        list.releaseAll();
    };
    named("a").onRelease = [&] { destroy("b"); };
    list.releaseAll();
    // The inner walk ran c, b, a; a destroyed b, the outer walk's next node.
    EXPECT_EQ(log,
              (std::vector<std::string>{"release c", "release c", "release b", "release a", "release a"}));
}

TEST_F(ResourceListFixture, ADetachedResourceCanDetachItselfAndIsNotVisited) {
    makeThree();
    named("b").onRelease = [&] { list.detach(&named("b")); };
    list.releaseAll();
    log.clear();
    list.releaseAll();
    EXPECT_EQ(log, (std::vector<std::string>{"release c", "release a"}));
    EXPECT_EQ(named("b").getOwner(), nullptr);
}

TEST_F(ResourceListFixture, RestoreStopsAtTheFirstFailure) {
    makeThree();
    named("b").restores = false;
    EXPECT_FALSE(list.restoreAll());
    EXPECT_EQ(log, (std::vector<std::string>{"restore c", "restore b"}));
}

TEST_F(ResourceListFixture, AttachingTwiceKeepsOneEntry) {
    makeThree();
    list.attach(&named("a"));
    list.releaseAll();
    EXPECT_EQ(log.size(), 3u);

    LoggingResource loose(nullptr, "d", &log);
    EXPECT_EQ(loose.getOwner(), nullptr);
    list.attach(&loose);
    EXPECT_EQ(list.first(), &loose);
    list.detach(&loose);
    list.detach(&loose);
    EXPECT_EQ(list.first(), &named("c"));
}

TEST_F(ResourceListFixture, DetachFromAnotherListDoesNothing) {
    makeThree();
    GpuResourceList other;
    other.detach(&named("b"));
    EXPECT_EQ(named("b").getOwner(), &list);
    list.releaseAll();
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(ResourceListFixture, TotalGpuBytesSumsTheResources) {
    makeThree();
    EXPECT_EQ(list.totalGpuBytes(), 0u);
    named("a").bytes = 5;
    named("c").bytes = 7;
    EXPECT_EQ(list.totalGpuBytes(), 12u);
}

TEST(GpuResourceList, DestroyingTheListOrphansItsResources) {
    std::vector<std::string> log;
    auto list = std::make_unique<GpuResourceList>();
    LoggingResource first(list.get(), "first", &log);
    auto second = std::make_unique<LoggingResource>(list.get(), "second", &log);
    list.reset();
    EXPECT_EQ(first.getOwner(), nullptr);
    EXPECT_EQ(second->getOwner(), nullptr);
    second.reset();  // touches no list
}
