/*
 * Checks the one-time copy of listed preferences from a development domain into the application's
 * own store. Domains stands in for the system's named domains and hands out a reader; migrate()
 * joins that reader, the fixed development name and a store, and returns how many keys were
 * copied. A marker key in the store ends the migration, so the tests differ mainly in what the
 * marker, the domain and the store hold before the call, and look at the count and the keys left
 * behind.
 */
#include "core/base/InMemoryPreferenceStore.h"
#include "core/records/PreferenceDomainMigration.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

namespace Migration = PreferenceDomainMigration;

const std::string appID = "org.tonemoor.app";
const std::string marker{Migration::markerKey};

// Development domains by name; counts how often one was read.
struct Domains {
    std::map<std::string, PreferenceDictionary> stored;
    int reads = 0;

    Migration::DomainReader reader() {
        // Captures this, so reads made through any copy of the reader are counted in the same
        // struct; the Domains object must outlive the reader.
        return [this](const std::string& name) -> std::optional<PreferenceDictionary> {
            ++reads;
            const auto found = stored.find(name);
            return found == stored.end() ? std::nullopt : std::optional(found->second);
        };
    }
};

std::int64_t migrate(Domains& domains, PreferenceStore& app, std::optional<std::string> bundle = appID) {
    return Migration::migrate(bundle, std::string(Migration::developmentDomain), domains.reader(), app);
}

TEST(PreferenceDomainMigration, TheDevelopmentDomainIsNamedOnce) {
    EXPECT_EQ(Migration::developmentDomain.size(), 20u);
    EXPECT_EQ(Migration::migratedKeys().front(), "appearanceMode");
    EXPECT_EQ(Migration::migratedKeys().back(), "hasSeenPracticeHelp");
}

TEST(PreferenceDomainMigration, CopiesListedKeysOnceWithoutOverwriting) {
    Domains domains;
    PreferenceDictionary development;
    for (const std::string_view key : Migration::migratedKeys())
        development[std::string(key)] = {std::string("dev")};
    // Replaces the text "dev" under two listed keys with a number and a boolean, to show that
    // values keep their type when copied.
    development["metronomeGain"] = {0.5};
    development["hasSeenPracticeHelp"] = {true};
    development["unlistedKey"] = {std::int64_t{4}};
    domains.stored[std::string(Migration::developmentDomain)] = development;

    InMemoryPreferenceStore app({{"appearanceMode", {std::string("dark")}}});
    // The list has 16 keys. "appearanceMode" is already in the store and stays "dark", so 15 are
    // copied; the marker is written but not counted.
    EXPECT_EQ(migrate(domains, app), 15);
    EXPECT_EQ(app.text("appearanceMode"), "dark");
    EXPECT_EQ(app.number("metronomeGain"), 0.5);
    EXPECT_EQ(app.boolean("hasSeenPracticeHelp"), true);
    EXPECT_FALSE(app.has("unlistedKey"));
    EXPECT_EQ(app.boolean(marker), true);

    // The marker stops every later run, even with the domain changed.
    domains.stored[std::string(Migration::developmentDomain)]["appearanceMode"] = {std::string("light")};
    app.remove("keyboardLabelMode");
    EXPECT_EQ(migrate(domains, app), 0);
    EXPECT_FALSE(app.has("keyboardLabelMode"));

    // A store without the marker migrates from the same domain and has nothing to protect, so all
    // 16 keys arrive.
    InMemoryPreferenceStore empty;
    EXPECT_EQ(migrate(domains, empty), 16);
}

TEST(PreferenceDomainMigration, OnlyAStoredBooleanTrueCountsAsMigrated) {
    // Pairs a value found under the marker with the number of keys then copied. The text "true"
    // and the integer 1 do not stop the migration, and the marker is overwritten with a real
    // boolean.
    const std::pair<PreferenceValue, std::int64_t> markers[] = {
        {{true}, 0},
        {{false}, 1},
        {{std::string("true")}, 1},
        {{std::int64_t{1}}, 1},
    };
    for (const auto& [stored, expected] : markers) {
        Domains domains;
        domains.stored[std::string(Migration::developmentDomain)] = {
            {"keyboardTransmitChannel", {std::int64_t{3}}}};
        InMemoryPreferenceStore app({{marker, stored}});
        EXPECT_EQ(migrate(domains, app), expected);
        EXPECT_EQ(app.boolean(marker), true);
    }
}

TEST(PreferenceDomainMigration, StaysPendingUntilTheDevelopmentDomainHoldsAKey) {
    Domains domains;
    InMemoryPreferenceStore app;
    EXPECT_EQ(migrate(domains, app), 0);
    // A domain that exists but is empty is treated like one that is absent: no marker is written,
    // so a later start can still migrate.
    domains.stored[std::string(Migration::developmentDomain)] = {};
    EXPECT_EQ(migrate(domains, app), 0);
    EXPECT_TRUE(app.keys().empty());

    // Keys outside the list still mark the migration as done.
    domains.stored[std::string(Migration::developmentDomain)] = {{"somethingElse", {true}}};
    EXPECT_EQ(migrate(domains, app), 0);
    EXPECT_EQ(app.keys(), std::vector<std::string>{marker});
}

// Refuses every change while `refusing` is set, as a file store does when its disk is full.
class RefusingStore : public InMemoryPreferenceStore {
public:
    bool refusing = false;

protected:
    void keep(const PreferenceDictionary&) const override {
        // The test below needs a refused change to leave the keys as they were.
        if (refusing)
            throw Error("The preferences could not be saved.");
    }
};

TEST(PreferenceDomainMigration, AStoreThatCannotWriteLeavesTheMigrationPending) {
    Domains domains;
    domains.stored[std::string(Migration::developmentDomain)] = {{"appearanceMode", {std::string("dark")}},
                                                                 {"metronomeGain", {0.25}}};
    RefusingStore app;
    app.refusing = true;
    // The store's error does not leave migrate(): it comes back as a count of 0 with no marker, so
    // the next call tries again and copies both keys.
    EXPECT_EQ(migrate(domains, app), 0);
    EXPECT_TRUE(app.keys().empty());

    app.refusing = false;
    EXPECT_EQ(migrate(domains, app), 2);
    EXPECT_EQ(app.boolean(marker), true);
}

TEST(PreferenceDomainMigration, WithoutItsOwnIdentifierTheApplicationReadsAndWritesNothing) {
    Domains domains;
    domains.stored[std::string(Migration::developmentDomain)] = {{"appearanceMode", {std::string("dark")}}};
    InMemoryPreferenceStore app;
    EXPECT_EQ(migrate(domains, app, std::nullopt), 0);
    // The second case is an application whose own identifier is the development domain, which
    // would be copying onto itself. Zero reads shows that both cases end before the reader is
    // called.
    EXPECT_EQ(migrate(domains, app, std::string(Migration::developmentDomain)), 0);
    EXPECT_EQ(domains.reads, 0);
    EXPECT_TRUE(app.keys().empty());
}

} // namespace
} // namespace tonemoor
