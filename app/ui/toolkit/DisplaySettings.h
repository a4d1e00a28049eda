#pragma once

// The learner's practice display and sound settings, read and written through the preference
// store with typed accessors. Every open view reads the same store, so a setting changed in one
// window reaches every other view at once through changed().

#include "core/base/PreferenceStore.h"
#include "core/engine/notation/NoteDisplayFormatter.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tonemoor {

class DisplaySettings final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* staticLaneKey = "staticPracticeNoteLane";
    static constexpr const char* labelModeKey = "keyboardLabelMode";
    static constexpr const char* spellingKey = "noteSpellingPreference";
    static constexpr const char* everyOctaveKey = "keyboardEveryOctave";
    static constexpr const char* labelsKey = "showFallingNoteLabels";
    static constexpr const char* octavesKey = "fallingLabelOctaves";
    static constexpr const char* monochromeKey = "monochromeNoteRoles";
    static constexpr const char* lookaheadKey = "noteLookaheadSeconds";
    static constexpr const char* metronomeVolumeKey = "metronomeGain";
    static constexpr const char* backingVolumeKey = "accompanimentGain";
    static constexpr const char* guideVolumeKey = "previewGuideGain";

    // Whether the key is one of the settings above.
    static bool isDisplayKey(const std::string& key);

    // The store must outlive this object.
    explicit DisplaySettings(PreferenceStore& store, QObject* parent = nullptr);
    ~DisplaySettings() override;

    // Reads give the default when the key is absent or holds another kind of value. A label
    // mode or spelling text that names no case reads as "all" or "automatic"; a number that
    // is not finite reads as the default.
    bool staticLane() const;
    KeyboardLabelMode labelMode() const;
    NoteSpellingPreference spelling() const;
    bool everyOctave() const;
    bool labels() const;
    bool octaves() const;
    bool monochrome() const;
    double lookaheadSeconds() const;
    double metronomeVolume() const;
    double backingVolume() const;
    double guideVolume() const;

    // What a view shows beside its controls when the store refused a change.
    static constexpr const char* notSaved = "This setting could not be saved. ";
    // Runs `change`, a write below; when the store refuses it, the sentence for the learner
    // (`notSaved` and the store's reason), the stored value staying as it was.
    static std::optional<std::string> attempt(const std::function<void()>& change);

    // Writes go to the store at once; a store that cannot keep the value throws its error and
    // keeps the previous one.
    void setStaticLane(bool on);
    void setLabelMode(KeyboardLabelMode mode);
    void setSpelling(NoteSpellingPreference spelling);
    void setEveryOctave(bool on);
    void setLabels(bool on);
    void setOctaves(bool on);
    void setMonochrome(bool on);
    void setLookaheadSeconds(double seconds);
    void setMetronomeVolume(double level);
    void setBackingVolume(double level);
    void setGuideVolume(double level);

signals:
    // After one of the settings changed or was removed, whoever changed it; on this object's
    // thread, even when the store was written on another.
    void changed(const QString& key);

private:
    struct Relay;

    bool flag(const char* key, bool fallback) const;
    double number(const char* key, double fallback) const;

    PreferenceStore& store_;
    std::shared_ptr<Relay> relay_;
    PreferenceStore::ObserverID observer_ = 0;
};

} // namespace tonemoor
