#pragma once

// Starts an audio graph's output off the owner's thread, for outputs whose start may block a
// noticeable time (a sound server settling a new stream), and tells the owner on its own
// thread how it went.

#include "app/practice/engine/AudioGraph.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tonemoor {

class AudioOutputStarter {
public:
    // Runs a job off the owner's thread; the default uses Qt's global thread pool.
    using BackgroundRunner = std::function<void(std::function<void()> job)>;
    // The failure's description, or none once the output runs.
    using Completion = std::function<void(std::optional<std::string> failure)>;

    explicit AudioOutputStarter(AudioGraph& graph, BackgroundRunner runInBackground = {});
    // Waits for a start that is running; one that has not begun finds no graph and does nothing.
    ~AudioOutputStarter();
    AudioOutputStarter(const AudioOutputStarter&) = delete;
    AudioOutputStarter& operator=(const AudioOutputStarter&) = delete;

    // Starts the output on the runner. `done` runs later on the application's main thread,
    // unless `context` has gone by then. While a start is under way a second one is not begun.
    void start(QObject* context, Completion done);
    bool isStarting() const { return starting_; }
    // From now on a start that has not begun does nothing; waits for one that is running.
    void detach();

private:
    struct Shared {
        std::mutex mutex;
        AudioGraph* graph = nullptr;
    };

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    BackgroundRunner runInBackground_;
    bool starting_ = false;
};

} // namespace tonemoor
