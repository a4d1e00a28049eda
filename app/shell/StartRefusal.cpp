/*
 * Words and shows the messages for three situations at start: data held by another copy, data that
 * cannot be used, and data that cannot be locked. Each has a function for the line, one that
 * builds the box, and a tell function that hands both to say(). Nothing here keeps state or ends
 * the program: a tell function returns once its box is answered, and the caller decides whether to
 * go on. The boxes are widgets, so a QApplication must exist first.
 */
#include "app/shell/StartRefusal.h"

#include "core/base/PlatformWords.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <cerrno>
#include <functional>
#include <iostream>
#include <system_error>

namespace tonemoor::StartRefusal {

// The text carries no newline, since say() ends the line.
std::string line(const std::filesystem::path& dataRoot) {
    return "tonemoor: the learning data in \"" + dataRoot.string() +
           "\" is open in another copy of Tonemoor, so this copy does not start. Switch to that copy, or "
           "close it and start Tonemoor again.";
}

namespace {

// Curly quotes are for the boxes; the lines for standard error use plain ones. The bytes must be
// UTF-8, because oneAnswerBox() decodes its text with QString::fromStdString.
std::string quoted(const std::filesystem::path& folder) {
    return "\u201c" + folder.string() + "\u201d";
}

// A box with the program's name as its title and one OK button, which Escape answers too.
std::unique_ptr<QMessageBox> oneAnswerBox(QMessageBox::Icon icon, const char* name, const std::string& text,
                                          const std::string& detail) {
    // Without a parent widget, the box is owned by the returned pointer alone.
    auto box = std::make_unique<QMessageBox>(icon, "Tonemoor", QString::fromStdString(text), QMessageBox::Ok);
    box->setObjectName(name);
    box->setInformativeText(QString::fromStdString(detail));
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

// The box comes as a function, so that no widget is built where nobody could see it. The line goes
// first and std::endl flushes it, so it is out before exec() blocks waiting for the answer.
void say(const std::string& line, const std::function<std::unique_ptr<QMessageBox>()>& box) {
    std::cerr << line << std::endl;
    if (windowsAreSeen(QGuiApplication::platformName()))
        box()->exec();
}

// What is wrong with a folder the system refused, in the learner's words, and what they can do.
std::string unusableDetail(const Unusable& problem) {
    const std::string folder = quoted(problem.folder);
    // The system's own words follow in brackets, with a leading space so that they join the
    // sentence: EROFS typically gives " (Read-only file system)".
    const std::string cause = " (" + std::generic_category().message(problem.systemCode) + ")";
    switch (problem.systemCode) {
    case EROFS:
        return std::string(problem.isFile ? "The file " : "The folder ") + folder +
               " is on a disk that can only be read" + cause +
               ", so nothing you learn could be saved there. Make that disk writable, or start Tonemoor "
               "where your learning data is on a disk it can write to.";
    case ENOTDIR:
        return "Something that is not a folder is in the way at " + folder + cause +
               ". Move it aside, so that Tonemoor can make its folder there, and start Tonemoor again.";
    // This wording takes the folder to be a link. unusableTestRoot() keeps to that: it returns
    // brokenLink()'s finding first and gives no problem for a plain ENOENT.
    case ENOENT:
        return "The folder " + folder +
               " is a link to a place that does not exist, perhaps on a disk that "
               "is not connected" +
               cause +
               ". Connect that disk, or remove the link so that Tonemoor can make its folder there, and "
               "start Tonemoor again.";
    case ELOOP:
        return "The folder " + folder + " is a link that leads round in a loop" + cause +
               ". Remove the link, so that Tonemoor can make its folder there, and start Tonemoor again.";
    // EACCES and EPERM land here, as does any code without a case of its own; the bracketed cause
    // still tells them apart.
    default:
        // A store or another file of the learner's is not to be moved aside: it holds their work.
        if (problem.isFile)
            return "The file " + folder + " cannot be opened or written with your permissions" + cause +
                   ", so nothing you learn could be saved in it. Give yourself permission to read and write "
                   "it (in the file manager, its properties; a file that another user owns needs that user "
                   "or the " +
                   std::string(PlatformWords::computer) + "\u2019s administrator), and start Tonemoor again.";
        return "The folder " + folder + " cannot be opened or written with your permissions" + cause +
               ", so nothing you learn could be saved there. Give yourself permission to read and write it "
               "(in the file manager, its properties), or move it aside so that Tonemoor makes a new one, "
               "and start Tonemoor again.";
    }
}

} // namespace

std::unique_ptr<QMessageBox> box(const std::filesystem::path& dataRoot) {
    // The other copy may be out of sight: in another login on this computer, or on another
    // computer that shares the folder.
    return oneAnswerBox(QMessageBox::Information, "start-refusal",
                        "Your learning data is open in another copy of Tonemoor.",
                        "The folder " + quoted(dataRoot) +
                            " is in use by Tonemoor elsewhere, perhaps in another login on this " +
                            std::string(PlatformWords::computer) +
                            ". This copy does not start, so that the two cannot write over each "
                            "other\u2019s work. Switch to the other copy, or close it and start Tonemoor "
                            "again.");
}

// The names are compared exactly, so every other platform, "xcb" for one, counts as seen.
// runApplication() also asks this itself before it shows a box without say().
bool windowsAreSeen(const QString& platformName) {
    return platformName != "offscreen" && platformName != "minimal";
}

void tell(const std::filesystem::path& dataRoot) {
    // Capturing by reference works because say() calls the function before it returns; a box shown
    // later would need its own copy of the path.
    say(line(dataRoot), [&] { return box(dataRoot); });
}

std::string unusableLine(const std::filesystem::path& dataRoot, const Unusable& problem) {
    return "tonemoor: the learning data in \"" + dataRoot.string() +
           "\" cannot be opened or written by this copy, so Tonemoor does not start: " + problem.description;
}

std::unique_ptr<QMessageBox> unusableBox(const std::filesystem::path& dataRoot, const Unusable& problem) {
    std::string detail = unusableDetail(problem);
    // The data root is named separately only when the trouble lies elsewhere: for root
    // /home/a/data and folder /home/a, the text opens with /home/a/data and then explains /home/a.
    // Paths compare by their parts, so /data and /data/ count as different.
    if (problem.folder != dataRoot)
        detail = "Your learning data is kept in " + quoted(dataRoot) + ". " + detail;
    // The closing words hold only if the caller has written nothing yet, so this belongs before
    // the stores are opened.
    return oneAnswerBox(QMessageBox::Warning, "start-unusable-data",
                        "Tonemoor cannot use the folder that holds your learning data.",
                        detail + " This copy does not start, and nothing in the folder was changed.");
}

// The line ends with the problem's own description, while the box picks its advice from the error
// number.
void tellUnusable(const std::filesystem::path& dataRoot, const Unusable& problem) {
    say(unusableLine(dataRoot, problem), [&] { return unusableBox(dataRoot, problem); });
}

std::string unguardedLine(const std::filesystem::path& dataRoot, const std::string& reason) {
    return "tonemoor: the learning data in \"" + dataRoot.string() +
           "\" cannot be held for this copy alone, so another copy of Tonemoor started on it would not be "
           "kept out: " +
           reason;
}

std::unique_ptr<QMessageBox> unguardedBox(const std::filesystem::path& dataRoot) {
    // The system's own words are on standard error: here the learner needs what it means.
    return oneAnswerBox(QMessageBox::Information, "start-unguarded",
                        "Tonemoor cannot keep a second copy out of your learning data.",
                        "The folder " + quoted(dataRoot) +
                            " is on a disk that offers no locks, so a second copy of Tonemoor started on it, "
                            "in another login or on another " +
                            std::string(PlatformWords::computer) +
                            ", would not be stopped. Start Tonemoor on this folder only once at a time, so "
                            "that two copies cannot write over each other\u2019s work.");
}

// Unlike after the other two tell functions, runApplication() goes on from here, so the box holds
// up the main window until it is answered.
void tellUnguarded(const std::filesystem::path& dataRoot, const std::string& reason) {
    say(unguardedLine(dataRoot, reason), [&] { return unguardedBox(dataRoot); });
}

} // namespace tonemoor::StartRefusal
