#pragma once

#include "app/stores/tests/StoreFixtures.h"
#include "core/backup/LearningBackup.h"

namespace tonemoor::bench {

// The largest backup of complete records (every field filled in) whose pretty encoding stays
// within the byte limit; the record count is how many a learner can back up.
inline LearningBackup progressBackupAtLimit() {
    LearningBackup backup{
        .createdAt = {1000}, .packs = {{"a50.curriculum.beginning", "1.0.0"}}, .evidence = {}};
    std::vector<LearningEvidence> all;
    for (unsigned n = 0; n < LearningBackup::maximumEvidence; ++n)
        all.push_back(testing::completeEvidence(n));
    const auto fits = [&](std::size_t count) {
        backup.evidence.assign(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count));
        try {
            (void)backup.encodedData();
            return true;
        } catch (const LearningBackupError&) {
            return false;
        }
    };
    std::size_t low = 0, high = all.size(); // low fits; high is the first count known not to fit
    if (fits(high))
        return backup;
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (fits(middle) ? low : high) = middle;
    }
    fits(low);
    return backup;
}

} // namespace tonemoor::bench
