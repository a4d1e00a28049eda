#include "app/shell/root/RootLessonLayer.h"

#include "app/lesson/InstalledLessonCard.h"
#include "app/lesson/InstalledLessonView.h"
#include "app/lesson/LessonScreenModel.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/lesson/InstalledLessonState.h"
#include "app/shell/root/RootController.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/AccessibilityPreferences.h"
#include "app/ui/toolkit/AccessibleText.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/DisplaySettings.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/workspace/LessonWorkspaceView.h"

#include <QVBoxLayout>

#include <utility>

namespace tonemoor {

RootLessonLayer::RootLessonLayer(RootController& root, QWidget* parent)
    : QWidget(parent), root_(root), accessibility_(std::make_unique<AccessibilityPreferences>()) {
    setObjectName("lesson-layer");
    setAutoFillBackground(true);
    QPalette canvas = palette();
    canvas.setColor(QPalette::Window, A50Visual::canvas());
    setPalette(canvas);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (root_.services().defaults)
        display_ = std::make_unique<DisplaySettings>(*root_.services().defaults);
    accessibility_->followDesktop();
    hide();
    // A learner who knows the way strikes the next key for the lesson before it is on screen.
    connect(&root_, &RootController::lessonRequested, this, [this] {
        ++keyHolds_;
        PressGate::holdKeys();
    });
}

RootLessonLayer::~RootLessonLayer() {
    letKeysGo();
    // The player and the card read the model: they go first.
    dropRetired();
    delete card_;
    card_ = nullptr;
    delete player_;
    player_ = nullptr;
}

void RootLessonLayer::retirePlayer() {
    if (!player_ && !model_)
        return;
    if (model_)
        model_->blockSignals(true); // acts no more on a lesson that has left the screen
    Retired retired{std::move(model_), nullptr, nullptr};
    if (card_) {
        card_->hide();
        layout()->removeWidget(card_);
        card_->setParent(nullptr);
        retired.card.reset(std::exchange(card_, nullptr));
    }
    if (player_) {
        player_->hide();
        layout()->removeWidget(player_);
        player_->setParent(nullptr);
        retired.player.reset(std::exchange(player_, nullptr));
    }
    playerKey_.clear();
    if (retired_.empty())
        QMetaObject::invokeMethod(this, &RootLessonLayer::dropRetired, Qt::QueuedConnection);
    retired_.push_back(std::move(retired));
}

void RootLessonLayer::dropRetired() {
    retired_.clear();
}

LessonScreenInputs RootLessonLayer::inputsFor(const InstalledLesson& focused, bool playerOnly) const {
    const ContentPack& pack = focused.installed.pack;
    const std::string key =
        PracticeSessionController::lessonKey(pack.manifest.id, focused.lesson.id, pack.manifest.version);
    LessonScreenInputs inputs;
    inputs.state = root_.practice().lessonState(key, focused.lesson, pack.manifest.version);
    inputs.pack = pack;
    inputs.lesson = focused.lesson;
    inputs.directory = focused.installed.directory;
    // A saved run that needs recovery opens wherever its world stands: the lesson screen is where
    // it is recovered. The player of a lesson that is not open starts no new run in its place.
    const InstalledLessonState& state = *inputs.state;
    inputs.isAvailable = (playerOnly ? state.run().has_value() : state.recoveryBlocked()) ||
                         root_.isLessonAvailable(focused.lesson, focused.installed);
    inputs.isCleared = root_.isLessonCleared(focused.lesson, focused.installed);
    inputs.standingEvidenceRevision = root_.state().lessonEvidenceRead;
    inputs.learningStore = root_.learningStore();
    if (auto registry = root_.playableRegistry())
        inputs.registry = std::make_shared<const CurriculumRegistry>(std::move(*registry));
    RootController& root = root_;
    inputs.launchRequest = {[&root] { return root.state().requestedLessonID; },
                            [&root](std::optional<std::string> request) {
                                root.state().requestedLessonID = std::move(request);
                                root.state().publish();
                            }};
    inputs.playerOnly = playerOnly;
    if (playerOnly) {
        if (auto next = root_.nextLessonAction(focused.lesson, focused.installed))
            inputs.nextLessonAction = std::move(*next);
        inputs.requiredActivityID = root_.requiredActivityID(focused.lesson, focused.installed);
    }
    return inputs;
}

void RootLessonLayer::showLayer(bool shown) {
    if (!opening_ && root_.state().requestedLessonID) {
        // Opened on the next turn: opening publishes the root state this call answers.
        opening_ = true;
        QMetaObject::invokeMethod(this, &RootLessonLayer::openRequestedLesson, Qt::QueuedConnection);
    }
    setVisible(shown);
    if (shown) {
        updatePlayer();
        raise();
    } else if (player_) {
        retirePlayer();
    }
    // The lesson asked for is open, its player in place.
    if (!opening_ && !root_.state().requestedLessonID)
        letKeysGo();
}

void RootLessonLayer::letKeysGo() {
    for (; keyHolds_ > 0; --keyHolds_)
        PressGate::releaseKeys();
}

void RootLessonLayer::updatePlayer() {
    const RootServices& services = root_.services();
    const auto focused = root_.focusedLesson();
    if (!focused || !services.practice || !services.midi || !services.clock || !display_)
        return;
    const ContentPack& pack = focused->installed.pack;
    const std::string key = PracticeSessionController::lessonKey(pack.manifest.id, focused->lesson.id,
                                                                 pack.manifest.version);
    LessonScreenInputs inputs = inputsFor(*focused, true);
    if (key == playerKey_ && model_) {
        model_->updateHostInputs(inputs.isAvailable, inputs.isCleared, std::move(inputs.nextLessonAction),
                                 std::move(inputs.requiredActivityID), std::nullopt, inputs.learningStore,
                                 std::move(inputs.registry), inputs.standingEvidenceRevision);
        return;
    }
    retirePlayer();
    model_ = std::make_unique<LessonScreenModel>(root_.practice(), services.midi, std::move(inputs));
    playerKey_ = key;
    const PracticeEnvironment environment{*services.midi, *display_, *accessibility_, *services.clock};
    // The window's one status line, which the practice surfaces inside it also speak through.
    player_ = new InstalledLessonView(*model_, environment,
                                      window() ? &LiveStatusAnnouncer::of(*window()) : nullptr, this);
    // A run that cannot be restored, or a damaged file that refuses every new run, leaves the
    // player nothing to do: the lesson's own card above it names the cause and offers the way out.
    card_ = new InstalledLessonCard(*model_, this);
    card_->setObjectName("lesson-recovery-card");
    card_->setContentsMargins(20, 16, 20, 4);
    auto* column = static_cast<QVBoxLayout*>(layout());
    column->addWidget(card_);
    column->addWidget(player_, 1);
    // Shown now rather than on the next turn: it takes the focus before a key could go elsewhere.
    player_->show();
    connect(model_.get(), &LessonScreenModel::changed, card_, [this] { showRecoveryCard(); });
    showRecoveryCard();
    AccessibleText::setName(*this, QString::fromStdString(focused->lesson.title));
    model_->appear();
}

void RootLessonLayer::showRecoveryCard() {
    if (card_ && model_)
        card_->setVisible(model_->card().showsRecovery);
}

void RootLessonLayer::openRequestedLesson() {
    opening_ = false;
    const auto& requested = root_.state().requestedLessonID;
    const auto lesson =
        requested && root_.services().practice ? root_.lessonWithKey(*requested) : std::nullopt;
    if (lesson) {
        // The lesson's card decides: it focuses the lesson, starts a run when there is none and
        // clears the request, or leaves the request for later when the coordinator refuses.
        LessonScreenModel card(root_.practice(), root_.services().midi, inputsFor(*lesson, false));
        card.appear();
    }
    // Opened, its player is made as the change is published; else nothing opens now.
    if (root_.state().requestedLessonID)
        letKeysGo();
}

} // namespace tonemoor
