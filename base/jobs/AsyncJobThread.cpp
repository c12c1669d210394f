#include "base/jobs/AsyncJobThread.h"

#include "base/jobs/AsyncJob.h"
#include "base/jobs/AsyncJobContext.h"
#include "base/jobs/AsyncJobPlayer.h"
#include "base/memory/CriticalSection.h"
#include "base/net/NetworkASyncMessageImpl.h"

namespace Zunder {

namespace {

// Holds the queue's lock across the condition wait without counting the hold for
// abort unwinding. The count belongs to the section, not to a thread: a counted hold
// would stay raised while the wait has released the mutex, and another thread's hold
// taken meanwhile would then misread whose hold it is. Unwinding still releases this
// one, since the abort is an exception.
class UncountedHold {
public:
    explicit UncountedHold(PlatformCriticalSection* section) : m_section(section) { m_section->lock(); }
    ~UncountedHold() { m_section->unlock(); }
    UncountedHold(const UncountedHold&) = delete;
    UncountedHold& operator=(const UncountedHold&) = delete;

private:
    PlatformCriticalSection* m_section;
};

}  // namespace

// Asks the player's thread whether the job thread may retire.
class AsyncJobThread::IdleMessage final : public NetworkASyncMessageImpl {
public:
    void handle(NetworkASync* operation) override { static_cast<AsyncJobThread*>(operation)->checkIdle(); }
};

// Carries a finished job back to the player's thread; the job dies with the message,
// delivered or not.
class AsyncJobThread::DoneMessage final : public NetworkASyncMessageImpl {
public:
    explicit DoneMessage(AsyncJob* job) : m_job(job) {}
    ~DoneMessage() override { delete m_job; }

    void handle(NetworkASync* operation) override {
        static_cast<AsyncJobThread*>(operation)->deliverCompletion(m_job);
    }

private:
    AsyncJob* m_job;
};

AsyncJobThread::Queue::~Queue() {
    while (AsyncJob* job = head) {
        head = job->m_next;
        delete job;
    }
}

AsyncJobThread::AsyncJobThread(ASyncManager& registry, AsyncJobPlayer* player)
    : NetworkASync(registry, player), m_owner(player) {}

AsyncJobThread::~AsyncJobThread() = default;

void AsyncJobThread::enqueueForPlayer(AsyncJob* job, AsyncJobPlayer* player) {
    AsyncJobThread* thread = player->getBackgroundWorkManager();
    if (!thread) {
        job->cancel();
        delete job;
        return;
    }
    thread->enqueue(job);
}

bool AsyncJobThread::isFinished() const {
    return NetworkASync::isFinished() && !m_thread.isRunning();
}

void AsyncJobThread::start() {
    setIdle(false);
    m_thread.start(&AsyncJobThread::threadMain, this, TSafeThread::kSchedulingNormal, nullptr, nullptr);
    // A thread that could not be made has no work in flight.
    if (!m_thread.isRunning()) setIdle(true);
}

void AsyncJobThread::enqueue(AsyncJob* job) {
    CriticalSectionLocker hold(queueLock());
    job->m_next = nullptr;
    const bool wasEmpty = m_queue.head == nullptr;
    if (wasEmpty) {
        m_queue.head = job;
    } else {
        m_queue.tail->m_next = job;
    }
    m_queue.tail = job;
    if (wasEmpty) m_queue.cond.broadcast();
}

bool AsyncJobThread::isQueueEmpty() {
    CriticalSectionLocker hold(queueLock());
    return m_queue.head == nullptr;
}

void AsyncJobThread::wake() {
    CriticalSectionLocker hold(queueLock());
    m_queue.cond.broadcast();
}

void AsyncJobThread::stop() {
    if (m_owner) {
        m_owner->forgetBackgroundWorkManager(this);
        m_owner = nullptr;
    }
    CriticalSectionLocker hold(queueLock());
    if (m_queue.current) m_queue.current->cancel();
    AsyncJob* job = m_queue.head;
    m_queue.head = m_queue.tail = nullptr;
    while (job) {
        AsyncJob* next = job->m_next;
        job->cancel();
        delete job;
        job = next;
    }
    m_queue.stop = true;
    m_queue.cond.broadcast();
}

void AsyncJobThread::onIdle() {
    cancel();
    stop();
}

void AsyncJobThread::waitUntilStopped() {
    while (m_thread.isRunning()) m_thread.waitForExit(kStopWaitMillis);
}

void AsyncJobThread::threadMain(void* argument) {
    auto* self = static_cast<AsyncJobThread*>(argument);
    self->runLoop();
    self->setIdle(true);
}

void AsyncJobThread::runLoop() {
    AsyncJobContext context(*this);
    for (;;) {
        AsyncJob* job = nullptr;
        const Turn turn = nextTurn(job);
        if (turn == Turn::kExit) break;
        if (turn == Turn::kPostIdle) {
            postMessage(new IdleMessage);
            continue;
        }
        if (turn == Turn::kQueueEmpty) {
            onQueueEmpty();
            continue;
        }
        job->run(context);
        {
            CriticalSectionLocker hold(queueLock());
            m_queue.current = nullptr;
            ++m_queue.outstanding;
        }
        postMessage(new DoneMessage(job));
    }
    onExit();
}

AsyncJobThread::Turn AsyncJobThread::nextTurn(AsyncJob*& job) {
    UncountedHold hold(queueLock());
    while (!m_queue.head) {
        if (m_queue.stop) {
            m_queue.idle = false;
            return Turn::kExit;
        }
        if (hasQueueEmptyWork()) return Turn::kQueueEmpty;
        beforeWait();
        const bool woken = m_queue.cond.wait(queueLock(), kWaitTimeoutMillis);
        m_queue.idle = !woken;
        if (woken || m_queue.head || m_queue.stop || m_queue.outstanding != 0) continue;
        return Turn::kPostIdle;
    }
    job = m_queue.head;
    m_queue.idle = false;
    m_queue.head = job->m_next;
    if (!m_queue.head) m_queue.tail = nullptr;
    job->m_next = nullptr;
    m_queue.current = job;
    return Turn::kRunJob;
}

void AsyncJobThread::checkIdle() {
    bool retire;
    {
        CriticalSectionLocker hold(queueLock());
        retire = m_queue.idle && !m_queue.head;
    }
    if (retire) onIdle();
}

void AsyncJobThread::deliverCompletion(AsyncJob* job) {
    {
        CriticalSectionLocker hold(queueLock());
        if (m_queue.outstanding) --m_queue.outstanding;
    }
    if (job) job->complete(player());
}

}  // namespace Zunder
