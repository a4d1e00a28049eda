#pragma once

#include "app/state/Destination.h"
#include "core/backup/FullLearningBackup.h"
#include "core/content/ContentPackLibrary.h"
#include "core/libraries/CuratedMusicLibrary.h"
#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"

#include <QObject>

#include <cstdint>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tonemoor {

struct DashboardSnapshot;
struct ProgressBackupDocument;

// What the main window shows and the pages share: the navigation, the copy of the library and
// the learning history, and the flags that present sheets and file dialogs. Plain fields, so
// pages and operations read them directly; whoever writes them calls publish() once the
// change is complete, and everything drawn from the state redraws on `changed`, once on the
// next turn of the event loop however many changes that turn published.
//
// Selection is written only through RootController::setSelection, which runs the practice
// stop that a change of destination needs.
class RootState final : public QObject {
    Q_OBJECT

public:
    explicit RootState(QObject* parent = nullptr);
    ~RootState() override;

    // Navigation.
    std::optional<Destination> selection = Destination::home;
    std::optional<std::string> requestedLessonID; // lesson key the Journey tab is asked to open
    std::optional<std::string> selectedPieceID;   // piece selected on the Pieces page
    std::optional<std::string> selectedWorldKey;  // pack ID ":" world ID open on the Journey tab
    bool learnPractice = false;                   // Learn shows its Practice tab, else Journey

    // The curated catalogue loaded at start-up.
    std::optional<CuratedMusicLibrary> curatedCatalogue;
    std::optional<std::string> curatedCatalogueIssue;

    // Engineering example pack being previewed in the content library.
    std::optional<ContentPack> acceptancePreview;
    std::optional<std::string> previewError;

    // The active installed packs and what is known about them.
    std::vector<InstalledContentPack> installedPacks;
    std::vector<ActivePackIssue> activePackIssues;
    std::set<std::string> playablePackIDs;
    std::map<std::string, std::vector<std::string>> packVersions;
    std::optional<std::string> libraryIssue;

    // A validated pack waiting for the learner to install it.
    std::optional<ContentPack> pendingPack;
    std::optional<std::filesystem::path> pendingPackURL;
    bool pendingPackHasScope = false;

    // The learner's evidence, engineering evidence left out.
    std::vector<LearningEvidence> learningEvidence;
    // Raised whenever the installed packs or the evidence are replaced, so that what is
    // computed from them is computed again only then.
    std::uint64_t contentRevision = 0;
    std::uint64_t evidenceRevision = 0;
    // The practice coordinator's lesson evidence revision when the evidence was read: the
    // lessons' results saved by then are in it.
    std::int64_t lessonEvidenceRead = 0;
    std::optional<std::string> learningIssue; // or the result text of a backup or restore

    // Sheets, disclosures and file dialogs.
    bool showingPackImporter = false;
    bool showingContentLibrary = false;
    bool showingProgramme = false;
    bool showingMIDIFiles = false;
    bool showingBackupTools = false;
    bool showingBackupImporter = false;
    bool showingBackupExporter = false;
    bool showingFullBackupImporter = false;
    bool showingFullBackupExporter = false;
    std::shared_ptr<const ProgressBackupDocument> backupDocument;     // waiting to be exported
    std::shared_ptr<const ProgressBackupDocument> fullBackupDocument; // waiting to be exported
    std::optional<FullLearningBackup> pendingFullBackup;              // read, waiting for the learner's word

    // What the home page shows; absent until the first refresh.
    std::shared_ptr<const DashboardSnapshot> dashboard;

    // Tells every view of the state that it changed, on the next turn of the event loop. Call
    // once a change is complete.
    void publish();
    // Whether a changed() is due on the next turn.
    bool changePending() const { return pending_; }
    // Emits a due changed() now instead of on the next turn; nothing when none is due.
    void deliverPendingChange();

signals:
    void changed();
    // A change of destination, after the state holds the new one.
    void selectionChanged(std::optional<tonemoor::Destination> previous);

private:
    bool pending_ = false;
};

} // namespace tonemoor
