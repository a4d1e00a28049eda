/*
 * Hosts the dashboard widget and keeps it in step with the root. Button presses leave through
 * callbacks into the root controller; when the root's state reports a change, showState builds a
 * fresh model from it and hands that to the view. The MIDI service, when there is one, adds its
 * connection and availability to the same view.
 */
#include "app/shell/root/HomePage.h"

#include "app/home/HomeDashboardView.h"
#include "app/practice/midi/MIDIService.h"
#include "app/shell/root/RootController.h"

#include <QVBoxLayout>

namespace tonemoor {
namespace {

// The callbacks hold the controller by reference, so it must outlive the view that keeps them.
HomeDashboardActions rootActions(RootController& root) {
    return HomeDashboardActions{
        .continueLesson = [&root](const std::string& key) { root.continueLesson(key); },
        .learn = [&root] { root.openJourney(); },
        .practice = [&root] { root.openPracticeTab(); },
        .pieces = [&root] { root.openPieces(); },
        .a50 = [&root] { root.openA50(); },
        .library = [&root] { root.showContentLibrary(); },
        .backup = [&root] { root.openBackupTools(); },
        .openPiece = [&root](const std::string& id) { root.openPiece(id); },
    };
}

} // namespace

HomePage::HomePage(RootController& root, QWidget* parent)
    : QWidget(parent), root_(root), view_(new HomeDashboardView(rootActions(root), this)) {
    setObjectName("home-destination");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    connect(&root_.state(), &RootState::changed, this, &HomePage::showState);
    if (MIDIService* midi = root_.services().midi) {
        connect(midi, &MIDIService::isConnectedChanged, this, &HomePage::showState);
        const auto showMIDISystem = [this, midi] { view_->setMIDISystemOff(!midi->isMIDISystemAvailable()); };
        connect(midi, &MIDIService::midiSystemAvailableChanged, this, showMIDISystem);
        // The signal tells only of later changes, so the present availability is shown once by
        // hand.
        showMIDISystem();
    }
    showState();
}

void HomePage::showState() {
    const RootState& state = root_.state();
    const Calendar calendar = Calendar::current();
    // Until a dashboard has been computed, an empty one dated now stands in, so the page can draw
    // from the start.
    const DashboardSnapshot snapshot =
        state.dashboard ? *state.dashboard : DashboardSnapshot::empty(root_.now(), calendar);
    auto model = HomeDashboardModel::build(
        snapshot, HomeDashboardModel::curatedPicks(state.curatedCatalogue), root_.repertoirePieces(),
        [this](const InstalledRepertoirePiece& piece) { return root_.repertoireStatus(piece); }, calendar,
        QLocale(), [this](const CuratedMusicPiece& piece) { return root_.curatedStatus(piece); });
    // Without a MIDI service the page is drawn as not connected.
    view_->setContent(std::move(model), root_.services().midi && root_.services().midi->isConnected());
}

} // namespace tonemoor
