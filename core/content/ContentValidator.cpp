/*
 * Checks a decoded content pack for mistakes in its meaning and gathers them as diagnostics.
 * validate creates one Run, which carries the pack, its lookup sets and the findings, and passes
 * it through a fixed chain of check functions that share nothing else. Manifest, asset and
 * uniqueness checks come before the lookup sets are built; skill, world, side quest and lesson
 * checks resolve references through those sets and must come after. The separate warnings pass
 * needs no Run, and the prerequisite cycle search works on a plain list of skills.
 */
#include "core/content/ContentValidator.h"

#include "core/base/NumberText.h"
#include "core/base/Text.h"
#include "core/content/AssetPath.h"
#include "core/content/ContentValidatorGroups.h"
#include "core/content/ContentValidatorRun.h"
#include "core/content/RepertoireValidator.h"
#include "core/model/Version.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace tonemoor {

namespace {

using ContentValidator::Gate;
using ContentValidator::Run;

void checkRepertoire(Run& run) {
    if (!run.pack().pieces)
        return;
    run.requireCapability(Gate::repertoire, run.packID());
    run.append(RepertoireValidator::validate(run.pack()));
}

void checkManifest(Run& run) {
    const PackManifest& manifest = run.pack().manifest;
    const std::string& packID = manifest.id;
    if (manifest.schemaVersion != 1)
        run.report(packID, "unsupported schema version " + integerText(manifest.schemaVersion));
    // Whole-text match: IDs become folder names, so not even a trailing line break passes.
    if (!Text::isPackID(packID))
        run.report(packID, "pack ID must be a safe lowercase namespaced identifier");
    if (!ContentValidator::isMajorMinorPatch(manifest.version))
        run.report(packID, "version must use major.minor.patch");
    if (!ContentValidator::isMajorMinorPatch(manifest.minimumAppVersion))
        run.report(packID, "minimumAppVersion must use major.minor.patch");

    // A missing list counts as empty and passes. The pack's own version is refused in the list: a
    // pack at 1.2.0 may name 1.1.0 but not 1.2.0.
    const auto progressVersions = manifest.compatibleProgressVersions.value_or(std::vector<std::string>{});
    run.checkUniqueIDs(progressVersions, "compatible progress version");
    for (const auto& version : progressVersions)
        if (!ContentValidator::isMajorMinorPatch(version) || version == manifest.version)
            run.report(packID, "compatible progress version must name a distinct major.minor.patch");

    const auto dependencies = manifest.dependencyList();
    // Uniqueness goes by pack ID alone, so two entries for one pack are duplicates even when their
    // minimum versions differ.
    std::vector<std::string> dependencyIDs;
    for (const auto& dependency : dependencies)
        dependencyIDs.push_back(dependency.packID);
    run.checkUniqueIDs(dependencyIDs, "pack dependency");
    for (const auto& dependency : dependencies) {
        if (dependency.packID == packID || !Text::isPackID(dependency.packID))
            run.report(packID, "invalid pack dependency ID " + dependency.packID);
        if (!ContentValidator::isMajorMinorPatch(dependency.minimumVersion))
            run.report(packID, "invalid minimum dependency version for " + dependency.packID);
    }

    if (Text::trimmed(manifest.attribution).empty())
        run.report(packID, "attribution is required");
}

void checkAssets(Run& run) {
    for (const auto& asset : run.pack().manifest.assets) {
        if (!AssetPath::staysInsidePack(asset.path))
            run.report(asset.id, "asset path must stay inside the pack");
        // Both ends are inclusive: 0 and 250,000,000 bytes pass, 250,000,001 does not. The limit
        // applies to one asset, not to their sum.
        if (asset.byteCount < 0 || asset.byteCount > 250'000'000)
            run.report(asset.id, "asset size is outside the supported 0–250 MB range");
        // Either letter case passes here, while the workflow check among the lesson checks insists
        // on lowercase. all_of is true for an empty string, so the length test is what refuses an
        // empty digest.
        const bool hexDigits = std::all_of(asset.sha256.begin(), asset.sha256.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
        if (asset.sha256.size() != 64 || !hexDigits)
            run.report(asset.id, "asset SHA-256 must have 64 hexadecimal digits");
    }
}

// Uniqueness is checked within one kind of record at a time, so a skill and a world may share an
// ID without a finding.
void checkUniqueRecordIDs(Run& run) {
    const ContentPack& pack = run.pack();
    using ContentValidator::idsOf;
    run.checkUniqueIDs(idsOf(pack.skills), "skill");
    run.checkUniqueIDs(idsOf(pack.worlds), "world");
    run.checkUniqueIDs(idsOf(pack.sideQuests), "side quest");
    run.checkUniqueIDs(idsOf(pack.lessons), "lesson");
    run.checkUniqueIDs(idsOf(pack.tracks), "track");
    run.checkUniqueIDs(idsOf(pack.assessmentProfiles), "assessment profile");
    run.checkUniqueIDs(idsOf(pack.manifest.assets), "asset");
    std::vector<std::string> paths;
    for (const auto& asset : pack.manifest.assets)
        paths.push_back(asset.path);
    run.checkUniqueIDs(paths, "asset path");
}

bool isEvidenceKind(const std::string& text) {
    return fromRaw<LearningEvidenceKind>(text).has_value();
}

// The steps bound to each skill, that is those whose evidence is credited to it, gathered in
// one pass over the steps: every skill that asks for readiness needs its own.
class BoundSteps {
public:
    struct Summary {
        ContentValidator::IDSet stepIDs;
        bool hasPerformTask = false;
    };

    explicit BoundSteps(const Run& run) : run_(run) {
        for (const auto& lesson : run.pack().lessons)
            for (const auto& step : lesson.steps)
                for (auto& skillID : step.creditedSkillIDs(lesson)) {
                    // One step's skills are handled together, so if the step credits a skill
                    // twice, its first entry is still the last in that skill's list. Comparing
                    // with back() is therefore enough to drop the repeat.
                    auto& steps = stepsBySkill_[std::move(skillID)];
                    if (steps.empty() || steps.back() != &step)
                        steps.push_back(&step);
                }
    }

    // Works out a skill's summary on the first request and returns the stored one afterwards; a
    // skill with no bound steps gets an empty summary. The reference stays valid while other
    // skills are added, since an unordered_map does not move its elements. Finding the profiles
    // needs the run's lookup sets to be built.
    const Summary& of(const std::string& skillID) {
        const auto [entry, added] = summaries_.try_emplace(skillID);
        const auto steps = stepsBySkill_.find(skillID);
        if (added && steps != stepsBySkill_.end())
            for (const StepDefinition* step : steps->second) {
                entry->second.stepIDs.insert(step->id);
                entry->second.hasPerformTask =
                    entry->second.hasPerformTask ||
                    ContentValidator::isPerformTask(*step, ContentValidator::profileForStep(run_, *step));
            }
        return entry->second;
    }

private:
    const Run& run_;
    std::unordered_map<std::string, std::vector<const StepDefinition*>> stepsBySkill_;
    std::unordered_map<std::string, Summary> summaries_;
};

void checkReadiness(Run& run, const SkillDefinition& skill, BoundSteps& boundSteps) {
    run.requireCapability(Gate::programme, skill.id);
    const auto& bound = boundSteps.of(skill.id);
    if (skill.requiredReadinessStepIDs) {
        const auto& required = *skill.requiredReadinessStepIDs;
        run.checkUniqueIDs(required, "required readiness step");
        // all_of is true for an empty list, hence the separate test: a declared but empty list is
        // a finding, an absent one is not. With bound steps s1 and s2, a list of s1 and s3 fails
        // because of s3.
        const bool allBound = std::all_of(required.begin(), required.end(),
                                          [&](const std::string& id) { return bound.stepIDs.contains(id); });
        if (required.empty() || !allBound)
            run.report(skill.id, "required readiness steps must be actual bound tasks");
    }
    if (skill.requiresIndependentReadiness == true && !bound.hasPerformTask)
        run.report(skill.id, "independent readiness needs a bound Perform task");
}

void checkSkills(Run& run) {
    // Built when the first skill asks for readiness and then shared, so a pack without such skills
    // is spared the pass over its steps.
    std::optional<BoundSteps> boundSteps;
    for (const auto& skill : run.pack().skills) {
        if (skill.requiresIndependentReadiness == true || skill.requiredReadinessStepIDs) {
            if (!boundSteps)
                boundSteps.emplace(run);
            checkReadiness(run, skill, *boundSteps);
        }
        if (skill.readinessRequirementPolicy)
            run.requireCapability(Gate::readinessPolicy, skill.id);
        const auto& kinds = skill.evidenceRequirements;
        if (kinds.empty() || !std::all_of(kinds.begin(), kinds.end(), isEvidenceKind))
            run.report(skill.id, "evidenceRequirements must declare a supported evidence kind");
        run.checkUniqueIDs(kinds, "evidence requirement in " + skill.id);
        for (const auto& prerequisite : skill.prerequisites)
            run.checkReference(prerequisite, run.sets().skillIDs, skill.id, "prerequisite skill");
        if (skill.refreshAfterDays && *skill.refreshAfterDays < 1)
            run.report(skill.id, "refreshAfterDays must be positive");
        if (skill.minimumIndependentPasses && *skill.minimumIndependentPasses < 2)
            run.report(skill.id, "minimumIndependentPasses must be at least 2");
    }
}

void checkPrerequisiteCycles(Run& run) {
    for (auto& skillID : ContentValidator::prerequisiteCycleSkills(run.pack().skills))
        run.report(std::move(skillID), "skill prerequisite cycle");
}

using LessonSet = std::unordered_set<const LessonDefinition*>;

// Whether one of the lessons is among those teaching an outcome, looked up from the smaller
// side: worlds may share long lists of lessons, and lessons long lists of outcomes.
bool intersects(const LessonSet& core, const LessonSet& teaching) {
    // The cost follows the smaller set: 3 core lessons against 500 teaching ones take at most 3
    // lookups. tie holds references, so neither set is copied.
    const auto& [fewer, more] =
        core.size() <= teaching.size() ? std::tie(core, teaching) : std::tie(teaching, core);
    return std::any_of(fewer.begin(), fewer.end(),
                       [&](const LessonDefinition* lesson) { return more.contains(lesson); });
}

void checkWorlds(Run& run) {
    const auto& sets = run.sets();
    // The keys are views into the pack's own strings, so the pack must not change while the map is
    // in use. A lesson that lists an outcome twice counts once.
    std::unordered_map<std::string_view, LessonSet> lessonsTeaching;
    for (const auto& lesson : run.pack().lessons)
        for (const auto& outcome : lesson.outcomeSkills)
            lessonsTeaching[outcome].insert(&lesson);
    for (const auto& world : run.pack().worlds) {
        for (const auto& skill : world.prerequisiteSkills)
            run.checkReference(skill, sets.skillIDs, world.id, "prerequisite skill");
        // Unknown lessons are reported and left out, so they cannot count as teaching anything.
        // Lessons are matched by address, which relies on lessonByID pointing at the same records
        // that filled lessonsTeaching.
        LessonSet core;
        for (const auto& lessonID : world.coreLessonIDs) {
            const auto lesson = sets.lessonByID.find(lessonID);
            if (lesson == sets.lessonByID.end())
                run.report(world.id, "unknown core lesson " + lessonID);
            else
                core.insert(lesson->second);
        }
        // Being taught somewhere in the pack is not enough. If lesson l3 alone teaches outcome o1
        // and the world's core is l1 and l2, the two sets share nothing and o1 is reported.
        for (const auto& outcome : world.requiredCoreOutcomes) {
            const auto teaching = lessonsTeaching.find(outcome);
            if (teaching == lessonsTeaching.end() || !intersects(core, teaching->second))
                run.report(world.id, "required outcome " + outcome + " is not taught by a core lesson");
        }
    }
}

void checkSideQuests(Run& run) {
    const auto& sets = run.sets();
    for (const auto& quest : run.pack().sideQuests) {
        run.checkReference(quest.parentWorldID, sets.worldIDs, quest.id, "parent world");
        for (const auto& skill : quest.prerequisiteSkills)
            run.checkReference(skill, sets.skillIDs, quest.id, "prerequisite skill");
        for (const auto& outcome : quest.outcomes)
            run.checkReference(outcome, sets.skillIDs, quest.id, "quest outcome");
        for (const auto& lessonID : quest.lessonIDs)
            if (!sets.lessonIDs.contains(lessonID))
                run.report(quest.id, "unknown quest lesson " + lessonID);
    }
}

} // namespace

std::vector<ContentDiagnostic> ContentValidator::validate(const ContentPack& pack, const std::string& file) {
    Run run(pack, file);
    checkRepertoire(run);
    if (pack.programme)
        run.requireCapability(Gate::programme, run.packID());
    checkManifest(run);
    checkAssets(run);
    checkUniqueRecordIDs(run);
    // checkSkills, checkWorlds, checkSideQuests and checkLessons look records up in these sets, so
    // this has to run before the first of them.
    run.buildWorkingSets();
    checkSkills(run);
    checkPrerequisiteCycles(run);
    checkWorlds(run);
    checkSideQuests(run);
    ContentValidator::checkLessons(run);
    ContentValidator::checkTracks(run);
    ContentValidator::checkAssessmentProfiles(run);
    return run.takeDiagnostics();
}

std::vector<ContentDiagnostic> ContentValidator::warnings(const ContentPack& pack, const std::string& file) {
    std::vector<ContentDiagnostic> found;
    for (const auto& lesson : pack.lessons) {
        if (lesson.outcomeSkills.size() < 2)
            continue;
        // The type test is a range over the enum, so it depends on the order in which StepType
        // declares its values: adding or moving one between the two bounds changes which steps are
        // warned about. A step with its own outcomeSkills list is passed over, even if that list
        // is empty.
        for (const auto& step : lesson.steps)
            // Confirmed and played steps record evidence; without their own outcomes they
            // would credit no skill.
            if (!step.outcomeSkills && step.type >= StepType::hardwareAction &&
                step.type <= StepType::reflectionConfirmation)
                found.push_back(
                    {file, step.id,
                     "ambiguous multi-outcome lesson needs explicit step outcomeSkills before credit"});
    }
    return found;
}

bool ContentValidator::isMajorMinorPatch(std::string_view text) {
    return Version::isMajorMinorPatch(text);
}

std::vector<std::string>
ContentValidator::prerequisiteCycleSkills(const std::vector<SkillDefinition>& skills) {
    // The ordered map gives the ascending start order on which the result depends. When two skills
    // share an ID, the first one's prerequisites are kept, because try_emplace leaves an existing
    // entry alone.
    std::map<std::string_view, const std::vector<std::string>*> prerequisites;
    for (const auto& skill : skills)
        prerequisites.try_emplace(skill.id, &skill.prerequisites);

    // A depth-first search with its own stack: a crafted pack may chain tens of thousands of
    // skills, far deeper than the call stack allows.
    struct Frame {
        std::string_view id;
        const std::vector<std::string>* prerequisites;
        std::size_t next = 0;
    };
    // onPath holds the IDs whose frames are on the stack, finished those fully explored. Meeting
    // an ID on the path closes a cycle; meeting a finished one adds nothing, so no skill is pushed
    // twice and shared prerequisites are not searched again.
    std::set<std::string_view> onPath;
    std::set<std::string_view> finished;
    std::set<std::string_view> cycleSkills;
    std::vector<Frame> stack;
    const auto visit = [&](std::string_view id, const std::vector<std::string>* skillPrerequisites) {
        if (onPath.contains(id))
            cycleSkills.insert(id);
        else if (!finished.contains(id)) {
            onPath.insert(id);
            stack.push_back({id, skillPrerequisites});
        }
    };
    // A cycle is reported at the skill where the search re-enters it, not at its other members. If
    // a requires c, c requires b and b requires c, the search from a goes a, c, b and meets c
    // again, so c is reported and b is not.
    for (const auto& [id, skillPrerequisites] : prerequisites) {
        visit(id, skillPrerequisites);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next < frame.prerequisites->size()) {
                // next moves on before visit runs, because visit may push a frame and the growing
                // vector can leave the frame reference dangling. Nothing may use frame after that
                // call until the loop fetches it again.
                const auto entry = prerequisites.find((*frame.prerequisites)[frame.next++]);
                if (entry != prerequisites.end())
                    visit(entry->first, entry->second);
                continue;
            }
            // The ID moves from the path to finished in one go. Both calls read frame, so pop_back
            // has to come last.
            onPath.erase(frame.id);
            finished.insert(frame.id);
            stack.pop_back();
        }
    }
    return {cycleSkills.begin(), cycleSkills.end()};
}

} // namespace tonemoor
