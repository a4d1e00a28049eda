#pragma once

// A coordinator over a temporary support folder and a real learning store, with one lesson
// of the tests' pack builder: two wait-mode steps (notes, then chords), a timed perform step,
// a hardware action and the closing result. Keys come from a simulated A50 through the MIDI
// service, as the learner's would.

#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/testing/EventLoop.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/stores/LocalLearningStore.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/content/CurriculumRegistry.h"
#include "core/model/tests/PackBuilder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace tonemoor::testing {

inline const std::string lessonID = "first-keys";
inline const std::string packVersion = "1.0.0";

// The lesson's pack. Each step credits its own skill; the perform step's skill asks for an
// independent take and the hardware action's for a self-confirmation. `adjust` changes the
// pack before the coordinator sees it.
inline ContentPack lessonPack(const std::function<void(ContentPack&)>& adjust = {}) {
    PackBuilder b;
    SkillDefinition steady = skill("steady");
    steady.requiresIndependentReadiness = true;
    SkillDefinition setup = skill("setup");
    setup.evidenceRequirements = {"self-confirmed"};
    b.add(skill("find-notes")).add(skill("chords")).add(steady).add(setup);

    b.add(track("melody", 90, {note("c", 60, 0, 1), note("d", 62, 1, 1), note("e", 64, 2, 1)}));
    // Middle C is kept from the first chord into the second: it must be pressed again.
    TrackDefinition triads =
        track("triads", 90,
              {note("c1", 60, 0, 2), note("e1", 64, 0, 2), note("g1", 67, 0, 2), note("c2", 60, 2, 2),
               note("f2", 65, 2, 2), note("a2", 69, 2, 2), note("bass", 36, 0, 4, std::nullopt, "backing")});
    triads.sections = {{"first", 0, 2}, {"second", 2, 4}};
    b.add(triads);
    b.add(track("phrase", 120,
                {note("p1", 60, 0, 1), note("p2", 62, 1, 1), note("p3", 64, 2, 1), note("p4", 65, 3, 1)}));
    AssessmentProfileDefinition learn = profile("learn", AssessmentMode::learn);
    learn.chordSpreadToleranceBeats = 0.25; // 0.1667 s at 90 bpm
    b.add(learn).add(profile("perform", AssessmentMode::perform));

    StepDefinition findMelody = musicalStep("find-melody", "melody", "learn", StepType::noteSequence);
    findMelody.outcomeSkills = std::vector<std::string>{"find-notes"};
    StepDefinition findChords = musicalStep("find-chords", "triads", "learn", StepType::chordSequence);
    findChords.outcomeSkills = std::vector<std::string>{"chords"};
    StepDefinition playPhrase = musicalStep("play-phrase", "phrase", "perform", StepType::guidedPerformance);
    playPhrase.outcomeSkills = std::vector<std::string>{"steady"};
    playPhrase.retryLimit = 3;
    StepDefinition setVoice = step("set-voice", StepType::hardwareAction);
    setVoice.outcomeSkills = std::vector<std::string>{"setup"};
    b.add(lesson(lessonID, {"find-notes"},
                 {findMelody, findChords, playPhrase, setVoice, step("wrap-up", StepType::result)}));
    if (adjust)
        adjust(b.pack);
    return b.pack;
}

class LessonHarness {
public:
    explicit LessonHarness(const std::filesystem::path& root,
                           const std::function<void(ContentPack&)>& adjust = {})
        : pack(lessonPack(adjust)), store(std::make_unique<LocalLearningStore>(root / "learning.store")),
          controller(clock, std::make_unique<OfflineOutput>(), root) {}

    const LessonDefinition& lesson() const { return pack.lessons.front(); }
    const StepDefinition* currentStep() const {
        return state && state->run() ? state->run()->currentStep() : nullptr;
    }

    template <class Item> static const Item& byID(const std::vector<Item>& items, const std::string& id) {
        for (const Item& item : items)
            if (item.id == id)
                return item;
        throw std::out_of_range(id);
    }

    // A started run of the lesson in a state of its own, with the library ready; the
    // coordinator holds no focus and no checkpoint for it.
    void startRun() {
        controller.markLibraryReady();
        state = std::make_shared<InstalledLessonState>();
        LessonRun run = *LessonRun::make(lesson());
        ASSERT_TRUE(run.start());
        state->setRun(run);
    }

    // Opens the lesson with a fresh run, as the main window does.
    void openLesson() {
        controller.markLibraryReady();
        state = controller.lessonState(key, lesson(), packVersion);
        ASSERT_TRUE(controller.openLesson(key, state, lesson(), pack));
    }

    // Presents the current step as the lesson screen does: a wait-mode step after "wait-mode"
    // joined its reasons, any other step without a track.
    void presentStep() {
        const StepDefinition* s = currentStep();
        ASSERT_NE(s, nullptr);
        std::optional<TrackDefinition> written;
        std::optional<AssessmentProfileDefinition> judged;
        if (s->trackID && s->assessmentProfileID) {
            written = byID(pack.tracks, *s->trackID);
            judged = byID(pack.assessmentProfiles, *s->assessmentProfileID);
        }
        if (judged && judged->mode == AssessmentMode::learn)
            state->insertAssistanceReason("wait-mode");
        else
            written.reset();
        controller.startLessonWait(key, state, lesson(), pack, written, judged, store.get(), registry);
    }

    void waitForSaves() {
        runEventsUntil([&] { return controller.evidenceSavesInFlight() == 0 && !state->isSaving(); });
    }

    std::vector<LearningEvidence> stored() { return store->fetchAll().get().evidence; }

    ManualClock clock;
    ContentPack pack;
    std::shared_ptr<const CurriculumRegistry> registry =
        std::make_shared<const CurriculumRegistry>(std::vector{pack});
    std::string key = PracticeSessionController::lessonKey(testPackID, lessonID, packVersion);
    std::unique_ptr<LocalLearningStore> store;
    PracticeSessionController controller;
    std::shared_ptr<InstalledLessonState> state;
};

// An A50 plugged in through the simulated MIDI system, attached to the coordinator.
class SimulatedA50 {
public:
    SimulatedA50(Clock& clock, PracticeSessionController& controller) {
        backend.setSources(
            {MidiSourceInfo{1, "A50", "PSS-A50 MIDI 1", true, "Yamaha Corporation", std::nullopt}});
        service = std::make_unique<MIDIService>(settings, backend, clock);
        controller.attachMIDI(*service);
    }

    // Sends one message stamped `seconds` into the host clock, and lets it reach the coordinator.
    void send(std::vector<std::uint8_t> bytes, double seconds) {
        ASSERT_TRUE(
            backend.deliver(1, {MIDITimestampedPacket{static_cast<std::uint64_t>(seconds * 1e9), bytes}}));
        service->runOnInputThread([] {}).wait();
        QCoreApplication::sendPostedEvents();
    }
    void press(std::uint8_t pitch, double seconds) { send({0x90, pitch, 90}, seconds); }
    void pressAt(std::uint8_t pitch, HostTime at) { send({0x90, pitch, 90}, static_cast<double>(at) / 1e9); }
    void releaseAt(std::uint8_t pitch, HostTime at) { send({0x80, pitch, 0}, static_cast<double>(at) / 1e9); }
    void release(std::uint8_t pitch, double seconds) { send({0x80, pitch, 0}, seconds); }

    InMemoryPreferenceStore defaults;
    LocalSettingsStore settings{&defaults};
    SimulatedMidiBackend backend;
    std::unique_ptr<MIDIService> service;
};

} // namespace tonemoor::testing
