#pragma once

#include "app/stores/LocalLearningStore.h"
#include "app/stores/Sqlite.h"
#include "app/stores/StoredLearningEvidence.h"
#include "core/base/tests/UuidNumbers.h"
#include "core/model/tests/LearnerEvidence.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tonemoor::testing {

// While it lives, the learning store is as full as a full disk leaves it: held at its size
// (SQLite's own page limit), with records of the test's filling its last pages, so that a record
// of the program's, which carries more than the smallest of those, no longer fits. `free` makes
// room again, as the learner does by freeing space on the disk.
class FullStore {
public:
    explicit FullStore(LocalLearningStore& store) : store_(store) {
        store_
            .withConnectionForTesting([this](SqliteConnection& db) {
                SqliteStatement limit(db, "PRAGMA max_page_count");
                if (limit.step())
                    limit_ = limit.integer(0);
                db.execute("PRAGMA max_page_count = 1"); // held at its size now
                std::uint32_t n = 0;
                for (std::size_t padding = 4096; padding > 0; padding /= 2) {
                    while (true) {
                        LearningEvidence filler = learnerEvidence(fillerNumbers + n++);
                        filler.stepID = std::string(padding, 'f');
                        try {
                            LearningStoreRows::insert(db, filler);
                        } catch (const StoreError& error) {
                            if (!error.isDiskFull())
                                throw;
                            break;
                        }
                        fillers_.push_back(filler.id);
                    }
                }
            })
            .get();
    }
    ~FullStore() { free(); }
    FullStore(const FullStore&) = delete;
    FullStore& operator=(const FullStore&) = delete;

    void free() {
        if (freed_)
            return;
        freed_ = true;
        store_
            .withConnectionForTesting([this](SqliteConnection& db) {
                for (const Uuid& id : fillers_)
                    LearningStoreRows::remove(db, id);
                db.execute(("PRAGMA max_page_count = " + std::to_string(limit_)).c_str());
            })
            .get();
    }

    // The test's own records are numbered from here.
    static constexpr std::uint32_t fillerNumbers = 7'000'000;

private:
    LocalLearningStore& store_;
    std::int64_t limit_ = 1'073'741'823;
    std::vector<Uuid> fillers_;
    bool freed_ = false;
};

} // namespace tonemoor::testing
