#pragma once

// A scripted learner taking the shipped course in the real main window: every lesson from the
// first to the last, doing only what the screen asks (the primary button, the panel
// confirmations, the keys that the written music of the step holds).

#include "app/lesson/LessonTeachingPanel.h"
#include "app/shell/root/tests/CourseEvidence.h"
#include "app/shell/root/tests/LessonProgram.h"
#include "app/workspace/LessonResultPanel.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

namespace tonemoor::testing {

using namespace std::chrono_literals;

// The course in its order: the worlds' core lessons, then the pack's other lessons.
struct CourseWorld {
    std::string title;
    std::vector<std::string> keys;
};

inline std::vector<CourseWorld> courseOf(const RootState& state) {
    std::vector<const InstalledContentPack*> packs;
    for (const InstalledContentPack& installed : state.installedPacks)
        if (!installed.pack.worlds.empty())
            packs.push_back(&installed);
    std::ranges::sort(packs, {}, [](const InstalledContentPack* p) { return p->pack.worlds.front().id; });
    std::vector<CourseWorld> course;
    for (const InstalledContentPack* installed : packs) {
        const ContentPack& pack = installed->pack;
        const auto key = [&](const std::string& lessonID) {
            return PracticeSessionController::lessonKey(pack.manifest.id, lessonID, pack.manifest.version);
        };
        std::vector<std::string> listed;
        for (const WorldDefinition& world : pack.worlds) {
            CourseWorld entry{world.title, {}};
            for (const std::string& id : world.coreLessonIDs) {
                entry.keys.push_back(key(id));
                listed.push_back(id);
            }
            course.push_back(std::move(entry));
        }
        for (const LessonDefinition& lesson : pack.lessons)
            if (std::ranges::find(listed, lesson.id) == listed.end())
                course.back().keys.push_back(key(lesson.id));
    }
    return course;
}

// Items done on the MIDI practice screen rather than in the lesson: not walked here.
inline bool needsTheMIDIPracticeScreen(const LessonDefinition& lesson) {
    return std::ranges::any_of(
        lesson.steps, [](const StepDefinition& step) { return step.type == StepType::workflowCheck; });
}

class CourseWalker {
public:
    CourseWalker(Program& program, ManualClock& clock) : program_(program), clock(clock) {
        // The layout rows answered once, as on the learner's first timed step.
        program.a50().service->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
        program.settle();
    }

    Program& p() { return program_; }

    std::string where() {
        if (!p().player())
            return "no lesson open";
        return p().model().key() + " at " + p().currentStep() + " (primary \"" +
               p().primaryTitle().toStdString() + "\", feedback \"" +
               p().player()->teaching()->waitFeedbackLabel()->text().toStdString() + "\", take \"" +
               (p().practice().audio().assessment() ? p().practice().audio().assessment()->feedback
                                                    : std::string()) +
               "\", audio \"" + p().practice().audio().status() + "\")";
    }

    void runUntilTheEngineStops() {
        MetronomeAudioCheck& audio = p().practice().audio();
        for (int step = 0; step < 1200 && (audio.isRunning() || audio.isPreparing()) && !audio.isPaused();
             ++step) {
            clock.advance(100ms);
            p().settle();
        }
    }

    void press(std::uint8_t pitch, std::uint8_t velocity, HostTime at) {
        p().a50().send({0x90, pitch, velocity}, static_cast<double>(at) / 1e9);
    }

    // The step's written music: its player notes grouped by their start, as the screen lights them.
    const TrackDefinition& trackOf(const StepDefinition& step) {
        const ContentPack& pack = p().model().inputs().pack;
        const TrackDefinition* track = LessonDerived::trackWithID(pack, step.trackID);
        EXPECT_NE(track, nullptr) << where();
        return *track;
    }

    // Plays a wait step's notes one group at a time, each group's keys together.
    void playWaitStep(const StepDefinition& step) {
        const TrackDefinition& track = trackOf(step);
        std::map<double, std::vector<const TrackNote*>> groups;
        for (const TrackNote& note : track.notes)
            if (note.isPlayer())
                groups[note.startBeat].push_back(&note);
        ASSERT_FALSE(groups.empty()) << where();
        for (const auto& [beat, notes] : groups) {
            const HostTime at = clock.hostTime();
            for (const TrackNote* note : notes)
                press(static_cast<std::uint8_t>(note->pitch), 90, at);
            clock.advance(150ms);
            for (const TrackNote* note : notes)
                p().a50().releaseAt(static_cast<std::uint8_t>(note->pitch), clock.hostTime());
            clock.advance(150ms);
            p().settle();
        }
    }

    // Plays a timed take on time, segment by segment: a panel change the take waits for is
    // confirmed with the panel's button, and the take goes on from there.
    void playTake(const StepDefinition& step) {
        const TrackDefinition& track = trackOf(step);
        ASSERT_FALSE(track.tempoMap.empty()) << where();
        MetronomeAudioCheck& audio = p().practice().audio();
        for (int segment = 0; segment < 8; ++segment) {
            // A change asked for before the take starts: confirmed, then the take is started.
            if (audio.pendingPanelAction() && !audio.isRunning()) {
                p().click(p().player()->teaching()->panelConfirmButton());
                if (!audio.isRunning() && !audio.isPreparing() && p().primaryTitle() == "Start playing")
                    p().clickPrimary();
            }
            runEventsUntil([&] { return !audio.isPreparing(); });
            if (!audio.isRunning())
                return;
            if (audio.isPaused() && audio.pendingPanelAction()) {
                p().click(p().player()->teaching()->panelConfirmButton());
                runEventsUntil([&] { return !audio.isPreparing(); });
            }
            const double from = audio.panelContinuationStartBeat().value_or(0);
            // Up to the next change the take will wait for.
            double until = std::numeric_limits<double>::infinity();
            for (const A50PanelAction& action : track.panelActions)
                if (action.beat && *action.beat > from &&
                    !audio.confirmedPanelActionIDs().contains(action.id))
                    until = std::min(until, *action.beat);
            const HostTime zero = *audio.beatZeroHostTime();
            const double beat = 60.0 / track.tempoMap.front().bpm / audio.playbackSpeed() * 1e9;
            std::vector<std::tuple<HostTime, bool, std::uint8_t, std::uint8_t>> events;
            for (const TrackNote& note : track.notes) {
                if (!note.isPlayer() || note.startBeat < from || note.startBeat >= until)
                    continue;
                const auto start = zero + static_cast<HostTime>((note.startBeat - from) * beat);
                const auto pitch = static_cast<std::uint8_t>(note.pitch);
                events.emplace_back(start, true, pitch,
                                    static_cast<std::uint8_t>(note.targetVelocity.value_or(90)));
                // Held to just before the written end, as a careful player does.
                const double held = note.durationBeats - std::min(0.1, note.durationBeats * 0.1);
                events.emplace_back(start + static_cast<HostTime>(held * beat), false, pitch, 0);
            }
            std::ranges::sort(events);
            for (const auto& [at, down, pitch, velocity] : events) {
                if (down)
                    press(pitch, velocity, at);
                else
                    p().a50().releaseAt(pitch, at);
            }
            p().settle();
            runUntilTheEngineStops();
            p().settle();
            if (!audio.pendingPanelAction())
                return;
        }
        FAIL() << "the take never ended: " << where();
    }

    // Takes the open lesson from where it stands to its closing result, and checks the result
    // is complete and saved.
    void finishLesson() {
        ASSERT_NE(p().player(), nullptr);
        const std::string key = p().model().key();
        const std::string lessonID = p().model().inputs().lesson.id;
        for (int turn = 0; turn < 200; ++turn) {
            p().settle();
            ASSERT_NE(p().player(), nullptr) << key;
            ASSERT_EQ(p().model().key(), key);
            const LessonSnapshot s = p().model().snapshot();
            if (s.atEnd)
                break;
            ASSERT_TRUE(s.activity) << where();
            const StepDefinition activity = *s.activity;
            const std::string before = p().currentStep();
            if (s.activityIsPlayed() && s.usesWaitMode) {
                // The screen lights the keys: they are played without pressing anything first.
                ASSERT_NO_FATAL_FAILURE(playWaitStep(activity));
                ASSERT_NE(p().currentStep(), activity.id) << "the notes did not count: " << where();
            } else if (s.activityIsPlayed()) {
                ASSERT_EQ(p().primaryTitle(), "Start playing") << where();
                p().clickPrimary();
                ASSERT_NO_FATAL_FAILURE(playTake(activity));
                ASSERT_NE(p().currentStep(), activity.id) << "the take did not pass: " << where();
            } else {
                ASSERT_NO_FATAL_FAILURE(p().clickPrimary()) << where();
                runUntilTheEngineStops(); // an example plays to its end
                p().settle();
            }
            if (p().currentStep() == before && !s.activityIs(StepType::demonstration))
                ADD_FAILURE() << "nothing moved on: " << where();
        }
        ASSERT_TRUE(p().model().snapshot().atEnd) << where();
        // The root hears of the saved result from the store, on its own time.
        const auto complete = [&] {
            LessonResultPanel* panel = p().player()->teaching()->resultPanel();
            return panel->titleLabel()->text() == "Lesson complete" &&
                   panel->savingLabel()->text() == "Saved locally";
        };
        runEventsUntil([&] {
            p().settle();
            return complete();
        });
        EXPECT_EQ(p().player()->teaching()->resultPanel()->titleLabel()->text(), "Lesson complete") << key;
        EXPECT_EQ(p().player()->teaching()->resultPanel()->savingLabel()->text(), "Saved locally") << key;
        const auto stored = p().stored();
        EXPECT_TRUE(
            std::ranges::any_of(stored, [&](const LearningEvidence& e) { return e.lessonID == lessonID; }))
            << "nothing saved for " << key;
    }

    // A lesson done on the MIDI practice screen instead leaves its evidence as that screen
    // would, so the lessons that build on it open as they would for the learner.
    void takeElsewhere(const InstalledLesson& lesson) {
        std::vector<LearningEvidence> evidence;
        takeLesson(evidence, lesson.installed.pack, lesson.lesson, clock.now());
        for (const auto& record : evidence)
            p().store().recordOne(record).get();
        const std::size_t expected = p().root().state().learningEvidence.size() + evidence.size();
        p().root().learningHistoryChanged();
        runEventsUntil([&] { return p().root().state().learningEvidence.size() == expected; });
        p().settle();
    }

    void openByItsButton(const std::string& key) {
        p().root().openLesson(key);
        p().settle();
        ASSERT_NE(p().player(), nullptr) << "did not open " << key;
        ASSERT_EQ(p().model().key(), key) << "a prompt or a lock kept " << key << " shut";
    }

private:
    Program& program_;
    ManualClock& clock;
};

} // namespace tonemoor::testing
