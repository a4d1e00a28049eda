#pragma once

// What a screen reader would read out of a window, checked for words no learner should hear:
// a symbol's table name in place of its meaning, a sentence with a slot left empty, or a word
// of another platform.

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace tonemoor::AccessibilityAudit {

// Why one name or description would read wrongly; none when it reads well.
std::optional<std::string> problem(const QString& text);

// One line for each element of the window's accessibility tree that a reader reaches (its role,
// name and description), and the problems found, each as a line starting "problem: ".
struct Report {
    std::vector<std::string> elements;
    std::vector<std::string> problems;
};
Report walk(QWidget* window);

} // namespace tonemoor::AccessibilityAudit
