/*
 * Gives typed access to string-keyed preferences and turns the store's notifications into a Qt
 * signal. Nothing is cached: getters ask the store and setters only write to it, so changed()
 * comes from the store's observer and not from a setter. Observer and object share a Relay, which
 * the destructor empties under its lock, so a notification still running on another thread finds
 * either a live object or none.
 */
#include "app/ui/toolkit/DisplaySettings.h"

#include "app/platform/Tasks.h"

#include <QThread>

#include <array>
#include <cmath>
#include <mutex>
#include <string_view>

namespace tonemoor {

// The store calls its observers on whichever thread wrote, possibly while this object is being
// destroyed on its own thread: the relay lets that call find out, under its lock, whether
// there is still someone to tell.
struct DisplaySettings::Relay {
    std::mutex mutex;
    DisplaySettings* target = nullptr;
};

// The views compare by text, not by pointer. A new setting's key has to be listed here too, or the
// observer drops its changes without a word.
bool DisplaySettings::isDisplayKey(const std::string& key) {
    static constexpr std::array<std::string_view, 11> keys{
        staticLaneKey, labelModeKey, spellingKey,        everyOctaveKey,   labelsKey,     octavesKey,
        monochromeKey, lookaheadKey, metronomeVolumeKey, backingVolumeKey, guideVolumeKey};
    for (const auto known : keys)
        if (known == key)
            return true;
    return false;
}

DisplaySettings::DisplaySettings(PreferenceStore& store, QObject* parent)
    : QObject(parent), store_(store), relay_(std::make_shared<Relay>()) {
    // Set before the observer is added, since another thread may write to the store as soon as it
    // is registered.
    relay_->target = this;
    // Captures the relay and not this: the shared pointer keeps the mutex alive for a call that
    // outlasts the object.
    observer_ = store_.addObserver([relay = relay_](const std::string& key) {
        if (!isDisplayKey(key))
            return;
        const QString name = QString::fromStdString(key);
        DisplaySettings* target = nullptr;
        {
            const std::lock_guard lock(relay->mutex);
            if (!relay->target)
                return;
            // The lock is held through the post, so the destructor cannot get past its own lock
            // while the target is still being used here.
            if (QThread::currentThread() != relay->target->thread()) {
                // Dropped by Qt if the target is destroyed before the call is delivered.
                Tasks::post(relay->target, [target = relay->target, name] { emit target->changed(name); });
                return;
            }
            // Copied out so that the signal is sent after the lock is released. A slot that writes
            // another setting, or deletes this object, needs the same mutex and would otherwise
            // deadlock.
            target = relay->target;
        }
        // On the target's own thread nobody else can destroy it; a slot may, so nothing
        // touches it after the signal.
        emit target->changed(name);
    });
}

DisplaySettings::~DisplaySettings() {
    // Removing the observer stops later calls; emptying the relay deals with one already under
    // way, which then finds no target and returns.
    store_.removeObserver(observer_);
    const std::lock_guard lock(relay_->mutex);
    relay_->target = nullptr;
}

// No value means the change went through. If the store throws "disk full", the result is "This
// setting could not be saved. disk full". Only exceptions derived from std::exception are turned
// into a sentence; others pass on to the caller.
std::optional<std::string> DisplaySettings::attempt(const std::function<void()>& change) {
    try {
        change();
    } catch (const std::exception& error) {
        return notSaved + std::string(error.what());
    }
    return std::nullopt;
}

bool DisplaySettings::flag(const char* key, bool fallback) const {
    // The fallback stands in only for a missing value: a stored false stays false even where the
    // fallback is true, as for labels().
    return store_.boolean(key).value_or(fallback);
}

double DisplaySettings::number(const char* key, double fallback) const {
    const auto stored = store_.number(key);
    // Rejects only NaN and infinities. There is no range check, so zero or a negative number is
    // returned as stored and a caller with limits must apply them.
    return stored && std::isfinite(*stored) ? *stored : fallback;
}

bool DisplaySettings::staticLane() const {
    return flag(staticLaneKey, false);
}

KeyboardLabelMode DisplaySettings::labelMode() const {
    const auto text = store_.text(labelModeKey);
    return text ? fromRaw<KeyboardLabelMode>(*text).value_or(KeyboardLabelMode::all) : KeyboardLabelMode::all;
}

NoteSpellingPreference DisplaySettings::spelling() const {
    const auto text = store_.text(spellingKey);
    return text ? fromRaw<NoteSpellingPreference>(*text).value_or(NoteSpellingPreference::automatic)
                : NoteSpellingPreference::automatic;
}

bool DisplaySettings::everyOctave() const {
    return flag(everyOctaveKey, false);
}

bool DisplaySettings::labels() const {
    return flag(labelsKey, true);
}

bool DisplaySettings::octaves() const {
    return flag(octavesKey, false);
}

bool DisplaySettings::monochrome() const {
    return flag(monochromeKey, false);
}

double DisplaySettings::lookaheadSeconds() const {
    // With nothing usable stored, the view looks 3 seconds ahead.
    return number(lookaheadKey, 3.0);
}

double DisplaySettings::metronomeVolume() const {
    return number(metronomeVolumeKey, 1.0);
}

double DisplaySettings::backingVolume() const {
    return number(backingVolumeKey, 1.0);
}

double DisplaySettings::guideVolume() const {
    return number(guideVolumeKey, 1.0);
}

void DisplaySettings::setStaticLane(bool on) {
    // Like the setters below, this lets the store's exception through; a screen that wants a
    // sentence instead wraps the call in attempt().
    store_.setBoolean(staticLaneKey, on);
}

void DisplaySettings::setLabelMode(KeyboardLabelMode mode) {
    // labelMode() reads this text back through fromRaw, so renaming a case's raw text would make
    // choices already stored read as the default. The same holds for the spelling.
    store_.setText(labelModeKey, std::string(toRaw(mode)));
}

void DisplaySettings::setSpelling(NoteSpellingPreference spelling) {
    store_.setText(spellingKey, std::string(toRaw(spelling)));
}

void DisplaySettings::setEveryOctave(bool on) {
    store_.setBoolean(everyOctaveKey, on);
}

void DisplaySettings::setLabels(bool on) {
    store_.setBoolean(labelsKey, on);
}

void DisplaySettings::setOctaves(bool on) {
    store_.setBoolean(octavesKey, on);
}

void DisplaySettings::setMonochrome(bool on) {
    store_.setBoolean(monochromeKey, on);
}

void DisplaySettings::setLookaheadSeconds(double seconds) {
    store_.setNumber(lookaheadKey, seconds);
}

void DisplaySettings::setMetronomeVolume(double level) {
    store_.setNumber(metronomeVolumeKey, level);
}

void DisplaySettings::setBackingVolume(double level) {
    store_.setNumber(backingVolumeKey, level);
}

void DisplaySettings::setGuideVolume(double level) {
    store_.setNumber(guideVolumeKey, level);
}

} // namespace tonemoor
