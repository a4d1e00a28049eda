/*
 * Gathers what the root knows into one PiecesInputs value and gives it to a view model that the
 * page is built on. The constructor makes the model, then the page over it, connects the signals
 * and calls showState once; after that each change of the root state or the imported library runs
 * showState again. Selection goes both ways: the model's callback writes it to the root state and
 * publishes, and showState copies the root's selection into the model.
 */
#include "app/shell/pieces/PiecesDestinationView.h"

#include "app/pieces/PiecesView.h"
#include "app/shell/root/RootController.h"
#include "app/shell/root/RootWindowModel.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/ui/toolkit/LibraryEvents.h"

#include <QVBoxLayout>

namespace tonemoor {

PiecesDestinationView::PiecesDestinationView(RootController& root, QWidget* parent)
    : QWidget(parent), root_(root) {
    setObjectName("page-pieces");
    setAccessibleName("Pieces");
    const RootServices& services = root_.services();
    model_ = std::make_unique<PiecesViewModel>(
        *services.practice, [this](const std::string& key) { root_.openLesson(key); },
        [this](const std::optional<std::string>& id) {
            // An id the root already holds ends here, so a selection copied from the root cannot
            // set off another publish. A new id is stored before publishing, so listeners read the
            // new value.
            if (root_.state().selectedPieceID == id)
                return;
            root_.state().selectedPieceID = id;
            root_.state().publish();
        });
    std::optional<PracticeEnvironment> environment;
    // Without all three services the environment stays empty and the page is built without one.
    // The settings objects are members because the environment is made from them and they must
    // outlast this constructor.
    if (services.midi && services.clock && services.defaults) {
        display_ = std::make_unique<DisplaySettings>(*services.defaults);
        accessibility_ = std::make_unique<AccessibilityPreferences>();
        accessibility_->followDesktop();
        environment.emplace(PracticeEnvironment{*services.midi, *display_, *accessibility_, *services.clock});
    }
    page_ = new PiecesView(*model_, environment, this);
    // The learner's own MIDI files open in a sheet of the window's.
    auto* ownFiles = new A50BorderedButton(RootWindowModel::midiFilesTitle, "music.note", 13);
    ownFiles->setObjectName("open-midi-files");
    ownFiles->setAccessibleName(RootWindowModel::midiFilesTitle);
    connect(ownFiles, &QPushButton::clicked, this, [this] { root_.showMIDIFiles(); });
    page_->addGridAction(ownFiles);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page_);

    connect(&root_.state(), &RootState::changed, this, &PiecesDestinationView::showState);
    // Curated statuses read the imported-MIDI library: news of it makes them be read again.
    connect(&LibraryEvents::shared(), &LibraryEvents::libraryChanged, this, [this] {
        // Raised before showState, which copies it into the inputs: the first news sends 1 where
        // the constructor sent 0.
        ++libraryRevision_;
        showState();
    });
    connect(&LibraryEvents::shared(), &LibraryEvents::libraryRestored, this, [this] {
        ++libraryRevision_;
        showState();
    });
    // The signals report only later changes, so this call fills the page at the start.
    showState();
}

PiecesDestinationView::~PiecesDestinationView() = default;

void PiecesDestinationView::showState() {
    const RootState& state = root_.state();
    const RootServices& services = root_.services();
    PiecesInputs inputs;
    inputs.pieces = root_.repertoirePieces();
    if (state.curatedCatalogue)
        inputs.curatedPieces = state.curatedCatalogue->pieces;
    if (services.resourcesFolder)
        inputs.curatedDirectory = *services.resourcesFolder / RootController::libraryFolderName;
    inputs.catalogueIssue = state.curatedCatalogueIssue;
    // The packs and the evidence are copied only when they have changed.
    if (!packs_ || packsRevision_ != state.contentRevision) {
        packs_ = std::make_shared<const std::vector<ContentPack>>(root_.installedContents());
        packsRevision_ = state.contentRevision;
    }
    // The null test matters on the first call: evidenceRevision_ starts at 0, so a state also at
    // revision 0 would match and leave evidence_ null.
    if (!evidence_ || evidenceRevision_ != state.evidenceRevision) {
        evidence_ = std::make_shared<const std::vector<LearningEvidence>>(state.learningEvidence);
        evidenceRevision_ = state.evidenceRevision;
    }
    inputs.packs = packs_;
    inputs.evidence = evidence_;
    if (state.dashboard && state.dashboard->next)
        inputs.nextLesson = PiecesNextLesson{state.dashboard->next->key, state.dashboard->next->title};
    inputs.contentRevision = state.contentRevision;
    inputs.evidenceRevision = state.evidenceRevision;
    inputs.libraryRevision = libraryRevision_;
    const std::filesystem::path supportRoot =
        services.profile ? services.profile->supportRoot : services.practice->supportRoot();
    inputs.importedLibraryFolder = supportRoot / "ImportedMIDI";
    // The inputs go in before the selection, so the model has the current pieces when it receives
    // the id.
    model_->setInputs(std::move(inputs));
    model_->setSelectedID(state.selectedPieceID);
}

} // namespace tonemoor
