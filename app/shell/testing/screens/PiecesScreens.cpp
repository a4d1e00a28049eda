// Shows the main window on the Pieces destination at one named moment, over the real
// coordinator, the offline engine and a simulated A50, with the shipped packs and curated
// library, so that a test can look at it on a virtual display.
// Usage: tonemoor_pieces_screens STATE WIDTHxHEIGHT RESOURCES DATA
//
// STATE: grid, course, rehearsal, curated, practice, player (the practice sheet with its player
// open on the first phrase). The course pieces' lesson is open: the
// learner's evidence holds a passed take of the skill it needs.

#include "app/pieces/CuratedPracticeSheet.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/midi/MIDIService.h"
#include "app/shell/MainWindow.h"
#include "app/shell/root/RootController.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/testing/screens/ScreensServices.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/design/Appearance.h"

#include <QApplication>
#include <QTimer>

#include <iostream>
#include <set>

using namespace tonemoor;

namespace {

const std::string independence = "a50.curriculum.independence";

// A passed whole take of the skill every course piece's lesson needs.
LearningEvidence rehearsalSkillPass(Instant at) {
    LearningEvidence record;
    record.id = Uuid::generate();
    record.packID = independence;
    record.packVersion = "1.0.0";
    record.skillID = "s09_rehearsal";
    record.lessonID = "w09_rehearsal_plan";
    record.recordedAt = at;
    record.mode = AssessmentMode::perform;
    record.passed = true;
    record.kind = LearningEvidenceKind::liveNote;
    record.stepID = "etude";
    return record;
}

// Opens the curated sheet's player on its first phrase, as the learner would, once the sheet shows.
void openPlayerOnceTheSheetIsOpen(QWidget& window, const CuratedMusicPiece& curated) {
    auto* sheet = qobject_cast<CuratedPracticeSheet*>(window.findChild<RootSheets*>()->curatedPractice());
    if (!sheet || !sheet->isVisible()) {
        QTimer::singleShot(0, &window, [&window, curated] { openPlayerOnceTheSheetIsOpen(window, curated); });
        return;
    }
    CuratedPanelModel& panel = sheet->panel()->model();
    panel.choosePhrase(CuratedPanelModel::phrases(curated).front());
    panel.openPlayer();
}

} // namespace

int main(int argc, char** argv) {
    static const std::set<std::string> states{"grid", "course", "rehearsal", "curated", "practice", "player"};
    if (argc != 5 || !states.contains(argv[1])) {
        std::cerr << "usage: tonemoor_pieces_screens STATE WIDTHxHEIGHT RESOURCES DATA\n";
        return 2;
    }
    const std::string stateName = argv[1];
    const QStringList size = QString(argv[2]).split('x');
    const std::filesystem::path resources = argv[3];
    const std::filesystem::path data = argv[4];

    QApplication application(argc, argv);
    QApplication::setApplicationName("Tonemoor");
    Appearance::applyLight(application);
    BusyIndicator::setAnimationsEnabled(false); // two captures in a row must agree

    testing::ScreensServices env(data, resources);
    PracticeSessionController& practice = env.practice;
    MIDIService& midi = env.midi;
    env.learningStore.recordOne(rehearsalSkillPass(env.clock.now().advanced(-3600))).get();
    RootController root(env.services);
    MainWindow window(root);

    bool shown = false;
    const auto showMoment = [&] {
        if (shown || !practice.libraryReady() || root.state().installedPacks.empty() ||
            root.state().learningEvidence.empty() || !root.state().curatedCatalogue)
            return;
        shown = true;
        const auto pieces = root.repertoirePieces();
        if (pieces.empty() || root.state().curatedCatalogue->pieces.empty()) {
            std::cerr << "no pieces to show\n";
            QApplication::exit(1);
            return;
        }
        const InstalledRepertoirePiece& course = pieces.front();
        const CuratedMusicPiece& curated = root.state().curatedCatalogue->pieces.front();
        if (stateName == "grid")
            root.openPieces();
        else if (stateName == "course" || stateName == "rehearsal")
            root.openPiece(course.id());
        else
            root.openPiece("library:" + curated.id);
        window.resize(size.value(0).toInt(), size.value(1).toInt());
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.show();
        QTimer::singleShot(500, &window, [&, course, curated] {
            window.hide();
            window.setAttribute(Qt::WA_DontShowOnScreen, false);
            window.show();
            if (stateName == "rehearsal") {
                midi.setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
                if (!practice.startRepertoireRehearsal(
                        course.definition, course.installed.pack, root.installedContents(),
                        root.state().learningEvidence, course.definition.sections.front().id)) {
                    std::cerr << "the rehearsal did not open\n";
                    QApplication::exit(1);
                }
            } else if (stateName == "practice" || stateName == "player") {
                if (const auto refusal = practice.practiseCuratedPiece(curated, resources / "Library")) {
                    std::cerr << *refusal << "\n";
                    QApplication::exit(1);
                    return;
                }
                if (stateName == "player")
                    // Its first phrase, waiting for the learner's keys.
                    openPlayerOnceTheSheetIsOpen(window, curated);
            }
        });
    };
    QObject::connect(&root.state(), &RootState::changed, &window, showMoment);
    QObject::connect(&practice, &PracticeSessionController::libraryReadyChanged, &window, showMoment);

    root.startUp();
    return QApplication::exec();
}
