/*
 * Turns the library, the learner's progress and the evidence list into a `PracticePage` of
 * finished texts and actions. `build` picks the playable learner packs, sums their figures, makes
 * one section for each and adds the newest history rows. A section starts from the planner's
 * suggestions, narrows the pack to lessons that open now, and plans its route from those. One
 * `LearnProgress` is passed through the whole build, so the figures and the sections read the same
 * progress.
 */
#include "app/learn/PracticeModel.h"

#include "app/learn/LearnTexts.h"
#include "app/practice/lesson/LessonKey.h"
#include "app/state/RootLookups.h"
#include "app/ui/toolkit/DisplayText.h"
#include "core/model/ContentClassification.h"
#include "core/records/ProgressPlanner.h"
#include "core/records/SkillRewards.h"

#include <QDateTime>

#include <algorithm>
#include <map>
#include <numeric>

namespace tonemoor {

namespace T = LearnTexts;

namespace {

// Used only in the details text, when a skill names no minimum of its own; whether a skill is
// ready is decided by `isReady`.
constexpr std::int64_t defaultRequiredPasses = 2;

// An exact match: a skill that lists "live-note" beside another requirement, or lists nothing, is
// reported as one confirmed in a lesson.
bool isLiveNoteSkill(const SkillDefinition& skill) {
    return skill.evidenceRequirements == std::vector<std::string>{"live-note"};
}

std::string lessonTitle(const ContentPack& pack, const std::string& lessonID, const std::string& fallback) {
    const LessonDefinition* lesson = findLesson(pack, lessonID);
    return lesson ? lesson->title : fallback;
}

// The order matters: suggestions come from all the pack's skills, then the open lessons are found,
// and only then is the route planned from both. `packProgress` is a reference read to the end of
// the function, so it must stay valid while `progressOf` asks for other packs' progress.
PracticeSection section(const InstalledContentPack& installed, LearnProgress& progress) {
    const ContentPack& pack = installed.pack;
    const LearnSources& sources = progress.sources();
    const SkillProgressMap& packProgress = progress.packProgress(pack);
    const auto suggestions = ProgressPlanner::suggestions(pack.skills, packProgress, sources.now);
    std::set<std::string> coreLessonIDs;
    for (const auto& world : pack.worlds)
        coreLessonIDs.insert(world.coreLessonIDs.begin(), world.coreLessonIDs.end());
    // The planner weighs skills, not worlds: only lessons that open now, as the Journey would
    // open them, may be offered, so a lesson of a world that is still locked never leads a session.
    std::vector<LessonDefinition> openLessons;
    // The return type is spelled out because a lambda without it would return a copy of the map
    // instead of a reference.
    const RootLookups::PackProgressOf progressOf = [&](const ContentPack& of) -> const SkillProgressMap& {
        return progress.packProgress(of);
    };
    for (const auto& lesson : pack.lessons)
        if (RootLookups::isLessonOpen(sources.installedPacks, sources.playablePackIDs, pack, lesson,
                                      progressOf))
            openLessons.push_back(lesson);
    const auto route = ProgressPlanner::plannedLessons(openLessons, suggestions, packProgress,
                                                       PracticeModel::sessionMinutes, coreLessonIDs);
    // The key carries the installed version, so the action opens the lesson as this pack defines
    // it.
    const auto open = [&](const std::string& lessonID) -> LearnActionValue {
        return LearnAction::OpenLesson{LessonKey::make(pack.manifest.id, lessonID, pack.manifest.version)};
    };
    const auto skillTitle = [&](const std::string& skillID) {
        return RootLookups::skillTitle(sources.installedPacks, skillID, &pack);
    };

    PracticeSection out;
    out.packID = pack.manifest.id;
    out.title = RootLookups::packTitle(pack, T::practiceMaterial);
    if (!route.empty())
        out.session = PracticeSessionCard{
            T::beginWith + lessonTitle(pack, route.front().lessonID, T::theNextLesson) + T::pauseAndReturn,
            open(route.front().lessonID)};
    // A new skill that no open lesson teaches is not available yet: it waits, as the worlds that
    // teach it do, for its prerequisite skills.
    const auto taughtNow = [&](const std::string& skillID) {
        // A skill counts as taught when an open lesson lists it among its outcomes; lessons that
        // are still locked are not in `openLessons`.
        return std::ranges::any_of(openLessons, [&](const LessonDefinition& lesson) {
            return std::ranges::find(lesson.outcomeSkills, skillID) != lesson.outcomeSkills.end();
        });
    };
    for (const auto& suggestion : suggestions) {
        // Only priority 0 can be locked. A suggestion of another priority keeps the planner's
        // reason even when no open lesson teaches its skill.
        const bool locked = suggestion.priority == 0 && !taughtNow(suggestion.skillID);
        // Skills taught by one lesson share its title: a line that says the same as an earlier
        // one is said once, as the skill rows do.
        PracticeSuggestionRow row{
            suggestion.skillID, suggestion.priority == 2 ? "arrow.clockwise.circle" : "circle.dotted.circle",
            skillTitle(suggestion.skillID) + T::separator +
                (locked ? std::string(T::prerequisiteSkillsNeeded) : suggestion.reason)};
        // The whole text is compared, not the title alone: two skills titled "Middle C" with the
        // same reason give one row, with different reasons two. The row kept is the earlier one,
        // so the planner's order holds.
        if (std::none_of(out.suggestions.begin(), out.suggestions.end(),
                         [&](const PracticeSuggestionRow& earlier) { return earlier.text == row.text; }))
            out.suggestions.push_back(std::move(row));
    }
    for (const auto& skill : pack.skills) {
        const auto entry = packProgress.find(skill.id);
        if (!isLiveNoteSkill(skill)) {
            // Only what the learner has confirmed; a lesson's two confirmed skills share its
            // title, and one line says it for both.
            const std::string text = skillTitle(skill.id) + T::confirmedInTheLesson;
            const bool confirmed = entry != packProgress.end() && entry->second.isReady();
            if (confirmed && std::none_of(out.skills.begin(), out.skills.end(),
                                          [&](const auto& row) { return row.text == text; }))
                out.skills.push_back({skill.id, true, text, std::nullopt, {}});
            continue;
        }
        // A live skill appears only after a first attempt; until then it can show up only among
        // the suggestions.
        if (entry == packProgress.end() || entry->second.attempts < 1)
            continue;
        const SkillProgress& state = entry->second;
        // With 2 stars, 2 independent passes and no minimum set, the details read "2 of 3 stars ·
        // 2 of 2 independent passes".
        out.skills.push_back(
            {skill.id, false,
             skillTitle(skill.id) + ": " + (state.isReady() ? T::readyToContinue : T::practising),
             std::to_string(SkillRewards::reward(state).stars) + T::ofThreeStars +
                 std::to_string(state.independentPasses) + T::of +
                 std::to_string(skill.minimumIndependentPasses.value_or(defaultRequiredPasses)) +
                 T::independentPasses,
             std::string(T::practiceDetails) + ", " + skillTitle(skill.id)});
    }
    // Skills taught by one lesson share its title: their details are told apart by their place.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> sharing; // how many, how many named
    // The first pass only counts, since a row's "1 of 2" needs the total before any name is
    // changed. Confirmed rows have no details and are left out.
    for (const PracticeSkillRow& row : out.skills)
        if (!row.detailsName.empty())
            ++sharing[row.detailsName].first;
    // Two rows named "Practice details, Middle C" become "Practice details, Middle C, 1 of 2" and
    // "…, 2 of 2"; a name held by one row stays as it is. `count` and `named` refer to the map's
    // entry, so they remain valid while the row's own name changes.
    for (PracticeSkillRow& row : out.skills)
        if (auto& [count, named] = sharing[row.detailsName]; !row.detailsName.empty() && count > 1)
            row.detailsName += ", " + std::to_string(++named) + T::of + std::to_string(count);
    // Here a lesson that cannot be found shows its ID, while the session card falls back to
    // general words.
    for (const auto& planned : route)
        out.route.push_back({planned.lessonID,
                             lessonTitle(pack, planned.lessonID, planned.lessonID) + T::separator +
                                 std::to_string(planned.estimatedMinutes) + T::minutes,
                             open(planned.lessonID)});
    // Locked suggestions count as well, so the section does not claim that nothing is due above a
    // row that waits for its prerequisites.
    out.showsNothingDue = suggestions.empty();
    return out;
}

// A skill without a progress entry counts in neither number, so the total is of skills with
// progress, not of all the packs' skills. Packs are summed one by one: a skill ID found in two
// packs is added for each.
LearningRecordFigures recordFigures(const std::vector<const InstalledContentPack*>& practicePacks,
                                    LearnProgress& progress) {
    LearningRecordFigures figures;
    for (const InstalledContentPack* installed : practicePacks) {
        const SkillProgressMap& packProgress = progress.packProgress(installed->pack);
        for (const auto& skill : installed->pack.skills) {
            const auto entry = packProgress.find(skill.id);
            if (entry == packProgress.end())
                continue;
            figures.experiencePoints += SkillRewards::reward(entry->second).experiencePoints;
            figures.readySkills += entry->second.isReady() ? 1 : 0;
            ++figures.skills;
        }
    }
    return figures;
}

// The locale's abbreviated date and its short time.
std::string historyDate(Instant recordedAt, const PracticeInputs& inputs) {
    // Seconds are rounded to the nearest millisecond rather than cut: 12.3456 s becomes 12346 ms.
    // The time zone given here decides which day and hour are written.
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(std::llround(recordedAt.unixSeconds() * 1000)), inputs.timeZone);
    return (DisplayText::abbreviatedDate(time.date(), inputs.locale) + QStringLiteral(" ") +
            DisplayText::shortTime(time.time(), inputs.locale))
        .toStdString();
}

PracticeHistoryRow historyRow(const LearningEvidence& record, const LearnSources& sources,
                              const PracticeInputs& inputs) {
    // Confirmation is tested before assistance, so a confirmed record reads "Confirmed by you"
    // even if it is also marked assisted.
    const bool confirmed = record.kind == LearningEvidenceKind::hardwareConfirmed ||
                           record.kind == LearningEvidenceKind::selfConfirmed;
    const char* mode = confirmed ? T::confirmedByYou : record.assisted ? T::assisted : T::independent;
    return {record.id.text(), historyDate(record.recordedAt, inputs) + T::separator +
                                  RootLookups::skillTitle(sources.installedPacks, record.skillID) +
                                  T::separator + (record.passed ? T::passed : T::tryAgain) + T::separator +
                                  mode};
}

} // namespace

// The result points into `evidence`, which must outlive it and not be changed while the pointers
// are in use.
std::vector<const LearningEvidence*>
PracticeModel::recentHistory(const std::vector<LearningEvidence>& evidence, std::size_t limit) {
    std::vector<const LearningEvidence*> records;
    records.reserve(evidence.size());
    // Filtering comes before the limit, so records that are not the learner's take none of the
    // places.
    for (const auto& record : evidence)
        if (ContentClassification::isLearnerEvidence(record))
            records.push_back(&record);
    // Pointers follow the loaded order, so comparing them keeps equal times in that order.
    const auto newer = [](const LearningEvidence* a, const LearningEvidence* b) {
        if (a->recordedAt.secondsSinceReference != b->recordedAt.secondsSinceReference)
            return a->recordedAt.secondsSinceReference > b->recordedAt.secondsSinceReference;
        // `partial_sort` does not keep the order of equal elements by itself, so this tie-break is
        // what does.
        return a < b;
    };
    // Keeps the sorted range inside the vector: with 3 records and a limit of 10, 3 are kept.
    const std::size_t kept = std::min(limit, records.size());
    std::partial_sort(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(kept), records.end(),
                      newer);
    // Past `kept` the records are in no particular order, so they are dropped.
    records.resize(kept);
    return records;
}

PracticePage PracticeModel::build(const LearnSources& sources, const PracticeInputs& inputs) {
    LearnProgress progress(sources);
    PracticePage page;
    // While the backup tools are open their panel tells the outcome beside its buttons.
    if (!inputs.showingBackupTools)
        page.learningIssue = inputs.learningIssue;
    page.storeIssues = inputs.storeIssues;

    std::vector<const InstalledContentPack*> practicePacks;
    for (const InstalledContentPack* installed : progress.learnerPacks())
        if (progress.isPlayable(installed->pack))
            practicePacks.push_back(installed);
    // Asks for learner packs, not playable ones: if none of those installed is playable, the
    // record still shows, with 0 XP and 0 of 0 skills.
    if (!progress.learnerPacks().empty()) {
        const LearningRecordFigures figures = recordFigures(practicePacks, progress);
        page.figures = figures;
        const std::string ready =
            std::to_string(figures.readySkills) + T::of + std::to_string(figures.skills);
        page.record =
            T::learningRecord + std::to_string(figures.experiencePoints) + T::xp + ready + T::skillsReady;
        page.recordSpoken = T::learningRecordSpoken + std::to_string(figures.experiencePoints) +
                            T::experiencePoints + ready + T::skillsReady;
    }
    for (const InstalledContentPack* installed : practicePacks)
        page.sections.push_back(section(*installed, progress));
    // Installed packs that are not playable give no section, but they also keep this hint away.
    page.showsInstallHint = progress.learnerPacks().empty();

    page.showsHistory = !sources.learningEvidence.empty();
    for (const LearningEvidence* record : recentHistory(sources.learningEvidence, historyLength))
        page.history.push_back(historyRow(*record, sources, inputs));
    page.backupToolsExpanded = inputs.showingBackupTools;
    return page;
}

} // namespace tonemoor
