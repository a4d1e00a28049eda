#pragma once

// The page of the Pieces destination: the Pieces page over the root's state and the practice
// coordinator. It hands the page the window's pieces, packs and evidence whenever they change,
// keeps the page's selection and the root's in step, and opens lessons through the root.

#include "core/model/ContentPack.h"
#include "core/model/LearningEvidence.h"

#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

namespace tonemoor {

class AccessibilityPreferences;
class DisplaySettings;
class PiecesView;
class PiecesViewModel;
class RootController;

class PiecesDestinationView final : public QWidget {
    Q_OBJECT

public:
    // Needs the root's practice coordinator.
    explicit PiecesDestinationView(RootController& root, QWidget* parent = nullptr);
    ~PiecesDestinationView() override;

    PiecesView* page() const { return page_; }
    PiecesViewModel& model() { return *model_; }

private:
    void showState();

    RootController& root_;
    std::unique_ptr<DisplaySettings> display_;
    std::unique_ptr<AccessibilityPreferences> accessibility_;
    std::unique_ptr<PiecesViewModel> model_;
    PiecesView* page_ = nullptr;
    std::uint64_t libraryRevision_ = 0;
    std::shared_ptr<const std::vector<ContentPack>> packs_;
    std::shared_ptr<const std::vector<LearningEvidence>> evidence_;
    std::uint64_t packsRevision_ = 0;
    std::uint64_t evidenceRevision_ = 0;
};

} // namespace tonemoor
