#pragma once

// The guide card of one A50 control: its name and purpose, where it sits (the panel guide),
// the numbered steps, what the display should show, and the manual page behind a disclosure.

#include "core/engine/a50/A50ControlGuide.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QToolButton;
class QLabel;

namespace tonemoor {

struct A50FocusedGuideModel {
    std::string controlID;
    std::string title;
    std::string purpose;
    // "1. …", one per line of the action, empty lines kept.
    std::vector<std::string> steps;
    // "What to notice: " and the expected display, when the guide has one (even empty).
    std::optional<std::string> notice;
    std::string manualLine;

    static constexpr const char* moreTitle = "More about this";

    static A50FocusedGuideModel build(const A50ControlGuide& control);
    bool operator==(const A50FocusedGuideModel&) const = default;
};

// The card's widget; a new one per control, with the disclosure closed.
class A50FocusedGuide final : public QWidget {
    Q_OBJECT

public:
    explicit A50FocusedGuide(const A50ControlGuide& control, QWidget* parent = nullptr);

    QToolButton* disclosureButton() const { return more_; }
    QLabel* manualLabel() const { return manual_; }

private:
    QToolButton* more_;
    QLabel* manual_;
};

} // namespace tonemoor
