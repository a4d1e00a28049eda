#pragma once

#include "app/platform/SingleInstance.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <string>

class QMessageBox;

namespace tonemoor::StartRefusal {

// Why a start ends when another copy of Tonemoor holds the learning data and cannot be reached
// to raise its window: one line for standard error.
std::string line(const std::filesystem::path& dataRoot);

// The same for a learner who started the program from the desktop and sees no terminal: a
// box with the program's name as its title and one OK button.
std::unique_ptr<QMessageBox> box(const std::filesystem::path& dataRoot);

// Whether a box shown on this platform reaches a person: not on a platform that draws nowhere
// (offscreen, minimal), where nobody could ever answer it.
bool windowsAreSeen(const QString& platformName);

// Says why on standard error and, where windows are seen, in the box too, answered before the
// program ends. Touches nothing in the data root.
void tell(const std::filesystem::path& dataRoot);

// What is wrong with a data root this copy may not open, read or write: the folder that
// failed (the data root or one above it), the system's error number and its description.
using Unusable = SingleInstance::Unusable;

// Why a start ends on a data root it cannot use, for standard error and for the box, as above:
// the folder, what is wrong with it and what the learner can do.
std::string unusableLine(const std::filesystem::path& dataRoot, const Unusable& problem);
std::unique_ptr<QMessageBox> unusableBox(const std::filesystem::path& dataRoot, const Unusable& problem);
void tellUnusable(const std::filesystem::path& dataRoot, const Unusable& problem);

// Where the system offers no locks for the data root, a start runs but cannot keep a second
// copy out: said on standard error and, once, in a box the learner answers before the window.
std::string unguardedLine(const std::filesystem::path& dataRoot, const std::string& reason);
std::unique_ptr<QMessageBox> unguardedBox(const std::filesystem::path& dataRoot);
void tellUnguarded(const std::filesystem::path& dataRoot, const std::string& reason);

} // namespace tonemoor::StartRefusal
