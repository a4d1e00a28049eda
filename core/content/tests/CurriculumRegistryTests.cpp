/*
 * Checks that a CurriculumRegistry is either built from a list of packs or refuses it with a typed
 * error, and that a built registry looks up packs, qualifies IDs, resolves skills and rolls up
 * progress. Packs are assembled in memory through PackBuilder, so a test states just the parts
 * that matter to it. The failure and acceptance tables hold functions that return packs, and their
 * loops call them one row at a time under a trace naming the row. The progress tests share one
 * registry through a fixture class and feed it evidence made by passedTake.
 */
#include "core/content/CurriculumRegistry.h"
#include "core/content/ProgrammeValidator.h"

#include "core/content/tests/ProgrammeFixture.h"
#include "core/model/tests/PackBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using testing::PackBuilder;
using testing::sideQuest;
using testing::skill;
using testing::world;
using Packs = std::vector<ContentPack>;

// The default version matters: rows that give no version get a 1.0.0 pack, and the "equal
// versions" row relies on that to match its required 1.0.0.
PackBuilder packBuilder(const std::string& id, const std::string& version = "1.0.0") {
    PackBuilder builder;
    builder.pack.manifest.id = id;
    builder.pack.manifest.version = version;
    return builder;
}

LessonDefinition lessonWith(std::vector<std::string> prerequisiteSkills,
                            std::vector<std::string> outcomeSkills) {
    LessonDefinition lesson = testing::lesson("lesson", std::move(outcomeSkills), {testing::step("intro")});
    lesson.prerequisiteSkills = std::move(prerequisiteSkills);
    return lesson;
}

// The construction error, or a note that construction went through.
std::string buildFailure(const Packs& packs) {
    // Only Error is turned into text. An exception of another type escapes to the calling test, so
    // it cannot be mistaken for an expected refusal.
    try {
        CurriculumRegistry registry(packs);
        // The parentheses keep this marker apart from the error sentences in these tests, so one
        // string comparison tells success from failure and prints the real error when it does not
        // match.
        return "(built)";
    } catch (const Error& error) {
        return error.description();
    }
}

// One refused list of packs with the error value and the exact sentence it must give. The packs
// come from a function, so they are built when their row runs and not while the table is set up.
struct FailureRow {
    const char* name;
    std::function<Packs()> packs;
    CurriculumRegistryError expected;
    std::string description;
};

// Besides the wording, the rows pin the order of the checks. Repeated IDs are met in list order, a
// pack's dependencies and references are checked before those of the next pack, and cycles are
// searched for after that. A row meant for a late check must therefore pass the earlier ones.
TEST(CurriculumRegistry, ReportsTheFirstFailureWithItsSentence) {
    using E = CurriculumRegistryError;
    const std::vector<FailureRow> rows = {
        {"same ID at different versions",
         [] {
             return Packs{packBuilder("a.one", "1.0.0").pack, packBuilder("a.one", "2.0.0").pack};
         },
         E::duplicatePack("a.one"), "Two active packs use the ID a.one."},
        {"first repeated ID in list order",
         [] {
             // Walking the list, the second a.y at place three is the first ID already seen, so
             // a.y is reported even though a.x opens the list and is repeated too.
             return Packs{packBuilder("a.x").pack, packBuilder("a.y").pack, packBuilder("a.y").pack,
                          packBuilder("a.x").pack};
         },
         E::duplicatePack("a.y"), "Two active packs use the ID a.y."},
        {"dependency absent", [] { return Packs{packBuilder("a.next").dependency("a.base").pack}; },
         E::missingDependency("a.next", "a.base"), "a.next needs the installed pack a.base."},
        {"shorter version precedes its longer form",
         [] {
             // The pieces 1 and 0 agree, then the installed version runs out while the required
             // one still has a piece. The shorter one counts as lower, so 1.0 is not treated as
             // equal to 1.0.0.
             return Packs{packBuilder("a.next").dependency("a.base", "1.0.0").pack,
                          packBuilder("a.base", "1.0").pack};
         },
         E::incompatibleDependency("a.next", "a.base", "1.0.0"),
         "a.next needs a.base version 1.0.0 or later."},
        {"unreadable piece counts as -1",
         [] {
             // The installed 1.x compares as 1, -1 against the required 1, 0. The second piece
             // decides, and -1 is below 0, so the version is too low.
             return Packs{packBuilder("a.next").dependency("a.base", "1.0").pack,
                          packBuilder("a.base", "1.x").pack};
         },
         E::incompatibleDependency("a.next", "a.base", "1.0"), "a.next needs a.base version 1.0 or later."},
        {"self-dependency above its own version",
         [] { return Packs{packBuilder("a.self", "1.0.0").dependency("a.self", "2.0.0").pack}; },
         E::incompatibleDependency("a.self", "a.self", "2.0.0"),
         "a.self needs a.self version 2.0.0 or later."},
        {"other pack's skill without a declared dependency",
         [] {
             // The pack a.base is in the list and has the skill, yet the reference fails, because
             // a pack sees another pack's content only through a dependency it declares.
             return Packs{packBuilder("a.next").add(skill("chords", {"a.base:basics"})).pack,
                          packBuilder("a.base").add(skill("basics")).pack};
         },
         E::missingReference("a.next", "a.base:basics"), "a.next refers to missing content a.base:basics."},
        {"dependency present but skill absent",
         [] {
             return Packs{
                 packBuilder("a.next").dependency("a.base").add(skill("chords", {"a.base:scales"})).pack,
                 packBuilder("a.base").add(skill("basics")).pack};
         },
         E::missingReference("a.next", "a.base:scales"), "a.next refers to missing content a.base:scales."},
        {"two colons",
         [] { return Packs{packBuilder("a.p").add(skill("s")).add(skill("t", {"a.p:s:x"})).pack}; },
         E::missingReference("a.p", "a.p:s:x"), "a.p refers to missing content a.p:s:x."},
        {"leading colon",
         [] { return Packs{packBuilder("a.p").add(skill("s")).add(skill("t", {":s"})).pack}; },
         E::missingReference("a.p", ":s"), "a.p refers to missing content :s."},
        {"world prerequisite",
         [] {
             WorldDefinition w = world("w1");
             w.prerequisiteSkills = {"ghost"};
             return Packs{packBuilder("a.p").add(skill("s")).add(w).pack};
         },
         E::missingReference("a.p", "ghost"), "a.p refers to missing content ghost."},
        {"lesson prerequisites come before its outcomes",
         [] { return Packs{packBuilder("a.p").add(lessonWith({"before"}, {"after"})).pack}; },
         E::missingReference("a.p", "before"), "a.p refers to missing content before."},
        {"lesson outcome",
         [] { return Packs{packBuilder("a.p").add(skill("s")).add(lessonWith({"s"}, {"after"})).pack}; },
         E::missingReference("a.p", "after"), "a.p refers to missing content after."},
        {"side quest parent named like a skill",
         [] { return Packs{packBuilder("a.p").add(skill("w1")).add(sideQuest("q", "w1")).pack}; },
         E::missingReference("a.p", "w1"), "a.p refers to missing content w1."},
        {"side quest outcome",
         [] {
             // The parent w1 and the prerequisite s both exist in the pack, so the outcome is the
             // one reference left to fail. Its qualified form shows that naming the own pack does
             // not skip the lookup.
             SideQuestDefinition quest = sideQuest("q", "w1");
             quest.prerequisiteSkills = {"s"};
             quest.outcomes = {"a.p:gone"};
             return Packs{packBuilder("a.p").add(skill("s")).add(world("w1")).add(quest).pack};
         },
         E::missingReference("a.p", "a.p:gone"), "a.p refers to missing content a.p:gone."},
        {"references of an earlier pack before dependencies of a later one",
         [] {
             return Packs{packBuilder("a.first").add(skill("s", {"nowhere"})).pack,
                          packBuilder("a.second").dependency("a.absent").pack};
         },
         E::missingReference("a.first", "nowhere"), "a.first refers to missing content nowhere."},
        {"pack depending on itself",
         [] { return Packs{packBuilder("a.self").dependency("a.self", "1.0.0").pack}; }, E::cycle("a.self"),
         "Content dependency cycle at a.self."},
        {"two packs depending on each other, first in text order",
         [] {
             // The list starts with b.pack but the cycle is reported at a.pack, so the search
             // starts from IDs in text order and the message does not depend on the order of the
             // list.
             return Packs{packBuilder("b.pack").dependency("a.pack").pack,
                          packBuilder("a.pack").dependency("b.pack").pack};
         },
         E::cycle("a.pack"), "Content dependency cycle at a.pack."},
        {"two skills requiring each other",
         [] {
             // One prerequisite is written bare and the other qualified. Both must become the same
             // kind of node, a.p:alpha and a.p:zeta, or the loop would not close.
             return Packs{
                 packBuilder("a.p").add(skill("zeta", {"alpha"})).add(skill("alpha", {"a.p:zeta"})).pack};
         },
         E::cycle("a.p:alpha"), "Content dependency cycle at a.p:alpha."},
        {"skill requiring itself",
         [] {
             return Packs{packBuilder("a.p").add(skill("base")).add(skill("loop", {"base", "loop"})).pack};
         },
         E::cycle("a.p:loop"), "Content dependency cycle at a.p:loop."},
        {"skill cycle across packs is met at a pack node",
         [] {
             // A skill reference into another pack needs a declared dependency, so skills that
             // loop across packs force their packs to loop as well. The pack node a.p sorts before
             // a.p:x and is met first.
             return Packs{packBuilder("b.q").dependency("a.p").add(skill("y", {"a.p:x"})).pack,
                          packBuilder("a.p").dependency("b.q").add(skill("x", {"b.q:y"})).pack};
         },
         E::cycle("a.p"), "Content dependency cycle at a.p."},
        {"the later of two same-named skills decides the edges",
         [] { return Packs{packBuilder("a.p").add(skill("s")).add(skill("s", {"s"})).pack}; },
         E::cycle("a.p:s"), "Content dependency cycle at a.p:s."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            CurriculumRegistry registry(row.packs());
            // This records a failure without leaving the loop, so the remaining rows still run.
            ADD_FAILURE() << "built";
        } catch (const CurriculumRegistryError& error) {
            // The case is compared first so that a mismatch shows which kind of error came
            // instead. The equality check after it covers the whole error value, and what() must
            // carry the same sentence as description().
            EXPECT_EQ(error.errorCase(), row.expected.errorCase());
            EXPECT_TRUE(error == row.expected);
            EXPECT_EQ(error.description(), row.description);
            EXPECT_STREQ(error.what(), row.description.c_str());
        }
    }
}

TEST(CurriculumRegistry, AcceptsSoundSets) {
    const std::vector<std::pair<const char*, std::function<Packs()>>> rows = {
        {"nothing", [] { return Packs{}; }},
        {"1.10.0 meets 1.9.0",
         [] {
             // Pieces compare as numbers: 10 is above 9, while a text comparison would put 1.10.0
             // below 1.9.0.
             return Packs{packBuilder("a.next").dependency("a.base", "1.9.0").pack,
                          packBuilder("a.base", "1.10.0").pack};
         }},
        {"2 meets 1.9.9",
         [] {
             // The first piece decides, 2 against 1, so the shorter version wins here. Length
             // matters only when all the shared pieces are equal.
             return Packs{packBuilder("a.next").dependency("a.base", "1.9.9").pack,
                          packBuilder("a.base", "2").pack};
         }},
        {"equal versions",
         [] {
             return Packs{packBuilder("a.next").dependency("a.base", "1.0.0").pack,
                          packBuilder("a.base").pack};
         }},
        {"own ID qualifies without a dependency",
         [] {
             // Both prerequisites name the same skill, once qualified and once bare. Reaching s
             // twice from t is a repeated edge and not a cycle.
             return Packs{packBuilder("a.p").add(skill("s")).add(skill("t", {"a.p:s", "s"})).pack};
         }},
        {"cross-pack references with a dependency",
         [] {
             SideQuestDefinition quest = sideQuest("q", "a.base:w1");
             quest.outcomes = {"a.base:basics"};
             // The pack that depends on a.base comes before it in the list, so dependencies are
             // looked up in the whole set and not just among the packs already passed.
             return Packs{packBuilder("a.next")
                              .dependency("a.base")
                              .add(skill("chords", {"a.base:basics"}))
                              .add(lessonWith({"a.base:basics"}, {"chords"}))
                              .add(quest)
                              .pack,
                          packBuilder("a.base").add(skill("basics")).add(world("w1")).pack};
         }},
        {"the later of two same-named skills drops the loop",
         [] { return Packs{packBuilder("a.p").add(skill("s", {"s"})).add(skill("s")).pack}; }},
        {"diamond of dependencies",
         [] {
             // The root is reached through both a.left and a.right. A search that took any node
             // met twice for a cycle would refuse this set; only a node still on the current path
             // may count.
             return Packs{packBuilder("a.top").dependency("a.left").dependency("a.right").pack,
                          packBuilder("a.left").dependency("a.root").pack,
                          packBuilder("a.right").dependency("a.root").pack, packBuilder("a.root").pack};
         }},
    };
    for (const auto& [name, packs] : rows) {
        SCOPED_TRACE(name);
        EXPECT_EQ(buildFailure(packs()), "(built)");
    }
}

TEST(CurriculumRegistry, HoldsEveryPackUnderItsID) {
    const ContentPack base = packBuilder("a.base").add(skill("basics")).pack;
    const ContentPack next = packBuilder("a.next").dependency("a.base").pack;
    // The dependent pack is passed first, so finding both by ID shows that the lookup does not
    // rest on list positions.
    const CurriculumRegistry registry({next, base});
    ASSERT_EQ(registry.packs().size(), 2u);
    EXPECT_EQ(registry.packs().at("a.base"), base);
    EXPECT_EQ(registry.packs().at("a.next"), next);
}

// A chain far deeper than any call stack would bear, built and searched without recursion.
TEST(CurriculumRegistry, SearchesVeryLongChainsWithoutRecursion) {
    constexpr int depth = 50000;
    // Skill s0 requires s1, s1 requires s2, and so on. For the last one, i = 49999, the next name
    // wraps round to s0; that edge is added when the chain is closed, and otherwise the last skill
    // requires nothing.
    const auto chain = [](bool closed) {
        PackBuilder builder = packBuilder("a.long");
        for (int i = 0; i < depth; ++i) {
            const std::string next = "s" + std::to_string(i + 1 == depth ? 0 : i + 1);
            builder.add(skill("s" + std::to_string(i),
                              i + 1 < depth || closed ? std::vector{next} : std::vector<std::string>{}));
        }
        return Packs{builder.pack};
    };
    EXPECT_EQ(buildFailure(chain(false)), "(built)");
    EXPECT_EQ(buildFailure(chain(true)), "Content dependency cycle at a.long:s0.");

    // The same depth again with packs as the nodes: a.p0 has no dependency and each later pack
    // needs the one before it.
    Packs packs;
    for (int i = 0; i < depth; ++i) {
        PackBuilder builder = packBuilder("a.p" + std::to_string(i));
        if (i > 0)
            builder.dependency("a.p" + std::to_string(i - 1));
        packs.push_back(builder.pack);
    }
    EXPECT_EQ(buildFailure(packs), "(built)");
}

TEST(CurriculumRegistry, ProgrammeFindingsStopConstructionBeforeTheCycleSearch) {
    auto fixture = testing::ProgrammeFixture::make();
    // The fixture keeps its programme beside the packs, so it has to be copied into the pack
    // before the registry can find it there. The unchanged programme must build, or the refusal
    // below would prove nothing.
    fixture.pack().programme = fixture.programme;
    EXPECT_EQ(buildFailure(fixture.packs), "(built)");

    fixture.programme.requiredWorldIDs.pop_back();
    // The expected findings come from the validator itself, so the test need not repeat their
    // text. They must not be empty, or the comparison at the end could pass without a finding.
    const auto expected = ProgrammeValidator::validate(fixture.programme, fixture.packs);
    ASSERT_FALSE(expected.empty());
    fixture.pack().programme = fixture.programme;
    // A self-dependency on 1.0.0 is met by the pack's version 1.2.0, so by itself it would end in
    // a cycle error. Getting the programme findings instead shows that they are raised before the
    // cycle search.
    fixture.pack().manifest.dependencies = std::vector<PackDependency>{{fixture.packID, "1.0.0"}};
    try {
        CurriculumRegistry registry(fixture.packs);
        ADD_FAILURE() << "built";
    } catch (const ContentPackLoadError& error) {
        EXPECT_EQ(error.errorCase(), ContentPackLoadError::Case::invalid);
        EXPECT_EQ(error.diagnostics(), expected);
    }
}

// A colon anywhere leaves the ID as it is, even a leading one as in ":x". An empty ID has no
// colon, so it still gets the pack prefix and becomes "a.base:".
TEST(CurriculumRegistry, QualifiesOnlyIDsWithoutAColon) {
    EXPECT_EQ(CurriculumRegistry::qualifiedID("basics", "a.base"), "a.base:basics");
    EXPECT_EQ(CurriculumRegistry::qualifiedID("a.other:basics", "a.base"), "a.other:basics");
    EXPECT_EQ(CurriculumRegistry::qualifiedID(":x", "a.base"), ":x");
    EXPECT_EQ(CurriculumRegistry::qualifiedID("", "a.base"), "a.base:");
}

TEST(CurriculumRegistry, ResolvesSkillsAsTheReferringPackSeesThem) {
    const CurriculumRegistry registry({
        packBuilder("a.next").dependency("a.base").add(skill("chords")).pack,
        packBuilder("a.base").add(skill("basics")).add(skill("twice", {"basics"})).add(skill("twice")).pack,
        packBuilder("a.other").add(skill("elsewhere")).pack,
    });
    // The expected results hold pointers, so they must point at the packs inside the registry.
    // Pointers into packs built separately would differ even with equal contents.
    const ContentPack& base = registry.packs().at("a.base");
    const ContentPack& next = registry.packs().at("a.next");

    struct Row {
        const char* reference;
        const char* fromPackID;
        std::optional<ResolvedSkill> expected;
    };
    // The pack a.base holds basics at index 0 and twice at indexes 1 and 2. Resolving "twice"
    // gives index 1, the first definition, although in the cycle search the later one of the same
    // name supplies the edges. A skill that exists in a.other stays out of reach because a.next
    // does not depend on that pack.
    const std::vector<Row> rows = {
        {"chords", "a.next", ResolvedSkill{&next, &next.skills[0]}},
        {"a.next:chords", "a.next", ResolvedSkill{&next, &next.skills[0]}},
        {"a.base:basics", "a.next", ResolvedSkill{&base, &base.skills[0]}},
        {"twice", "a.base", ResolvedSkill{&base, &base.skills[1]}},
        {"basics", "a.next", std::nullopt},
        {"a.other:elsewhere", "a.next", std::nullopt},
        {"a.base:basics", "a.missing", std::nullopt},
        {"a.base:basics:x", "a.next", std::nullopt},
        {":chords", "a.next", std::nullopt},
        {"a.base:ghost", "a.next", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.reference) + " from " + row.fromPackID);
        EXPECT_EQ(registry.resolveSkill(row.reference, row.fromPackID), row.expected);
    }
}

// Makes a passed practice record whose number sets both its ID and its time, so different numbers
// give distinct records. Number 2, for example, is recorded at 2000 seconds, and even 255 gives
// 255000, which is before the 1e6 used as now.
LearningEvidence passedTake(std::uint8_t id, const std::string& packID, const std::string& packVersion,
                            const std::string& skillID) {
    LearningEvidence record{};
    Uuid::Bytes bytes{};
    bytes[15] = id;
    record.id = Uuid(bytes);
    record.packID = packID;
    record.packVersion = packVersion;
    record.skillID = skillID;
    record.lessonID = "lesson";
    record.recordedAt = Instant{1000.0 * id};
    record.mode = AssessmentMode::practice;
    record.passed = true;
    return record;
}

// Holds a registry of two packs in which chords needs one skill of its own pack and one of a.base.
// The base pack is at 2.0.0 but accepts progress from 1.0.0, so the tests can tell accepted old
// evidence from evidence that is too old.
class CurriculumRegistryProgress : public ::testing::Test {
protected:
    CurriculumRegistryProgress()
        : registry({
              packBuilder("a.next")
                  .dependency("a.base")
                  .add(skill("chords", {"a.base:basics", "local"}))
                  .add(skill("local"))
                  .add(skill("free"))
                  .pack,
              [] {
                  PackBuilder base = packBuilder("a.base", "2.0.0").add(skill("basics")).add(skill("scales"));
                  base.pack.manifest.compatibleProgressVersions = std::vector<std::string>{"1.0.0"};
                  return base.pack;
              }(),
          }) {}

    CurriculumRegistry registry;
    const Instant now{1e6};
};

TEST_F(CurriculumRegistryProgress, CountsPrerequisitesInOtherPacksUnderLocalIDs) {
    const std::vector<LearningEvidence> evidence = {
        passedTake(1, "a.base", "1.0.0", "basics"),
        passedTake(2, "a.next", "1.0.0", "local"),
    };
    // The result has a qualified key for each of the five skills in the registry, plus a bare key
    // for each of the three skills of the pack asked for, eight keys in all.
    const auto progress = registry.skillProgress("a.next", evidence, now);

    std::vector<std::string> keys;
    for (const auto& [key, entry] : progress)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"a.base:basics", "a.base:scales", "a.next:chords",
                                              "a.next:free", "a.next:local", "chords", "free", "local"}));

    ASSERT_TRUE(progress.at("a.base:basics").readyAt) << "an accepted older version counts";
    ASSERT_TRUE(progress.at("a.next:local").readyAt);
    EXPECT_TRUE(progress.at("chords").prerequisitesMet);
    EXPECT_FALSE(progress.at("a.next:chords").prerequisitesMet) << "the planner's own value stays";
    EXPECT_TRUE(progress.at("free").prerequisitesMet);

    // Copying the qualified entry and changing one flag shows that the bare entry differs from it
    // in prerequisitesMet and in nothing else.
    SkillProgress expected = progress.at("a.next:chords");
    expected.prerequisitesMet = true;
    EXPECT_EQ(progress.at("chords"), expected);
}

TEST_F(CurriculumRegistryProgress, AnyUnreadyPrerequisiteLeavesItUnmet) {
    // Reads the bare key, since that is the entry that takes prerequisites in other packs into
    // account. The four calls leave out both passes, then one at a time, then give both with
    // a.base at 0.9.0, which is neither its current version nor an accepted one.
    const auto notReady = [&](std::vector<LearningEvidence> evidence) {
        return !registry.skillProgress("a.next", evidence, now).at("chords").prerequisitesMet;
    };
    EXPECT_TRUE(notReady({}));
    EXPECT_TRUE(notReady({passedTake(1, "a.base", "1.0.0", "basics")}));
    EXPECT_TRUE(notReady({passedTake(2, "a.next", "1.0.0", "local")}));
    EXPECT_TRUE(
        notReady({passedTake(1, "a.base", "0.9.0", "basics"), passedTake(2, "a.next", "1.0.0", "local")}))
        << "a version the pack does not accept";
}

TEST_F(CurriculumRegistryProgress, GivesOnlyQualifiedEntriesForAnUnknownPack) {
    const auto progress = registry.skillProgress("a.missing", {}, now);
    // Three skills of a.next and two of a.base give five qualified entries. An unknown pack adds
    // no bare keys and does not make the call fail.
    EXPECT_EQ(progress.size(), 5u);
    for (const auto& [key, entry] : progress)
        EXPECT_NE(key.find(':'), std::string::npos) << key;
}

} // namespace
} // namespace tonemoor
