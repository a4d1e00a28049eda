#pragma once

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

} // namespace tonemoor::StartRefusal
