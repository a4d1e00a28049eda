#pragma once

// Small pieces the MIDI practice screen's widgets share: labels in the kit's fonts, titled
// pickers that report only the learner's choices, cards and buttons with their names.

#include "app/ui/toolkit/QtText.h"

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QSpinBox;

namespace tonemoor::ImportWidgets {

using tonemoor::qText;

QLabel* label(const QString& text, int size, QFont::Weight weight, bool secondary, QWidget* parent);
QLabel* heading(const QString& text, int size, QWidget* parent);
// A label whose colour is the warning colour or the secondary ink.
void setWarning(QLabel* label, bool warning);

// A picker with its title before it; the title is also the picker's accessible name.
struct TitledPicker {
    QWidget* group;
    QComboBox* box;
};
TitledPicker picker(const QString& title, const QString& objectName, int maximumWidth, QWidget* parent);
// Replaces the items when they differ and selects `current`, without reporting either.
void showItems(QComboBox* box, const std::vector<std::pair<QString, QVariant>>& items,
               const QVariant& current);

// A titled bar picker: a list of "Bar n" for a piece of a few hundred bars, a number box for a
// longer one, whose list would take seconds to open and longer to scroll. Reports only the
// learner's choices, a typed number once it is entered.
class BarPicker final : public QWidget {
public:
    BarPicker(const QString& title, const QString& objectName, std::function<void(std::int64_t)> chosen,
              QWidget* parent);

    // Offers bars `first` to `last` with `current` chosen.
    void show(std::int64_t first, std::int64_t last, std::int64_t current, bool byNumber);

    QComboBox* list() const { return list_; }
    QSpinBox* number() const { return number_; }

private:
    QComboBox* list_;
    QSpinBox* number_;
};

// Enables or disables one item of a picker.
void setItemEnabled(QComboBox* box, int index, bool enabled);
// The lines one under the other.
QString joinLines(const std::vector<std::string>& lines);

// A button of these screens acts once for a quick gesture: what it does changes the page (a
// choice, a playback, a part shown or replaced), and a second stroke would do it again or undo it.
void actsOncePerGesture(QAbstractButton& button);
// A bordered button of the kit, named; it acts once per gesture.
QPushButton* borderedButton(const QString& title, const QString& objectName, QWidget* parent);
// A link-like secondary button, named; it acts once per gesture.
QPushButton* plainButton(const QString& title, const QString& objectName, QWidget* parent);

// A white card with the kit's padding and a column of the given spacing.
QWidget* card(const QString& objectName, int spacing, QVBoxLayout*& column, QWidget* parent);

// A window-modal sheet over the main window, titled and named, on the canvas colour, deleted
// once closed.
void prepareSheet(QDialog* sheet, const QString& objectName, const QString& title);

// Sets the text and shows the label only when there is one.
void showText(QLabel* label, const std::optional<std::string>& text);

} // namespace tonemoor::ImportWidgets
