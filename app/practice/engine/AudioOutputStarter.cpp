/*
 * Starts a graph's output on a background runner and posts the outcome back through the
 * application object. Jobs share ownership of the block with the mutex and the graph pointer, so a
 * job that outlives the starter finds null there and leaves the starter alone.
 */
#include "app/practice/engine/AudioOutputStarter.h"

#include "app/platform/Tasks.h"

#include <QCoreApplication>
#include <QPointer>

namespace tonemoor {

AudioOutputStarter::AudioOutputStarter(AudioGraph& graph, BackgroundRunner runInBackground)
    : runInBackground_(std::move(runInBackground)) {
    shared_->graph = &graph;
    if (!runInBackground_)
        runInBackground_ = Tasks::startOnPool;
}

AudioOutputStarter::~AudioOutputStarter() {
    detach();
}

void AudioOutputStarter::detach() {
    const std::lock_guard lock(shared_->mutex);
    shared_->graph = nullptr;
}

void AudioOutputStarter::start(QObject* context, Completion done) {
    if (starting_)
        return;
    starting_ = true;
    const QPointer<QObject> owner(context);
    // The starter lives as long as its owner, so the flag is cleared only while both exist.
    runInBackground_([this, owner, shared = shared_, done = std::move(done)] {
        std::optional<std::string> failure;
        {
            // Held through the whole start, so detach cannot return while the graph is in use.
            const std::lock_guard lock(shared->mutex);
            if (!shared->graph)
                return;
            try {
                shared->graph->start();
            } catch (const std::exception& error) {
                failure = error.what();
            }
        }
        Tasks::post(QCoreApplication::instance(), [this, owner, shared, done, failure] {
            if (!owner)
                return;
            {
                // Looked up again because detach may have come after the start; then neither
                // starting_ nor done may be touched.
                const std::lock_guard lock(shared->mutex);
                if (!shared->graph)
                    return;
            }
            starting_ = false;
            done(failure);
        });
    });
}

} // namespace tonemoor
