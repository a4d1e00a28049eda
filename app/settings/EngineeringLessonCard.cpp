/*
 * Builds the widgets that put an engineering pack's checks on screen, nested as world blocks,
 * lesson cards and two check views. A lesson is first resolved to a step, a track and a profile;
 * when that fails, its card stays a bare title. Otherwise the note-order check and the timing
 * check are built from that one target, with their own copies of its data. The content is built in
 * the constructors, so a changed pack needs new widgets.
 */
#include "app/settings/EngineeringLessonCard.h"

#include "app/practice/engine/AlsaOutput.h"
#include "app/settings/EngineeringExerciseView.h"
#include "app/settings/EngineeringTimingView.h"
#include "app/settings/SettingsLook.h"
#include "app/ui/design/A50Surface.h"

#include <QFrame>
#include <QVBoxLayout>

#include <algorithm>

namespace tonemoor {

namespace {

// A plain QFrame line is drawn in the palette's WindowText colour, so the hairline colour has to
// be set there.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, A50Visual::hairline());
    line->setPalette(palette);
    return line;
}

// Joins the pack's folder and an asset's path: folder packs/a and path audio/x.wav give
// packs/a/audio/x.wav. Without a folder the map stays empty, which recordedBackingPossible takes
// as no recorded audio, so the timing check's media box is disabled.
AudioMediaMap packMedia(const ContentPack& pack, const std::optional<std::filesystem::path>& directory) {
    AudioMediaMap assets;
    if (directory)
        for (const PackAsset& asset : pack.manifest.assets)
            assets.emplace(asset.id, *directory / asset.path);
    return assets;
}

} // namespace

// Looks at the first note-sequence step alone: if its track or profile cannot be resolved, the
// result is empty even when a later step would qualify. The result holds copies, so it does not
// depend on the pack or the lesson staying alive.
std::optional<EngineeringCheckTarget> engineeringCheckTarget(const ContentPack& pack,
                                                             const LessonDefinition& lesson) {
    const auto step = std::find_if(lesson.steps.begin(), lesson.steps.end(),
                                   [](const StepDefinition& s) { return s.type == StepType::noteSequence; });
    // The order of the tests matters: `step` may be dereferenced once it is known not to be end(),
    // and the lookups below dereference both optional IDs.
    if (step == lesson.steps.end() || !step->trackID || !step->assessmentProfileID)
        return std::nullopt;
    const auto track = std::find_if(pack.tracks.begin(), pack.tracks.end(),
                                    [&](const TrackDefinition& t) { return t.id == *step->trackID; });
    const auto profile =
        std::find_if(pack.assessmentProfiles.begin(), pack.assessmentProfiles.end(),
                     [&](const AssessmentProfileDefinition& p) { return p.id == *step->assessmentProfileID; });
    if (track == pack.tracks.end() || profile == pack.assessmentProfiles.end())
        return std::nullopt;
    return EngineeringCheckTarget{*step, *track, *profile};
}

EngineeringLessonCard::EngineeringLessonCard(const EngineeringCheckServices& services, const ContentPack& pack,
                                             const LessonDefinition& lesson,
                                             std::optional<std::filesystem::path> mediaDirectory, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QString::fromStdString("engineering-lesson-" + lesson.id));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* surface = new A50Surface(this);
    outer->addWidget(surface);
    auto* layout = new QVBoxLayout(surface);
    layout->setContentsMargins(0, 0, 0, 0); // the surface pads its content
    layout->setSpacing(12);
    layout->addWidget(SettingsLook::label(surface, QString::fromStdString(lesson.title), SettingsLook::headline,
                                          QFont::Bold));
    const auto target = engineeringCheckTarget(pack, lesson);
    // Leaving here keeps the title in place, so the lesson is still listed although it has nothing
    // to check.
    if (!target)
        return;
    layout->addWidget(divider(surface));
    layout->addWidget(new EngineeringExerciseView(services.environment.midi, services.environment.clock,
                                                  target->step, target->track, pack.manifest.id,
                                                  pack.manifest.version, lesson.id, services.attemptStore,
                                                  services.attemptStorageIssue, surface));
    layout->addWidget(divider(surface));
    // The timing view takes ownership of an output made for this card, so cards do not share one.
    // An empty makeOutput falls back to AlsaOutput.
    layout->addWidget(new EngineeringTimingView(services.environment,
                                                services.makeOutput ? services.makeOutput() : std::make_unique<AlsaOutput>(),
                                                services.preferences, target->track, packMedia(pack, mediaDirectory),
                                                target->profile, lesson, surface));
}

// Cards follow the order of coreLessonIDs, not that of pack.lessons, and an ID listed twice gives
// two cards. A world without a matching lesson still shows its title.
EngineeringWorldBlocks::EngineeringWorldBlocks(EngineeringCheckServices services, const ContentPack& pack,
                                               std::optional<std::filesystem::path> mediaDirectory,
                                               QWidget* parent)
    : QWidget(parent), services_(std::move(services)) {
    setObjectName("engineering-worlds");
    auto* worlds = new QVBoxLayout(this);
    worlds->setContentsMargins(0, 0, 0, 0);
    for (const WorldDefinition& world : pack.worlds) {
        auto* block = new QWidget(this);
        block->setObjectName(QString::fromStdString("engineering-world-" + world.id));
        auto* rows = new QVBoxLayout(block);
        rows->setContentsMargins(0, 8, 0, 8);
        rows->setSpacing(12);
        rows->addWidget(SettingsLook::label(block, QString::fromStdString(world.title), SettingsLook::headline,
                                            QFont::Bold));
        for (const std::string& lessonID : world.coreLessonIDs) {
            const auto lesson = std::find_if(pack.lessons.begin(), pack.lessons.end(),
                                             [&](const LessonDefinition& l) { return l.id == lessonID; });
            if (lesson != pack.lessons.end())
                rows->addWidget(new EngineeringLessonCard(services_, pack, *lesson, mediaDirectory, block));
        }
        worlds->addWidget(block);
    }
}

} // namespace tonemoor
