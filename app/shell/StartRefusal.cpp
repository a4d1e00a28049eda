#include "app/shell/StartRefusal.h"

#include "core/base/PlatformWords.h"

#include <QGuiApplication>
#include <QMessageBox>

#include <iostream>

namespace tonemoor::StartRefusal {

std::string line(const std::filesystem::path& dataRoot) {
    return "tonemoor: the learning data in \"" + dataRoot.string() +
           "\" is open in another copy of Tonemoor, so this copy does not start. Switch to that copy, or "
           "close it and start Tonemoor again.";
}

std::unique_ptr<QMessageBox> box(const std::filesystem::path& dataRoot) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, "Tonemoor",
                                             "Your learning data is open in another copy of Tonemoor.",
                                             QMessageBox::Ok);
    box->setObjectName("start-refusal");
    // The other copy may be out of sight: in another login on this computer, or on another
    // computer that shares the folder.
    box->setInformativeText(
        QString::fromStdString("The folder \u201c" + dataRoot.string() +
                               "\u201d is in use by Tonemoor elsewhere, perhaps in another login on this " +
                               std::string(PlatformWords::computer) +
                               ". This copy does not start, so that the two cannot write over each "
                               "other\u2019s work. Switch to the other copy, or close it and start Tonemoor "
                               "again."));
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

bool windowsAreSeen(const QString& platformName) {
    return platformName != "offscreen" && platformName != "minimal";
}

void tell(const std::filesystem::path& dataRoot) {
    std::cerr << line(dataRoot) << std::endl;
    if (windowsAreSeen(QGuiApplication::platformName()))
        box(dataRoot)->exec();
}

} // namespace tonemoor::StartRefusal
