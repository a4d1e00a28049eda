#pragma once

#include <QDialog>

#include <functional>
#include <memory>

class QAbstractButton;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace tonemoor {

class ContentLibrarySheetModel;
class Disclosure;
class FilePanels;
class LibraryOperations;
struct ContentPack;

// The content library: installed packs and their versions, a pack folder to add after a
// validated preview, packs that need repair and library problems, and the way to the backup
// panel. A window-modal sheet over the main window; it keeps no state of its own.
class ContentLibrarySheet final : public QDialog {
    Q_OBJECT

public:
    // `panels` presents the folder panel over the sheet.
    ContentLibrarySheet(LibraryOperations& operations, FilePanels& panels, QWidget* window);
    ~ContentLibrarySheet() override;

    // Appends a section at the end of the sheet's content, below the installed packs.
    void addSection(QWidget* section);

    // Makes the world blocks of the engineering example for the group "Engineering diagnostic
    // preview"; without it the group shows no blocks.
    using EngineeringWorlds = std::function<QWidget*(const ContentPack& example, QWidget* parent)>;
    void setEngineeringWorlds(EngineeringWorlds makeWorlds);
    // The group, when the sheet has the engineering tools.
    Disclosure* engineeringPreview() const;

    ContentLibrarySheetModel& model() const { return *model_; }
    // The version menu of a listed pack, by its ID; none when the pack is not listed.
    QToolButton* versionMenu(const std::string& packID) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Widgets;

    void show(bool rebuildRows);
    void rebuildPackRows();
    void rebuildRepairRows();
    void showEngineering(bool rebuild);
    void fit();

    LibraryOperations& operations_;
    FilePanels& panels_;
    ContentLibrarySheetModel* model_;
    std::unique_ptr<Widgets> w_;
    EngineeringWorlds makeEngineeringWorlds_;
};

} // namespace tonemoor
