/*
 * Checks the records of a read course against each other and collects every problem as a finding,
 * so one run reports them all. Each pack gets its own PackChecks, whose index limits skill
 * references to that pack and the ones before it. Worlds and side quests are walked first to note
 * which lessons they claim; lessons, their steps and the skills the steps credit are checked after
 * that and rely on those claims. Nothing in the course is changed.
 */
#include "tools/content-generator/Preflight.h"

#include "core/engine/a50/A50ControlGuide.h"

#include <algorithm>

namespace tonemoor::ContentGenerator {

namespace {

// Both limits are inclusive, and the message in checkLesson spells them out as text, so change
// them together.
constexpr std::int64_t shortestLessonMinutes = 3;
constexpr std::int64_t longestLessonMinutes = 10;

template <class T> bool contains(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Each optional level is tested before the next is read; a step without presentation or flow
// counts as not inline.
bool placedInline(const StepDefinition& step) {
    return step.presentation && step.presentation->flow &&
           step.presentation->flow->placement == LessonFlowPlacement::inlineBeforeNextActivity;
}

// Holds references to the course and the findings, so both must outlive it, and the pack list must
// not change while it runs.
class PackChecks {
public:
    PackChecks(const CourseSource& course, std::size_t index, Findings& findings)
        : course_(course), source_(course.packs[index]), index_(index), findings_(findings) {}

    void run() {
        const ContentPack& pack = source_.pack;
        for (const auto& skill : pack.skills)
            for (const auto& prerequisite : skill.prerequisites)
                skillReference(prerequisite, "skill:" + skill.id, "skill " + skill.id);
        for (const auto& world : pack.worlds) {
            for (const auto& skill : world.prerequisiteSkills)
                skillReference(skill, "world:" + world.id, "world " + world.id);
            // This also records the world as the lesson's home, which the lesson loop at the end
            // depends on.
            for (const auto& lessonID : world.coreLessonIDs)
                lessonHome(lessonID, "world:" + world.id, "world " + world.id);
        }
        for (const auto& quest : pack.sideQuests) {
            const std::string key = "sideQuest:" + quest.id;
            // A plain ID must be a world of this pack. An ID with a colon is not looked up here.
            if (quest.parentWorldID.find(':') == std::string::npos &&
                std::none_of(pack.worlds.begin(), pack.worlds.end(),
                             [&](const auto& w) { return w.id == quest.parentWorldID; }))
                report(key, "side quest " + quest.id + " names unknown world " + quest.parentWorldID);
            for (const auto& skill : quest.prerequisiteSkills)
                skillReference(skill, key, "side quest " + quest.id);
            for (const auto& skill : quest.outcomes)
                skillReference(skill, key, "side quest " + quest.id);
            for (const auto& lessonID : quest.lessonIDs)
                lessonHome(lessonID, key, "side quest " + quest.id);
        }
        // Must come after the worlds and side quests, because homes_ is complete only then; run
        // earlier, it would report every lesson as unreachable.
        for (const auto& lesson : pack.lessons) {
            if (!homes_.contains(lesson.id))
                report("lesson:" + lesson.id,
                       "lesson " + lesson.id +
                           " belongs to no world or side quest, so no learner can reach it");
            checkLesson(lesson);
        }
    }

private:
    // Keys carry a prefix for the kind of record, such as "lesson:" or "step:" with lesson and
    // step IDs. A key without a recorded line falls back to the pack's file, so the problem is
    // still reported.
    void report(const std::string& key, const std::string& problem) {
        const auto found = source_.lines.find(key);
        findings_.add(found == source_.lines.end() ? source_.where : found->second, problem);
    }

    // A local skill, or "pack:skill" of a pack earlier in the course.
    const SkillDefinition* skillReference(const std::string& reference, const std::string& key,
                                          const std::string& owner) {
        const auto colon = reference.find(':');
        const PackSource* target = &source_;
        std::string skillID = reference;
        if (colon != std::string::npos) {
            const std::string packID = reference.substr(0, colon);
            skillID = reference.substr(colon + 1);
            target = nullptr;
            // Stops before this pack's own index, so a pack that prefixes a reference with its own
            // ID is refused just like one naming a later pack.
            for (std::size_t i = 0; i < index_; ++i)
                if (course_.packs[i].packID == packID)
                    target = &course_.packs[i];
            if (!target) {
                report(key,
                       owner + " names " + reference + ", but a pack builds only on the packs before it");
                return nullptr;
            }
        }
        const auto& skills = target->pack.skills;
        const auto found =
            std::find_if(skills.begin(), skills.end(), [&](const auto& s) { return s.id == skillID; });
        if (found == skills.end()) {
            report(key, owner + " names unknown skill " + reference);
            return nullptr;
        }
        return &*found;
    }

    void lessonHome(const std::string& lessonID, const std::string& key, const std::string& owner) {
        const auto& lessons = source_.pack.lessons;
        if (std::none_of(lessons.begin(), lessons.end(), [&](const auto& l) { return l.id == lessonID; })) {
            report(key, owner + " names unknown lesson " + lessonID);
            return;
        }
        // The first owner stays recorded, and each later claim is reported against it. Listing a
        // lesson twice in the same world counts as a second claim too.
        const auto [entry, added] = homes_.try_emplace(lessonID, owner);
        if (!added)
            report(key, "lesson " + lessonID + " is in both " + entry->second + " and " + owner);
    }

    void checkLesson(const LessonDefinition& lesson) {
        const std::string key = "lesson:" + lesson.id;
        if (lesson.estimatedMinutes < shortestLessonMinutes || lesson.estimatedMinutes > longestLessonMinutes)
            report(key, "lesson " + lesson.id + " takes " + std::to_string(lesson.estimatedMinutes) +
                            " minutes; lessons take 3–10");
        for (const auto& skill : lesson.prerequisiteSkills)
            skillReference(skill, key, "lesson " + lesson.id);
        for (const auto& skill : lesson.outcomeSkills)
            skillReference(skill, key, "lesson " + lesson.id);
        // The emptiness test comes first because back() needs at least one step.
        if (lesson.steps.empty() || lesson.steps.back().type != StepType::result)
            report(key, "lesson " + lesson.id + " ends with a result step (\"res\")");
        for (std::size_t i = 0; i < lesson.steps.size(); ++i)
            checkStep(lesson, i);
        // A world counts a lesson's outcomes as taught, so each must be earnable in it.
        for (const auto& outcome : lesson.outcomeSkills)
            if (std::none_of(lesson.steps.begin(), lesson.steps.end(), [&](const StepDefinition& step) {
                    return step.outcomeSkills && contains(*step.outcomeSkills, outcome);
                }))
                report(key, "lesson " + lesson.id + " lists outcome " + outcome +
                                ", but none of its steps credits it");
    }

    // The rules here are independent of each other, so one step can produce several findings.
    void checkStep(const LessonDefinition& lesson, std::size_t index) {
        const StepDefinition& step = lesson.steps[index];
        const std::string key = "step:" + lesson.id + "/" + step.id;
        const std::string name = "step " + step.id + " of " + lesson.id;
        // Puts the step's name in front and its source line behind every problem; checkCredits
        // receives it for the same purpose.
        const auto say = [&](const std::string& problem) { report(key, name + " " + problem); };
        if (step.type == StepType::result && index + 1 != lesson.steps.size())
            say("is a result step before the lesson's end");
        const bool musical = isMusicalActivity(step.type);
        // A demonstration falls between the two groups: it may name a track but takes no profile,
        // and neither is demanded.
        if (musical && (!step.trackID || !step.assessmentProfileID))
            say("is played, so it names <track>/<profile>");
        if (!musical && step.assessmentProfileID)
            say("is not played, so it takes no assessment profile");
        if (!musical && step.type != StepType::demonstration && step.trackID)
            say("takes no track");
        // The missing control is tested before it is dereferenced, and the message then says
        // "none".
        if (step.type == StepType::hardwareAction &&
            (!step.hardwareControlID || !A50ControlGuide::guide(*step.hardwareControlID)))
            say("names an A50 control the control guide does not know: " +
                step.hardwareControlID.value_or("none"));
        if (step.trackID && !hasTrack(*step.trackID))
            say("names unknown track " + *step.trackID);
        // Stays null when the step names no profile or an unknown one; checkCredits then skips its
        // test of the mode.
        const AssessmentProfileDefinition* profile = nullptr;
        if (step.assessmentProfileID) {
            profile = findProfile(*step.assessmentProfileID);
            if (!profile)
                say("names unknown assessment profile " + *step.assessmentProfileID);
        }
        if (step.presentation && step.presentation->optionalPractice &&
            !hasTrack(step.presentation->optionalPractice->trackID))
            say("offers practice of unknown track " + step.presentation->optionalPractice->trackID);
        if (step.importRequirement) {
            const auto& assets = source_.assets;
            if (std::none_of(assets.begin(), assets.end(),
                             [&](const auto& a) { return a.id == step.importRequirement->assetID; }))
                say("names unknown asset " + step.importRequirement->assetID);
        }
        if (placedInline(step)) {
            // Looks past further inline steps to the first one that is not. With two inline steps
            // before a played one, both pass; if a result followed instead, both would be
            // reported.
            auto next = std::find_if(lesson.steps.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                                     lesson.steps.end(), [](const auto& s) { return !placedInline(s); });
            if (next == lesson.steps.end() || next->type == StepType::hardwareAction ||
                next->type == StepType::reflectionConfirmation || next->type == StepType::result)
                say("is inline, so an activity must follow it (not a confirmation or the result)");
        }
        checkCredits(lesson, step, profile, say);
    }

    // Compares what a step records with what the credited skills accept. The kind has three
    // states: no value means no evidence and no credits allowed, an empty text means credits are
    // optional and not matched against the skill, and a named kind must credit a skill that
    // accepts it.
    template <class Say>
    void checkCredits(const LessonDefinition& lesson, const StepDefinition& step,
                      const AssessmentProfileDefinition* profile, const Say& say) {
        // value_or returns a temporary copy, which this reference keeps alive until the end of the
        // method.
        const auto& credits = step.outcomeSkills.value_or(std::vector<std::string>{});
        // The evidence a step records, and so which skills it can make ready.
        std::optional<std::string> kind;
        if (step.type == StepType::hardwareAction)
            kind = "hardware-confirmed";
        else if (step.type == StepType::reflectionConfirmation)
            kind = "self-confirmed";
        else if (isMusicalActivity(step.type))
            kind = "live-note";
        else if (step.type == StepType::workflowCheck)
            kind = "";
        if (!kind && !credits.empty())
            say("records no evidence, so it credits no skill");
        if (kind && !kind->empty() && credits.empty())
            say("records " + *kind + " evidence but credits no skill (write \"-> <skill>\")");
        for (const auto& credit : credits) {
            // Compared as written, so a skill of another pack needs the same prefix here as in the
            // lesson's outcomes. A mismatch does not stop the checks that follow.
            if (!contains(lesson.outcomeSkills, credit))
                say("credits " + credit + ", which its lesson does not list in \"outcomes\"");
            const SkillDefinition* skill = skillReference(credit, "step:" + lesson.id + "/" + step.id,
                                                          "step " + step.id + " of " + lesson.id);
            // An unresolved skill was already reported by skillReference, and without a named kind
            // there is nothing to compare.
            if (!skill || !kind || kind->empty())
                continue;
            const auto& accepted = skill->evidenceRequirements;
            // A hardware confirmation also satisfies a skill that asks for self-confirmation, but
            // not the other way round.
            const bool accepts =
                contains(accepted, *kind) ||
                (*kind == "hardware-confirmed" && contains(accepted, std::string("self-confirmed")));
            if (!accepts)
                say("records " + *kind + " evidence, which skill " + credit + " does not accept");
            // A helped take of such a skill counts as a failed attempt: the step could never pass.
            if (skill->requiresIndependentReadiness == true && profile &&
                profile->mode != AssessmentMode::perform)
                say("is not a performance, so it cannot credit " + credit +
                    ", which needs an independent performance (credit a separate practice skill)");
        }
    }

    // Searches this pack alone; unlike skills, tracks cannot be borrowed from earlier packs.
    bool hasTrack(const std::string& trackID) const {
        const auto& tracks = source_.pack.tracks;
        return std::any_of(tracks.begin(), tracks.end(), [&](const auto& t) { return t.id == trackID; });
    }

    // The result points into the pack's own list, or is null when the ID is not there; the library
    // in the course is not searched here.
    const AssessmentProfileDefinition* findProfile(const std::string& profileID) const {
        for (const auto& profile : source_.pack.assessmentProfiles)
            if (profile.id == profileID)
                return &profile;
        return nullptr;
    }

    const CourseSource& course_;
    const PackSource& source_;
    std::size_t index_;
    Findings& findings_;
    // Lesson ID to the first world or side quest that lists it, in the wording used by the
    // messages.
    std::map<std::string, std::string> homes_;
};

} // namespace

// A new object per pack starts with no recorded homes, so equal lesson IDs in two packs do not
// collide. The position in the list decides which packs count as earlier, so packs must already be
// in curriculum order.
void preflight(const CourseSource& course, Findings& findings) {
    for (std::size_t i = 0; i < course.packs.size(); ++i)
        PackChecks(course, i, findings).run();
}

} // namespace tonemoor::ContentGenerator
