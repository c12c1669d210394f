/*
 * Checks how many threads a ThreadList takes and what a removal does to it. The fixture's threads
 * are only registered, not started here. Order is read indirectly: a recorder captures what
 * suspendAll logs, one marking line per listed thread.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/threads/TSafeThread.h"
#include "base/threads/ThreadList.h"
#include "tests/base/ThreadTestSupport.h"

namespace Zunder {
namespace {

class ThreadListTest : public ::testing::Test {
protected:
    // Declared before the list, so the list is destroyed while its threads still exist.
    TSafeThread m_threads[ThreadList::kSlots];
    ThreadList m_list;
};

TEST_F(ThreadListTest, HoldsThirtyOneThreadsAndRefusesTheNext) {
    for (uint32_t i = 0; i < ThreadList::kMaxThreads; ++i) EXPECT_TRUE(m_list.add(&m_threads[i])) << i;
    EXPECT_FALSE(m_list.add(&m_threads[31]));
    EXPECT_EQ(m_list.count(), 31u);
    EXPECT_FALSE(m_list.contains(&m_threads[31]));
    // Room again after a removal.
    m_list.remove(&m_threads[0]);
    EXPECT_TRUE(m_list.add(&m_threads[31]));
}

TEST_F(ThreadListTest, RemovalClosesTheGapAndIgnoresThreadsNotListed) {
    for (int i = 0; i < 4; ++i) m_list.add(&m_threads[i]);
    m_list.remove(&m_threads[1]);
    m_list.remove(&m_threads[9]);
    EXPECT_EQ(m_list.count(), 3u);
    // Installed only now, so it records nothing from the adds and removals.
    RecordedLifeEvents events;
    m_list.suspendAll();  // walks the entries in order
    std::vector<std::string> marked;
    for (const std::string& line : events.lines())
        if (line.rfind("TSafeThread ", 0) == 0) marked.push_back(line);
    ASSERT_EQ(marked.size(), 3u);
    for (int i : {0, 2, 3}) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "TSafeThread %x: Marked for suspending\n",
                      unsigned(uintptr_t(&m_threads[i])));
        EXPECT_EQ(marked[i == 0 ? 0 : i - 1], expected) << i;
    }
    m_list.resumeAll();
    EXPECT_EQ(events.lines().size(), 3u * 2 + 3u);
}

}  // namespace
}  // namespace Zunder
