#pragma once

// Names and descriptions reach assistive technology only when they change. Qt reports every
// call of a widget's accessible name and description setters as a change, and the screens set
// them on each refresh, the hidden pages' too: a screen reader heard the focused control's
// name again and again, and was sent hundreds of changes that changed nothing. Part of the
// program's accessibility, installed with it (see ProgramAccessibility): from then on a report
// that would tell assistive technology what an element already said goes no further. The same holds for
// values: a slider read as the screen shows it tells a change only when what it shows changes.
// A text field that takes the focus tells its caret only once the focus is told.

class QObject;
class QVariant;

namespace tonemoor::AccessibilityUpdates {

void install();

// What `object`'s value reads as now, where no report has told it yet: a change to another
// value is the first news. For a control that reads its value in its own terms (a slider that
// shows a bar), as it is set up.
void valueReads(QObject& object, const QVariant& value);

// Every report for `object` goes on, its same words too (a status line, where the same words
// said again are news again).
void tellEveryTime(QObject& object);

} // namespace tonemoor::AccessibilityUpdates
