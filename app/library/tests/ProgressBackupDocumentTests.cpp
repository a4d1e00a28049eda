/*
 * Checks that backup bytes survive the trip to disk and back, and that the export and import
 * panels report how each attempt ended. The first two tests call the document's write and read
 * directly. The others show a real window, start an export or import, find its panel among the
 * window's children by object name and drive it from code. The outcome then arrives in a callback
 * that fills a local optional, which the test inspects once it holds a value.
 */
#include "app/library/ProgressBackupDocument.h"

#include "core/backup/LearningBackup.h"
#include "core/base/Files.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;

class ProgressBackupDocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt's own dialogs are real child widgets, so findChild can reach them and selectFile and
        // accept act on them at once; a platform dialog would sit outside the test's control.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        ASSERT_TRUE(folder_.isValid());
    }

    fs::path path(const std::string& name) const { return fs::path(folder_.path().toStdString()) / name; }

    // Chooses `file` in the open panel and confirms it, as the learner would.
    static void choose(QWidget& window, const char* panelName, const fs::path& file) {
        auto* panel = window.findChild<QFileDialog*>(panelName);
        // A failed ASSERT leaves only this helper, not the calling test, which carries on until
        // its own ASSERT on the answer stops it.
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
        EXPECT_EQ(panel->nameFilters(), QStringList{"JSON (*.json)"});
        panel->selectFile(QString::fromStdString(file.string()));
        // QFileDialog declares accept as protected, so it is invoked by name through the
        // meta-object. This still runs the dialog's own checks on the chosen file.
        QMetaObject::invokeMethod(panel, "accept");
    }

    // The file is written or read on a worker; its answer comes through the event loop.
    template <class T> static bool answered(const std::optional<T>& outcome) {
        // Waiting must keep the event loop turning, or the answer could never be delivered. The
        // result is false if nothing has come after ten seconds.
        return QTest::qWaitFor([&] { return outcome.has_value(); }, 10'000);
    }

    // A new fixture is built for each test, so files of the same name in different tests never
    // meet, and the folder is removed with it.
    QTemporaryDir folder_;
};

TEST_F(ProgressBackupDocumentTest, WrittenBytesReadBackUnchangedWhateverTheyHold) {
    const std::vector<std::string> contents{
        R"({"format":"a50-learning-backup","version":1,"packs":[],"evidence":[]})",
        R"({"something":"else entirely"})", // not a backup: the backup readers refuse it later
        std::string("\xff\x00\x01 not even text", 17),
        "",
    };
    // The same path is written each time, so going from 17 bytes to none also shows that a shorter
    // document fully replaces a longer one. The 17 is given explicitly because a plain C string
    // would end at the embedded zero byte, after one byte.
    for (const auto& bytes : contents) {
        const ProgressBackupDocument document{bytes};
        document.write(path("backup.json"));
        EXPECT_EQ(ProgressBackupDocument::read(path("backup.json")), document);
    }
}

TEST_F(ProgressBackupDocumentTest, AFolderOrALinkIsNotABackup) {
    Files::makeFolders(path("folder.json"));
    ProgressBackupDocument{"{}"}.write(path("real.json"));
    // The link leads to a file that was just written as a document, so a refusal can only come
    // from its being a link.
    fs::create_symlink(path("real.json"), path("link.json"));
    for (const char* name : {"folder.json", "link.json"}) {
        try {
            ProgressBackupDocument::read(path(name));
            ADD_FAILURE() << name << " was read";
        } catch (const LearningBackupError& error) {
            EXPECT_EQ(error.errorCase(), LearningBackupError::Case::invalidFormat);
            EXPECT_STREQ(error.what(), "This is not a supported A50 progress backup.");
        }
    }
    // A file that does not exist is a file error, kept apart from the format error that a folder
    // or link gives.
    EXPECT_THROW(ProgressBackupDocument::read(path("missing.json")), FileError);
}

TEST_F(ProgressBackupDocumentTest, ExportedThroughTheSavePanelAndImportedThroughTheOpenPanel) {
    QWidget window;
    window.show();
    const ProgressBackupDocument document{R"({"format":"a50-learning-backup"})"};

    std::optional<BackupPanelOutcome> saved;
    exportBackupDocument(&window, document, "Export progress", "A50 progress.json",
                         [&](const BackupPanelOutcome& outcome) { saved = outcome; });
    // The suffix is added when the learner leaves it out.
    choose(window, "backup-export-panel", path("mine"));
    ASSERT_TRUE(answered(saved));
    EXPECT_EQ(saved->kind, BackupPanelOutcome::Kind::done) << saved->error;
    EXPECT_EQ(saved->path, path("mine.json"));

    std::optional<BackupPanelOutcome> opened;
    importBackupDocument(&window, "Import progress",
                         [&](const BackupPanelOutcome& outcome) { opened = outcome; });
    choose(window, "backup-import-panel", path("mine.json"));
    ASSERT_TRUE(answered(opened));
    EXPECT_EQ(opened->kind, BackupPanelOutcome::Kind::done) << opened->error;
    EXPECT_EQ(opened->document, document);
    QApplication::processEvents(); // closed panels are deleted
    // With no name given, findChild matches any file dialog, so this covers the export and the
    // import panel together.
    EXPECT_EQ(window.findChild<QFileDialog*>(), nullptr);
}

TEST_F(ProgressBackupDocumentTest, CancellingWritesNothingAndAFailedWriteIsReported) {
    QWidget window;
    window.show();
    std::optional<BackupPanelOutcome> outcome;
    exportBackupDocument(&window, ProgressBackupDocument{"{}"}, "Export", "backup.json",
                         [&](const BackupPanelOutcome& o) { outcome = o; });
    window.findChild<QFileDialog*>("backup-export-panel")->reject();
    // There is no wait here: a cancel touches no file, and its outcome must already be set when
    // reject returns.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, BackupPanelOutcome::Kind::cancelled);
    EXPECT_FALSE(fs::exists(path("backup.json")));
    // Both exports give their panel the same object name, so a leftover one could be what
    // findChild returns below.
    QApplication::processEvents(); // the cancelled panel is gone before the next opens

    // A folder stands where the file would go; its files survive.
    Files::makeFolders(path("taken.json"));
    // The file inside serves as a witness: reading it back at the end proves that the failed
    // export did not replace or empty the folder.
    ProgressBackupDocument{"kept"}.write(path("taken.json/inner.json"));
    outcome.reset();
    exportBackupDocument(&window, ProgressBackupDocument{"{}"}, "Export", "backup.json",
                         [&](const BackupPanelOutcome& o) { outcome = o; });
    auto* panel = window.findChild<QFileDialog*>("backup-export-panel");
    ASSERT_NE(panel, nullptr);
    // The panel itself would open the folder; the write is what must fail, so the choice is made directly.
    panel->setFileMode(QFileDialog::AnyFile);
    panel->selectFile(QString::fromStdString(path("taken.json").string()));
    // Calling done with Accepted skips the checks in accept, which would step into the folder and
    // leave the panel open.
    QMetaObject::invokeMethod(panel, "done", Q_ARG(int, QDialog::Accepted));
    ASSERT_TRUE(answered(outcome));
    EXPECT_EQ(outcome->kind, BackupPanelOutcome::Kind::failed);
    EXPECT_FALSE(outcome->error.empty());
    EXPECT_EQ(ProgressBackupDocument::read(path("taken.json/inner.json")).data, "kept");
}

TEST_F(ProgressBackupDocumentTest, AFolderChosenInTheOpenPanelIsNoBackup) {
    QWidget window;
    window.show();
    Files::makeFolders(path("folder.json"));
    std::optional<BackupPanelOutcome> opened;
    importBackupDocument(&window, "Import progress", [&](const BackupPanelOutcome& o) { opened = o; });
    auto* panel = window.findChild<QFileDialog*>("backup-import-panel");
    ASSERT_NE(panel, nullptr);
    // As in the failed export, the folder is forced through as the choice, so the refusal has to
    // come from the reading and reach the callback as a failed outcome with the reader's message.
    panel->setFileMode(QFileDialog::AnyFile);
    panel->selectFile(QString::fromStdString(path("folder.json").string()));
    QMetaObject::invokeMethod(panel, "done", Q_ARG(int, QDialog::Accepted));
    ASSERT_TRUE(answered(opened));
    EXPECT_EQ(opened->kind, BackupPanelOutcome::Kind::failed);
    EXPECT_EQ(opened->error, "This is not a supported A50 progress backup.");
}

} // namespace
} // namespace tonemoor
