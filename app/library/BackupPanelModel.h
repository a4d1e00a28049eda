#pragma once

#include "core/backup/FullLearningBackup.h"

#include <optional>
#include <string>

namespace tonemoor {

// What the backup and recovery panel shows, computed from the window's state on every change.
struct BackupPanelModel {
    // The review of a complete backup read from a file, before anything is replaced.
    struct Review {
        std::string title;
        std::string counts;
        std::string caption;
        bool operator==(const Review&) const = default;
    };

    // The recovery card is shown while the coordinator's queue of imported results has a problem.
    std::optional<std::string> recoveryIssue;
    // Both rows of backup buttons, together: there is nothing to back up into or from without
    // a learning store.
    bool backupsEnabled = false;
    std::optional<Review> review;
    // The outcome of the last backup or restore, shown beside the buttons that caused it.
    std::optional<std::string> status;

    bool operator==(const BackupPanelModel&) const = default;

    static BackupPanelModel build(const std::optional<std::string>& recoveryIssue, bool hasLearningStore,
                                  const FullLearningBackup* pendingBackup,
                                  const std::optional<std::string>& status = std::nullopt);
    // "<n> learning records · <p> pack/media files · <m> music-library files · <size>".
    static std::string reviewCounts(std::size_t evidence, std::size_t packFiles, std::size_t musicFiles,
                                    std::uint64_t totalBytes);
};

} // namespace tonemoor
