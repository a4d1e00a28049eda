#include "app/shell/MainWindow.h"

#include "app/shell/design/A50Components.h"
#include "app/shell/design/A50Visual.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/RootWindow.h"

#include <QLabel>
#include <QPainter>
#include <QToolBar>

namespace tonemoor {

namespace {

// The toolbar on the canvas, with a hairline under it.
class CanvasToolBar : public QToolBar {
public:
    using QToolBar::QToolBar;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), A50Visual::canvas());
        painter.setPen(A50Visual::hairline());
        painter.drawLine(rect().bottomLeft(), rect().bottomRight());
    }
};

} // namespace

MainWindow::MainWindow(RootController& root, QWidget* parent)
    : QMainWindow(parent), root_(root), rootWindow_(new RootWindow(root, this)),
      sheets_(new RootSheets(root, this)),
      navigationTitle_(DesignKit::label({}, 15, QFont::DemiBold, A50Visual::ink())),
      programmeButton_(new A50BorderedButton(RootWindowModel::programmeButtonTitle, "checkmark.seal", 13)) {
    setObjectName("main");
    setWindowTitle("Tonemoor");
    setAccessibleName("Tonemoor");

    auto* toolbar = new CanvasToolBar("Toolbar", this);
    toolbar->setObjectName("main-toolbar");
    toolbar->setAccessibleName("Toolbar");
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->toggleViewAction()->setVisible(false);
    toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    toolbar->setContentsMargins(16, 6, 16, 6);
    navigationTitle_->setObjectName("navigation-title");
    navigationTitle_->setWordWrap(false);
    toolbar->addWidget(navigationTitle_);
    auto* spacer = new QWidget(toolbar);
    spacer->setObjectName("toolbar-spacer");
    spacer->setAccessibleName("Space");
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(spacer);
    programmeButton_->setObjectName("toolbar-programme");
    programmeButton_->setToolTip(RootWindowModel::programmeButtonHelp);
    connect(programmeButton_, &QPushButton::clicked, this, [this] { root_.showProgramme(); });
    programmeAction_ = toolbar->addWidget(programmeButton_);
    programmeAction_->setObjectName("toolbar-programme-action");
    addToolBar(Qt::TopToolBarArea, toolbar);

    rootWindow_->setMinimumSize(minimumContentSize);
    setCentralWidget(rootWindow_);
    resize(defaultSize);

    connect(&root_.state(), &RootState::changed, this, &MainWindow::refreshToolbar);
    connect(&root_.practiceView(), &RootPractice::changed, this, &MainWindow::refreshToolbar);
    refreshToolbar();
    sheets_->refresh();
}

void MainWindow::refreshToolbar() {
    // The navigation title belongs to the pages; the status page has none.
    const bool pages = root_.detailContent() == RootWindowModel::DetailContent::pages;
    const QString title = pages ? QString::fromStdString(root_.navigationTitle()) : QString();
    navigationTitle_->setText(title);
    navigationTitle_->setAccessibleName(title);
    programmeAction_->setVisible(root_.showsProgrammeButton());
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    root_.startUp();
}

} // namespace tonemoor
