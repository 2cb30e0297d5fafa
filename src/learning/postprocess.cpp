#include "learning/postprocess.hpp"

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "common/fatal.hpp"
#include "common/threads.hpp"

namespace pv::learning {

namespace {

// Runs started and not yet finished, for the exit paths to wait on.
struct RunningRuns {
    std::mutex m;
    std::condition_variable done;
    std::uint32_t count = 0;
};
RunningRuns& running_runs() {
    static RunningRuns* r = new RunningRuns();  // never freed: detached runs may outlive exit
    return *r;
}

// Gives the run's count back when the body leaves, whichever way.
class RunCount {
public:
    explicit RunCount(Shared<core::ProcessingState> p) : p_(std::move(p)) {}
    ~RunCount() {
        auto state = p_->lock();
        if (state->runs > 0) --state->runs;
    }
    RunCount(const RunCount&) = delete;
    RunCount& operator=(const RunCount&) = delete;

private:
    Shared<core::ProcessingState> p_;
};

template <class F>
void run_guarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "post-processing: %s failed: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "post-processing: %s failed\n", what);
    }
}

}  // namespace

void postprocess_session(const StoppedSession& session, Shared<core::ProcessingState> processing,
                         const PostprocessSteps& steps) {
    RunCount count(std::move(processing));
    if (steps.frame_work) run_guarded("frame work", [&] { steps.frame_work(session); });
    if (steps.rebuild) run_guarded("brain rebuild", steps.rebuild);
}

void start_postprocess(StoppedSession session, Shared<core::ProcessingState> processing, PostprocessSteps steps) {
    RunningRuns& runs = running_runs();
    {
        std::lock_guard<std::mutex> g(runs.m);
        ++runs.count;
    }
    bool started = spawn_detached("postprocess", 8 * 1024 * 1024,
                                  [session = std::move(session), processing, steps = std::move(steps), &runs] {
                                      postprocess_session(session, processing, steps);
                                      std::lock_guard<std::mutex> g(runs.m);
                                      --runs.count;
                                      runs.done.notify_all();
                                  });
    if (!started) fatal("Failed to spawn post-processing thread");
}

bool wait_for_postprocess(std::chrono::milliseconds limit) {
    RunningRuns& runs = running_runs();
    std::unique_lock<std::mutex> lock(runs.m);
    return runs.done.wait_for(lock, limit, [&] { return runs.count == 0; });
}

}  // namespace pv::learning
