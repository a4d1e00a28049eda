#pragma once

// The preset reference sheet: the reference catalogue's voices, arpeggio patterns, motion
// effects and drum keys, one category at a time, with a search. Rows are painted as they
// scroll into view. And the launcher button that opens it.

#include "app/explorer/A50ReferenceModel.h"

#include <QDialog>
#include <QPointer>
#include "app/ui/design/A50Surface.h"

#include <memory>

class QLabel;
class QLineEdit;
class QListView;
class QToolButton;

namespace tonemoor {

class A50ReferenceRowList;

class A50ReferenceView final : public QDialog {
    Q_OBJECT

public:
    // The catalogue must outlive the sheet.
    explicit A50ReferenceView(const A50ReferenceCatalogue& catalogue = A50ReferenceCatalogue::shared(),
                              QWidget* parent = nullptr);
    ~A50ReferenceView() override;

    const A50ReferenceModel& model() const { return model_; }
    QLineEdit* searchField() const { return search_; }
    QListView* list() const { return list_; }
    QLabel* hintLabel() const { return hint_; }
    QToolButton* categoryButton(const std::string& category) const;

    void setCategory(const std::string& category);
    void setSearch(const std::string& search);

    QSize sizeHint() const override { return {720, 640}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    A50ReferenceModel model_;
    QLineEdit* search_;
    QLabel* hint_;
    QListView* list_;
    std::unique_ptr<A50ReferenceRowList> rows_;
    std::vector<QToolButton*> categories_;
};

// "Browse all voices, drum keys, patterns and effects": opens a new reference sheet each time.
class A50PresetReferenceLauncher final : public A50BorderedButton {
    Q_OBJECT

public:
    explicit A50PresetReferenceLauncher(QWidget* parent = nullptr);

    bool showingReference() const { return !sheet_.isNull(); }
    A50ReferenceView* sheet() const { return sheet_; }

private:
    void open();

    QPointer<A50ReferenceView> sheet_;
};

} // namespace tonemoor
