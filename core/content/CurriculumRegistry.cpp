/*
 * Proves that a set of content packs can be active together, then answers skill lookups and
 * progress queries from the proven set. The constructor rejects duplicate IDs, checks dependencies
 * and references pack by pack, validates programmes and looks for cycles, in that order, and stops
 * at the first failure. Its helpers hold string views and pointers into the incoming vector, so
 * the packs move into packs_ only after the last check. The query methods are const and work on
 * packs_ or on a progress map handed to them. Checks and queries turn written IDs into global ones
 * through qualifiedID, so both read a reference the same way.
 */
#include "core/content/CurriculumRegistry.h"

#include "core/content/ProgrammeValidator.h"
#include "core/model/ContentDiagnostic.h"
#include "core/model/Version.h"
#include "core/records/ProgressPlanner.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tonemoor {

CurriculumRegistryError CurriculumRegistryError::duplicatePack(std::string packID) {
    // The text is built first because the return statement moves packID into the payload. The
    // other factories keep the same order.
    std::string text = "Two active packs use the ID " + packID + ".";
    return {DuplicatePack{std::move(packID)}, std::move(text)};
}

CurriculumRegistryError CurriculumRegistryError::missingDependency(std::string pack, std::string dependency) {
    std::string text = pack + " needs the installed pack " + dependency + ".";
    return {MissingDependency{std::move(pack), std::move(dependency)}, std::move(text)};
}

CurriculumRegistryError CurriculumRegistryError::incompatibleDependency(std::string pack,
                                                                        std::string dependency,
                                                                        std::string required) {
    std::string text = pack + " needs " + dependency + " version " + required + " or later.";
    return {IncompatibleDependency{std::move(pack), std::move(dependency), std::move(required)},
            std::move(text)};
}

CurriculumRegistryError CurriculumRegistryError::missingReference(std::string pack, std::string reference) {
    std::string text = pack + " refers to missing content " + reference + ".";
    return {MissingReference{std::move(pack), std::move(reference)}, std::move(text)};
}

CurriculumRegistryError CurriculumRegistryError::cycle(std::string node) {
    std::string text = "Content dependency cycle at " + node + ".";
    return {Cycle{std::move(node)}, std::move(text)};
}

namespace {

// A global reference as its pack ID and local ID; none unless it holds exactly one colon.
std::optional<std::pair<std::string_view, std::string_view>> splitQualified(std::string_view qualified) {
    // "a:b" splits into "a" and "b", while "a" and "a:b:c" give none. Either half may be empty, as
    // in ":b". The halves are views into the argument, so its string must outlive them.
    const auto colon = qualified.find(':');
    if (colon == std::string_view::npos || qualified.find(':', colon + 1) != std::string_view::npos)
        return std::nullopt;
    return std::pair{qualified.substr(0, colon), qualified.substr(colon + 1)};
}

// Looks only at the pack's own list and does not follow the dependencies of its dependencies. An
// absent list declares nothing.
bool declaresDependency(const ContentPack& pack, std::string_view packID) {
    if (!pack.manifest.dependencies)
        return false;
    for (const auto& dependency : *pack.manifest.dependencies)
        if (dependency.packID == packID)
            return true;
    return false;
}

// The IDs a reference can land on, per pack, so that checking a large set stays linear.
struct PackIndex {
    const ContentPack* pack = nullptr;
    std::unordered_set<std::string_view> skillIDs;
    std::unordered_set<std::string_view> worldIDs;
};

enum class ReferenceKind { skill, world };

class ReferenceChecker {
public:
    // Expects unique pack IDs, which the registry's constructor has already checked: two packs
    // with one ID would share an entry, mixing their skills and worlds while pack pointed at the
    // later one.
    explicit ReferenceChecker(const std::vector<ContentPack>& packs) {
        for (const auto& pack : packs) {
            PackIndex& index = byID_[pack.manifest.id];
            index.pack = &pack;
            for (const auto& skill : pack.skills)
                index.skillIDs.insert(skill.id);
            for (const auto& world : pack.worlds)
                index.worldIDs.insert(world.id);
        }
    }

    const ContentPack* find(std::string_view packID) const {
        const auto found = byID_.find(packID);
        return found == byID_.end() ? nullptr : found->second.pack;
    }

    // Presence is tested before the version, so an absent pack is reported as missing and never as
    // too old.
    void checkDependencies(const ContentPack& pack) const {
        for (const auto& dependency : pack.manifest.dependencyList()) {
            const ContentPack* target = find(dependency.packID);
            if (!target)
                throw CurriculumRegistryError::missingDependency(pack.manifest.id, dependency.packID);
            // Versions are compared as number lists, not as text: 1.10 and 1.9 become {1, 10} and
            // {1, 9}. Only a lower bound exists, so an equal or newer installed version passes.
            if (versionPrecedes(CurriculumRegistry::versionComponents(target->manifest.version),
                                CurriculumRegistry::versionComponents(dependency.minimumVersion)))
                throw CurriculumRegistryError::incompatibleDependency(pack.manifest.id, dependency.packID,
                                                                      dependency.minimumVersion);
        }
    }

    // The order of the loops decides which missing reference is reported when a pack has several.
    void checkReferences(const ContentPack& pack) const {
        const auto skills = [&](const std::vector<std::string>& references) {
            for (const auto& reference : references)
                check(pack, reference, ReferenceKind::skill);
        };
        for (const auto& skill : pack.skills)
            skills(skill.prerequisites);
        for (const auto& world : pack.worlds)
            skills(world.prerequisiteSkills);
        for (const auto& lesson : pack.lessons) {
            skills(lesson.prerequisiteSkills);
            skills(lesson.outcomeSkills);
        }
        for (const auto& quest : pack.sideQuests) {
            // The parent is looked up among worlds, so a skill that happens to have the same ID
            // does not satisfy it. The other references checked here must name skills.
            check(pack, quest.parentWorldID, ReferenceKind::world);
            skills(quest.prerequisiteSkills);
            skills(quest.outcomes);
        }
    }

private:
    void check(const ContentPack& pack, const std::string& reference, ReferenceKind kind) const {
        if (!resolves(pack, reference, kind))
            throw CurriculumRegistryError::missingReference(pack.manifest.id, reference);
    }

    bool resolves(const ContentPack& pack, const std::string& reference, ReferenceKind kind) const {
        // Kept in a named string because parts holds views into it until the end of the method.
        const std::string qualified = CurriculumRegistry::qualifiedID(reference, pack.manifest.id);
        const auto parts = splitQualified(qualified);
        if (!parts)
            return false;
        const auto [targetID, localID] = *parts;
        const auto target = byID_.find(targetID);
        if (target == byID_.end())
            return false;
        // Being installed is not enough: another pack's content is visible only through a directly
        // declared dependency. If a depends on b and b on c, a reference to "c:x" in a fails until
        // a lists c itself. A pack may write its own ID in full without declaring anything.
        if (targetID != pack.manifest.id && !declaresDependency(pack, targetID))
            return false;
        const auto& ids = kind == ReferenceKind::skill ? target->second.skillIDs : target->second.worldIDs;
        return ids.contains(localID);
    }

    // The keys are views of the manifest IDs in the vector given to the constructor, so that
    // vector must outlive the checker and stay unchanged while it is in use.
    std::unordered_map<std::string_view, PackIndex> byID_;
};

// Pack nodes lead to their dependencies, skill nodes to their prerequisites; names sort as text.
using DependencyGraph = std::map<std::string, std::vector<std::string>>;

// Pack nodes use the bare pack ID and skill nodes "pack:skill", so one search covers both kinds.
// If pack a depends on b, and its skill s requires t and "b:u", the graph holds a → b and a:s →
// a:t, b:u.
DependencyGraph dependencyGraph(const std::vector<ContentPack>& packs) {
    DependencyGraph graph;
    for (const auto& pack : packs) {
        const std::string& packID = pack.manifest.id;
        auto& packEdges = graph[packID];
        packEdges.clear();
        for (const auto& dependency : pack.manifest.dependencyList())
            packEdges.push_back(dependency.packID);
        for (const auto& skill : pack.skills) {
            auto& skillEdges = graph[packID + ":" + skill.id];
            skillEdges.clear();
            for (const auto& prerequisite : skill.prerequisites)
                skillEdges.push_back(CurriculumRegistry::qualifiedID(prerequisite, packID));
        }
    }
    return graph;
}

// Depth-first from each node in name order, with an explicit stack: crafted packs can chain
// tens of thousands of prerequisites. The first node met again on its own path is reported.
void rejectCycles(const DependencyGraph& graph) {
    // One node on the current path: its outgoing edges and the index of the next one to follow, so
    // the search resumes where it left off after a child is done.
    struct Frame {
        const std::vector<std::string>* edges;
        std::size_t next;
    };
    // A node is on the path while its edges are being followed and finished once they are used up.
    // The views refer to keys of the graph, which a std::map does not move.
    std::unordered_set<std::string_view> onPath;
    std::unordered_set<std::string_view> finished;
    std::vector<Frame> path;
    std::vector<std::string_view> pathNames;

    for (const auto& [root, rootEdges] : graph) {
        if (finished.contains(root))
            continue;
        onPath.insert(root);
        path.push_back({&rootEdges, 0});
        pathNames.push_back(root);
        while (!path.empty()) {
            // This reference is dead once path.push_back below reallocates the stack, so it is
            // fetched again on each turn and not touched after the push.
            Frame& frame = path.back();
            if (frame.next == frame.edges->size()) {
                // The name is read from pathNames for both sets before it is popped; path and
                // pathNames grow and shrink together.
                onPath.erase(pathNames.back());
                finished.insert(pathNames.back());
                path.pop_back();
                pathNames.pop_back();
                continue;
            }
            const std::string& target = (*frame.edges)[frame.next++];
            // With a → b → a, the search enters a, then b, and b's edge finds a still on the path,
            // so the error names a. A node that lists itself is caught at its first such edge.
            if (onPath.contains(target))
                throw CurriculumRegistryError::cycle(target);
            // Reaching a finished node again is no cycle: with a → b → d and a → c → d, d is done
            // by the time c leads to it. Skipping it also means each node is expanded once.
            if (finished.contains(target))
                continue;
            const auto node = graph.find(target);
            if (node == graph.end())
                continue; // names nothing, so it has no edges and cannot close a cycle
            onPath.insert(node->first);
            path.push_back({&node->second, 0});
            pathNames.push_back(node->first);
        }
    }
}

} // namespace

CurriculumRegistry::CurriculumRegistry(std::vector<ContentPack> packs) {
    std::unordered_set<std::string_view> ids;
    for (const auto& pack : packs)
        if (!ids.insert(pack.manifest.id).second)
            throw CurriculumRegistryError::duplicatePack(pack.manifest.id);

    // Built after the uniqueness check, which its index relies on.
    const ReferenceChecker checker(packs);
    for (const auto& pack : packs) {
        // Dependencies come before references, so a pack that lacks a whole dependency gets that
        // error rather than one about a single skill inside it.
        checker.checkDependencies(pack);
        checker.checkReferences(pack);
    }

    for (const auto& pack : packs) {
        if (!pack.programme)
            continue;
        // Runs after the references of all packs have been checked, and receives the whole set
        // because a programme is judged against every active pack.
        auto diagnostics = ProgrammeValidator::validate(*pack.programme, packs);
        if (!diagnostics.empty())
            throw ContentPackLoadError::invalid(std::move(diagnostics));
    }

    // The temporary graph lives until the call returns, and a thrown error owns a copy of the
    // node's name, so nothing refers to the graph afterwards.
    rejectCycles(dependencyGraph(packs));

    for (auto& pack : packs) {
        // The key is copied before the pack is moved, since the stored manifest keeps its own ID.
        // From this loop on, the views in ids and checker point at moved-from packs and must not
        // be used.
        std::string id = pack.manifest.id;
        packs_.emplace(std::move(id), std::move(pack));
    }
}

// From pack a, "scales" becomes "a:scales" and "b:scales" stays as it is. An ID with several
// colons is also returned unchanged; splitQualified turns it down later.
std::string CurriculumRegistry::qualifiedID(std::string_view id, std::string_view packID) {
    if (id.find(':') != std::string_view::npos)
        return std::string(id);
    std::string qualified;
    qualified.reserve(packID.size() + 1 + id.size());
    return qualified.append(packID).append(":").append(id);
}

// Follows the visibility rule of ReferenceChecker::resolves but returns the stored records. An
// unknown fromPackID, a malformed reference, an undeclared pack and an unknown skill all give
// none.
std::optional<ResolvedSkill> CurriculumRegistry::resolveSkill(std::string_view reference,
                                                              std::string_view fromPackID) const {
    const auto from = packs_.find(std::string(fromPackID));
    if (from == packs_.end())
        return std::nullopt;
    const std::string qualified = qualifiedID(reference, fromPackID);
    const auto parts = splitQualified(qualified);
    if (!parts)
        return std::nullopt;
    const auto [targetID, localID] = *parts;
    if (targetID != fromPackID && !declaresDependency(from->second, targetID))
        return std::nullopt;
    const auto target = packs_.find(std::string(targetID));
    if (target == packs_.end())
        return std::nullopt;
    for (const auto& skill : target->second.skills)
        if (skill.id == localID)
            return ResolvedSkill{&target->second, &skill};
    return std::nullopt;
}

SkillProgressMap CurriculumRegistry::skillProgress(std::string_view packID,
                                                   const std::vector<LearningEvidence>& evidence,
                                                   Instant now) const {
    return skillProgress(packID, qualifiedSkillProgress(evidence, now));
}

SkillProgressMap CurriculumRegistry::qualifiedSkillProgress(const std::vector<LearningEvidence>& evidence,
                                                            Instant now) const {
    SkillProgressMap result;
    // Each pack is evaluated over the same evidence with its own progress versions. Qualifying the
    // keys keeps equal skill IDs in different packs from overwriting one another.
    for (const auto& [id, pack] : packs_)
        for (auto& [skillID, progress] :
             ProgressPlanner::progress(pack, evidence, pack.manifest.progressVersions(), now))
            result.insert_or_assign(qualifiedID(skillID, id), std::move(progress));
    return result;
}

// Takes the qualified map by value and adds the pack's local entries to it, so a caller can pass a
// copy per pack and reuse one computation. An unknown packID returns the map unchanged.
SkillProgressMap CurriculumRegistry::skillProgress(std::string_view packID, SkillProgressMap result) const {
    const auto found = packs_.find(std::string(packID));
    if (found == packs_.end())
        return result;

    // Local entries are gathered apart so that every lookup sees only the qualified entries.
    SkillProgressMap local;
    for (const auto& skill : found->second.skills) {
        // A skill without a qualified entry gets no local one either.
        const auto own = result.find(qualifiedID(skill.id, packID));
        if (own == result.end())
            continue;
        bool prerequisitesMet = true;
        for (const auto& prerequisite : skill.prerequisites) {
            // A prerequisite counts once it has an entry with readyAt set; a missing entry counts
            // as unmet. For skill s of pack a requiring t and "b:u", the lookups are "a:t" and
            // "b:u", so progress in another pack is included. A skill without prerequisites stays
            // met.
            const auto progress = result.find(qualifiedID(prerequisite, packID));
            if (progress == result.end() || !progress->second.readyAt) {
                prerequisitesMet = false;
                break;
            }
        }
        // The flag is replaced on a copy, so the qualified entry keeps the value it came with. The
        // result then holds both "a:s" and "s", which may differ in prerequisitesMet.
        SkillProgress copy = own->second;
        copy.prerequisitesMet = prerequisitesMet;
        local.insert_or_assign(skill.id, std::move(copy));
    }
    for (auto& [id, progress] : local)
        result.insert_or_assign(id, std::move(progress));
    return result;
}

std::vector<std::int64_t> CurriculumRegistry::versionComponents(std::string_view version) {
    return Version::components(version);
}

} // namespace tonemoor
