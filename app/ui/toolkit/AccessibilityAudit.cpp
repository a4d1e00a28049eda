/*
 * Walks a window's accessibility tree from the top down, writes out each element it reaches and
 * puts its name and description through problem(). That function looks for a symbol's name, an
 * empty slot and another platform's word, in that order, and reports only the first it finds. One
 * report is handed down the whole walk and filled on the way.
 */
#include "app/ui/toolkit/AccessibilityAudit.h"

#include "app/ui/design/Symbols.h"
#include "core/base/PlatformWords.h"

#include <QAccessible>
#include <QWidget>

namespace tonemoor::AccessibilityAudit {

namespace {

bool isNameCharacter(QChar c) {
    // Dot and underscore count as part of a name, so "a.b" is not found inside "a.b.c".
    return c.isLetterOrNumber() || c == '.' || c == '_';
}

// A symbol name read as it is: the whole text, or, for the dotted names no sentence uses,
// any whole word of it.
bool namesASymbol(const QString& text) {
    for (const auto& [name, codePoint] : Symbols::table()) {
        (void)codePoint;
        const QString symbol = QString::fromStdString(name);
        if (text == symbol)
            return true;
        if (!symbol.contains('.'))
            continue;
        // A hit inside a longer word does not end the search: for "a.b" in "xa.b a.b" the hit at 1
        // fails and the one at 5 counts.
        for (qsizetype at = text.indexOf(symbol); at >= 0; at = text.indexOf(symbol, at + 1)) {
            const qsizetype end = at + symbol.size();
            if ((at == 0 || !isNameCharacter(text[at - 1])) &&
                (end == text.size() || !isNameCharacter(text[end])))
                return true;
        }
    }
    return false;
}

// Where a sentence was joined around a value that was empty.
bool hasAnEmptySlot(const QString& text) {
    for (const char* gap : {": .", ":.", ": ,", " .", " ,", "()", "( )", "\"\"", "\u201c\u201d", "  "})
        if (text.contains(QString::fromUtf8(gap)))
            return true;
    const QString trimmed = text.trimmed();
    // An empty slot at either end may leave no pair to find, only a colon last or a stop or comma
    // first: "Key: " trims to "Key:".
    return trimmed.endsWith(':') || trimmed.startsWith('.') || trimmed.startsWith(',');
}

QString roleName(QAccessible::Role role) {
    return QString::number(static_cast<int>(role), 16);
}

void walkFrom(QAccessibleInterface* element, int depth, Report& report) {
    // An invisible element takes everything below it out of the report. A null window ends here
    // too and gives an empty report.
    if (!element || !element->isValid() || element->state().invisible)
        return;
    const QString name = element->text(QAccessible::Name);
    const QString description = element->text(QAccessible::Description);
    QString objectName;
    // An element need not have a QObject, as with the items of a list; its brackets then stay
    // empty.
    if (QObject* object = element->object())
        objectName = object->objectName();
    const QString line = QString(depth * 2, ' ') + "role 0x" + roleName(element->role()) + " [" + objectName +
                         "] name \"" + name + "\" description \"" + description + "\"";
    report.elements.push_back(line.toStdString());
    for (const QString& text : {name, description})
        if (const auto why = problem(text))
            report.problems.push_back("problem: " + *why + ": " + line.trimmed().toStdString());
    for (int i = 0; i < element->childCount(); ++i)
        walkFrom(element->child(i), depth + 1, report);
}

} // namespace

std::optional<std::string> problem(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    if (namesASymbol(text))
        return "a symbol's table name";
    if (hasAnEmptySlot(text))
        return "an empty slot";
    if (const auto word = PlatformWords::otherPlatformWord(text.toStdString()))
        return "another platform's word \"" + std::string(*word) + "\"";
    return std::nullopt;
}

Report walk(QWidget* window) {
    Report report;
    walkFrom(QAccessible::queryAccessibleInterface(window), 0, report);
    return report;
}

} // namespace tonemoor::AccessibilityAudit
