#pragma once
// A unit of work for a job thread. Its life: queued -> run on the job thread ->
// completed on the player's thread -> deleted with the message that carried it back;
// or queued -> cancelled and deleted by the thread's `stop`, never run.

namespace Zunder {

class AsyncJobContext;
class NetworkASyncPlayer;

class AsyncJob {
public:
    virtual ~AsyncJob() = default;

    // On the job thread, without the queue's lock: jobs may be queued meanwhile.
    virtual void run(AsyncJobContext& context) = 0;
    // On the player's thread, after `run`; dispatches the job's results.
    virtual void complete(NetworkASyncPlayer* player) = 0;
    // From the player's thread. For the job being run it arrives while `run` may still
    // be working, and the job must notice it itself.
    virtual void cancel() = 0;

private:
    friend class AsyncJobThread;
    AsyncJob* m_next = nullptr;  // the queue's link, guarded by the queue's lock
};

}  // namespace Zunder
