/*
 * Drives the Qt file panels through real dialogs in a shown window and checks the outcome that
 * each request hands to its callback. A request returns with its panel open; the test finds the
 * panel by object name, answers it and, where a file is read or written, runs the event loop until
 * a worker's answer arrives. Cancelled panels and those that only name a path answer without that
 * wait. The last tests cover the fake panels, which a test answers by its own calls in the order
 * of asking, and the fallback of the file manager to opening a folder.
 */
#include "app/ui/toolkit/FakeFilePanels.h"
#include "app/ui/toolkit/FileManager.h"
#include "app/ui/toolkit/QtFilePanels.h"

#include "core/base/Files.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <optional>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using Kind = FilePanelOutcome::Kind;

// Gives each test a temporary folder, a shown window and panels that belong to it. The helpers
// split the work in three steps: find the open panel, answer it, wait for the outcome.
class QtFilePanelsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests reach into the dialog for its name field, buttons and slots, which a native
        // dialog would not offer as widgets.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        ASSERT_TRUE(folder_.isValid());
        window_.show();
    }

    fs::path path(const std::string& name) const { return fs::path(folder_.path().toStdString()) / name; }

    // The open panel, checked for what every panel must be.
    QFileDialog* panel(const char* identifier) {
        // The search goes through the window's children, so a panel is found only while it belongs
        // to the window and carries the requested identifier as its object name.
        auto* found = window_.findChild<QFileDialog*>(identifier);
        EXPECT_NE(found, nullptr) << identifier;
        // A fatal assertion cannot be used in a function that returns a value, so a missing panel
        // is recorded above and null goes back to the caller.
        if (found) {
            EXPECT_TRUE(found->isVisible());
            EXPECT_EQ(found->windowModality(), Qt::WindowModal);
        }
        return found;
    }

    // Chooses the path and confirms, as the learner would, skipping the panel's own checks.
    static void choose(QFileDialog* panel, const fs::path& chosen) {
        ASSERT_NE(panel, nullptr);
        // A folder panel keeps its mode. The others are loosened to any file, so that names the
        // panel would turn down, such as a missing one, still reach the code under test.
        panel->setFileMode(panel->fileMode() == QFileDialog::Directory ? QFileDialog::Directory
                                                                        : QFileDialog::AnyFile);
        panel->selectFile(QString::fromStdString(chosen.string()));
        // Ending the dialog through done() passes by the checks in accept(), which would for
        // instance enter a folder instead of returning it. QFileDialog makes the slot protected,
        // so it is called by name.
        QMetaObject::invokeMethod(panel, "done", Q_ARG(int, QDialog::Accepted));
    }

    // Waits for the worker's answer, which arrives through the event loop.
    static void waitFor(const std::optional<FilePanelOutcome>& outcome) {
        // The wait runs the event loop for up to ten seconds. A timeout is a non-fatal failure:
        // control returns to the test with the outcome still empty.
        EXPECT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10'000));
    }

    // Members are destroyed in reverse order: the panels go before the window they point to, and
    // the folder is removed last.
    QTemporaryDir folder_;
    QWidget window_;
    QtFilePanels panels_{&window_};
};

TEST_F(QtFilePanelsTest, SavedBytesOpenUnchangedAndASuffixIsAddedToABareName) {
    // The explicit length keeps the zero byte, where a C string would end: 23 characters and the
    // literal's closing zero make 24. Neither that byte nor 0xff would survive handling as plain
    // UTF-8 text, so the comparison after reading shows that the bytes pass through untouched.
    const std::string bytes = std::string("{\"format\":\"a50\"}\n\xff\x00 end", 24);
    std::optional<FilePanelOutcome> saved;
    panels_.saveJson({"Export progress", "export-panel", "A50 progress.json"}, bytes,
                     [&](const FilePanelOutcome& outcome) { saved = outcome; });
    QFileDialog* savePanel = panel("export-panel");
    ASSERT_NE(savePanel, nullptr);
    EXPECT_EQ(savePanel->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(savePanel->nameFilters(), QStringList{"JSON (*.json)"});
    EXPECT_EQ(savePanel->defaultSuffix(), "json");
    EXPECT_EQ(savePanel->windowTitle(), "Export progress");
    // The learner types a bare name; the panel's own acceptance adds the suffix.
    savePanel->selectFile(QString::fromStdString(path("mine").string()));
    // Unlike choose(), this goes through the panel's own acceptance, so mine becomes mine.json by
    // the default suffix.
    QMetaObject::invokeMethod(savePanel, "accept");
    waitFor(saved);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->kind, Kind::done) << saved->error;
    EXPECT_EQ(saved->path, path("mine.json"));

    std::optional<FilePanelOutcome> opened;
    panels_.openJson({"Import progress", "import-panel"}, 1000, [&](const FilePanelOutcome& outcome) { opened = outcome; });
    choose(panel("import-panel"), path("mine.json"));
    waitFor(opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->kind, Kind::done) << opened->error;
    EXPECT_EQ(opened->bytes, bytes);
    QApplication::processEvents();
    EXPECT_EQ(window_.findChild<QFileDialog*>(), nullptr) << "closed panels are deleted";
}

TEST_F(QtFilePanelsTest, CancellingAnyPanelTouchesNothingAndSaysCancelled) {
    std::vector<FilePanelOutcome> outcomes;
    // One callback collects the answers of all four panels, so a missing or a doubled answer moves
    // the count off four.
    const auto keep = [&](const FilePanelOutcome& outcome) { outcomes.push_back(outcome); };
    panels_.saveJson({"Export", "save-panel", "backup.json"}, "{}", keep);
    panel("save-panel")->reject();
    panels_.openJson({"Import", "open-panel"}, 100, keep);
    panel("open-panel")->reject();
    panels_.chooseFolder({"Choose a content pack folder", "folder-panel"}, keep);
    panel("folder-panel")->reject();
    panels_.chooseFile({"Restore", "choose-panel"}, FilePanels::jsonFilter(), keep);
    panel("choose-panel")->reject();
    // There is no wait before this check: a cancelled panel has to answer within reject().
    ASSERT_EQ(outcomes.size(), 4u);
    for (const auto& outcome : outcomes) {
        EXPECT_EQ(outcome.kind, Kind::cancelled);
        EXPECT_TRUE(outcome.path.empty());
    }
    EXPECT_FALSE(fs::exists(path("backup.json")));
}

TEST_F(QtFilePanelsTest, AnOpenPanelOffersTheKindsOfFileItIsGiven) {
    const std::string bytes = "MThd";
    Files::writeAtomically(path("tune.mid"), bytes);
    std::optional<FilePanelOutcome> opened;
    // The limit of 4 is exactly the size of the file, so a limit that left out its own value would
    // fail here.
    panels_.openFile({"Import a MIDI file", "midi-panel"}, FilePanels::midiFilter(), 4,
                     [&](const FilePanelOutcome& outcome) { opened = outcome; });
    QFileDialog* openPanel = panel("midi-panel");
    ASSERT_NE(openPanel, nullptr);
    EXPECT_EQ(openPanel->nameFilters(), QStringList{"MIDI files (*.mid *.midi *.smf)"});
    choose(openPanel, path("tune.mid"));
    waitFor(opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->kind, Kind::done) << opened->error;
    EXPECT_EQ(opened->bytes, bytes);
}

// A link whose links lead to no file (to nothing, or round in a loop) can be chosen as any
// other link can: the panel hands it back refused, for the screen to say what it is.
TEST_F(QtFilePanelsTest, ALinkThatLeadsToNoFileCanBeChosenAndComesBackRefused) {
    // The first link leads through a second one to Gone.mid, which is never created; the two Round
    // links point at each other. Making a link does not need its target to exist, so the loop can
    // be built one link at a time.
    fs::create_symlink(path("Gone.mid"), path("Dangling.mid"));
    fs::create_symlink(path("Dangling.mid"), path("To the dangling one.mid"));
    fs::create_symlink(path("Round.mid"), path("Round again.mid"));
    fs::create_symlink(path("Round again.mid"), path("Round.mid"));
    Files::writeAtomically(path("Tune.mid"), std::string_view("MThd"));
    // Tune.mid is an ordinary file, sent through the same steps to show that a refusal comes from
    // the links and not from the way the name is entered.
    for (const char* name : {"To the dangling one.mid", "Round.mid", "Tune.mid"}) {
        SCOPED_TRACE(name);
        std::optional<FilePanelOutcome> opened;
        panels_.openFile({"Import a MIDI file", "midi-panel"}, FilePanels::midiFilter(), 4,
                         [&](const FilePanelOutcome& outcome) { opened = outcome; });
        QFileDialog* openPanel = panel("midi-panel");
        ASSERT_NE(openPanel, nullptr);
        // The panel must accept these links while it insists on an existing file. That is why
        // choose(), which loosens the mode, is not used here.
        EXPECT_EQ(openPanel->fileMode(), QFileDialog::ExistingFile);
        // Typed into the panel's name field, as the learner would, in the folder it shows.
        openPanel->setDirectory(QString::fromStdString(folder_.path().toStdString()));
        // These object names belong to the widgets inside Qt's own dialog.
        auto* field = openPanel->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(field, nullptr);
        auto* buttons = openPanel->findChild<QDialogButtonBox*>("buttonBox");
        ASSERT_NE(buttons, nullptr);
        QPushButton* open = buttons->button(QDialogButtonBox::Open);
        ASSERT_NE(open, nullptr);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Each pass puts the name back if the field holds something else, then looks at
                // the button, so Open is awaited with the wanted name in place.
                if (field->text() != QString::fromUtf8(name)) {
                    field->setText(QString::fromUtf8(name));
                    QApplication::processEvents();
                }
                return open->isEnabled();
            },
            10'000))
            << "Open stays disabled";
        open->click();
        waitFor(opened);
        ASSERT_TRUE(opened);
        // The ordinary file comes last, so leaving the loop body early skips no clean-up that a
        // later case would need.
        if (std::string_view(name) == "Tune.mid") {
            EXPECT_EQ(opened->kind, Kind::done) << opened->error;
            continue;
        }
        EXPECT_EQ(opened->kind, Kind::failed);
        // The outcome names the link that was chosen, not the place it leads to.
        EXPECT_EQ(opened->path, path(name));
        try {
            // The failure travels as an exception pointer; throwing it again is how its type and
            // error case are read.
            std::rethrow_exception(opened->failure);
        } catch (const FileError& error) {
            // Both the broken chain and the loop count as symbolic links, not as files that were
            // not found.
            EXPECT_EQ(error.errorCase(), FileError::Case::symbolicLink) << error.what();
        } catch (...) {
            ADD_FAILURE() << "not a file error";
        }
        // Runs the event loop so that the closed panel can go before the next round looks for one
        // of the same name.
        QApplication::processEvents();
    }
}

TEST_F(QtFilePanelsTest, AChoosingPanelNamesTheFileAndLeavesItUnread) {
    // Over any limit an open panel would read to: only the name comes back.
    Files::writeAtomically(path("backup.json"), std::string(4096, ' '));
    std::optional<FilePanelOutcome> chosen;
    panels_.chooseFile({"Restore complete backup", "choose-panel"}, FilePanels::jsonFilter(),
                       [&](const FilePanelOutcome& outcome) { chosen = outcome; });
    QFileDialog* choosePanel = panel("choose-panel");
    ASSERT_NE(choosePanel, nullptr);
    EXPECT_EQ(choosePanel->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(choosePanel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(choosePanel->nameFilters(), QStringList{"JSON (*.json)"});
    choose(choosePanel, path("backup.json"));
    // The outcome must be there as soon as the panel closes, since no worker has a file to read.
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->kind, Kind::done);
    EXPECT_EQ(chosen->path, path("backup.json"));
    EXPECT_TRUE(chosen->bytes.empty());
}

// The outcome carries the folder's path alone, and like the name of a chosen file it arrives
// without a wait.
TEST_F(QtFilePanelsTest, AChosenFolderIsHandedBackAsIs) {
    Files::makeFolders(path("World 10"));
    std::optional<FilePanelOutcome> chosen;
    panels_.chooseFolder({"Choose a content pack folder", "folder-panel"},
                         [&](const FilePanelOutcome& outcome) { chosen = outcome; });
    QFileDialog* folderPanel = panel("folder-panel");
    ASSERT_NE(folderPanel, nullptr);
    EXPECT_EQ(folderPanel->fileMode(), QFileDialog::Directory);
    choose(folderPanel, path("World 10"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->kind, Kind::done);
    EXPECT_EQ(chosen->path, path("World 10"));
}

TEST_F(QtFilePanelsTest, FailedReadsAndWritesAreReportedAndLoseNothing) {
    // A folder with a file in it takes the place of the save target, so the test can also see
    // whether a failed save harms what was there.
    Files::makeFolders(path("taken.json"));
    Files::writeAtomically(path("taken.json/inner.json"), std::string_view("kept"));
    Files::writeAtomically(path("large.json"), std::string(101, ' '));
    Files::writeAtomically(path("exact.json"), std::string(100, ' '));
    // The link leads to a file that fits the limit, so only its being a link can cause the
    // refusal.
    fs::create_symlink(path("exact.json"), path("link.json"));

    struct Case {
        const char* name;
        bool save;
        FileError::Case error;
    };
    // taken.json appears twice because the same folder gives different errors: a save into it
    // fails in general, while opening it reports that it is no regular file.
    for (const Case& c : std::vector<Case>{
             {"taken.json", true, FileError::Case::failed},     // a folder stands where the file goes
             {"large.json", false, FileError::Case::tooLarge},  // one byte over the limit
             {"link.json", false, FileError::Case::symbolicLink},
             {"taken.json", false, FileError::Case::notRegularFile},
             {"missing.json", false, FileError::Case::notFound},
         }) {
        std::optional<FilePanelOutcome> outcome;
        const auto keep = [&](const FilePanelOutcome& o) { outcome = o; };
        if (c.save)
            panels_.saveJson({"Export", "panel"}, "{}", keep);
        else
            panels_.openJson({"Import", "panel"}, 100, keep);
        // Both kinds of request use the identifier panel, so one lookup serves every row.
        choose(panel("panel"), path(c.name));
        waitFor(outcome);
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(outcome->kind, Kind::failed) << c.name;
        // A failure still names the chosen path, so a screen can say which file it concerns.
        EXPECT_EQ(outcome->path, path(c.name)) << c.name;
        EXPECT_FALSE(outcome->error.empty()) << c.name;
        try {
            std::rethrow_exception(outcome->failure);
        } catch (const FileError& error) {
            EXPECT_EQ(error.errorCase(), c.error) << c.name << ": " << error.what();
        } catch (...) {
            ADD_FAILURE() << c.name << ": not a file error";
        }
        // The next row opens a panel of the same name, and a lookup could find the old one if it
        // were still a child of the window.
        QApplication::processEvents();
    }
    // The failed save left the folder's content alone. The cap of 10 leaves room for more than the
    // four bytes expected, so added bytes would show.
    EXPECT_EQ(Files::readCapped(path("taken.json/inner.json"), 10), Bytes({'k', 'e', 'p', 't'}));

    std::optional<FilePanelOutcome> exact;
    panels_.openJson({"Import", "panel"}, 100, [&](const FilePanelOutcome& o) { exact = o; });
    choose(panel("panel"), path("exact.json"));
    waitFor(exact);
    EXPECT_EQ(exact->kind, Kind::done) << "a file of exactly the limit is read";
}

TEST_F(QtFilePanelsTest, AnAnswerArrivingAfterThePanelsAreGoneIsDropped) {
    // Held by pointer, so that these panels can be destroyed while their window lives on.
    auto panels = std::make_unique<QtFilePanels>(&window_);
    bool called = false;
    panels->openJson({"Import", "panel"}, 100, [&](const FilePanelOutcome&) { called = true; });
    choose(panel("panel"), path("missing.json")); // the read starts on a worker
    panels.reset();                               // and the screen closes meanwhile
    // Once the pool is idle the read has ended, and the next line delivers whatever it posted.
    // Without these two steps the callback might be unheard merely because the answer was still on
    // its way.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST(FakeFilePanels, ScreensAreAnsweredInTheOrderTheyAsked) {
    FakeFilePanels panels;
    std::vector<std::string> heard;
    panels.saveJson({"Export progress", "export", "A50 progress.json"}, "{\"a\":1}",
                    [&](const FilePanelOutcome& o) { heard.push_back("saved " + o.path.string()); });
    // The fake reads no file, so its request waits behind the save until the test answers it. The
    // callback makes a new request while its own answer is being delivered, which the fake has to
    // take.
    panels.openJson({"Import progress", "import"}, 20, [&](const FilePanelOutcome& o) {
        heard.push_back(o.kind == Kind::failed ? "failed: " + o.error : "opened " + o.bytes);
        // A screen that asks again at once, as after a failed import.
        panels.chooseFolder({"Choose", "folder"}, [&](const FilePanelOutcome& f) {
            heard.push_back(f.kind == Kind::cancelled ? "cancelled" : "chosen");
        });
    });
    // Two requests are open here, and the one waiting is the older, the save.
    ASSERT_NE(panels.waiting(), nullptr);
    EXPECT_EQ(panels.waiting()->panel.suggestedName, "A50 progress.json");
    panels.choose("/backups/mine.json");
    EXPECT_EQ(panels.waiting()->byteLimit, 20u);
    // The error text goes straight to the callback, which asks for a folder before this call
    // returns; that request is the next one waiting.
    panels.fail("/backups/mine.json", "This is not a supported A50 progress backup.");
    EXPECT_EQ(panels.waiting()->kind, FakeFilePanels::Kind::folder);
    panels.cancel();
    EXPECT_EQ(panels.waiting(), nullptr);
    EXPECT_THROW(panels.cancel(), std::logic_error) << "nothing left to answer";
    EXPECT_EQ(heard, (std::vector<std::string>{"saved /backups/mine.json",
                                               "failed: This is not a supported A50 progress backup.",
                                               "cancelled"}));
    // The fake keeps the chosen path with the bytes the screen wanted saved, so a test can check
    // an export without touching the disk.
    EXPECT_EQ(panels.saved, (std::vector<std::pair<fs::path, std::string>>{{"/backups/mine.json", "{\"a\":1}"}}));
}

TEST(DesktopFileManager, WithoutAFileManagerItOpensTheFolderNeverTheFile) {
    std::vector<QUrl> opened;
    // The manager is given a function that records addresses in place of one that opens them, and
    // false for having a file manager.
    DesktopFileManager manager([&](const QUrl& folder) { opened.push_back(folder); }, false);
    manager.reveal("/home/learner/.local/share/Tonemoor/Lesson checkpoints/a#b c.json");
    // The path is tidied before its folder is taken: the single dot goes, packs and the two dots
    // cancel out, and /data remains.
    manager.reveal("/data/./packs/../World 1.json");
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile("/home/learner/.local/share/Tonemoor/Lesson checkpoints"));
    EXPECT_EQ(opened[1].toLocalFile(), "/data");
    // A bare # would start the fragment of an address and cut the file name short, so it is
    // written as %23. The space shows plainly because toString() gives the readable form.
    EXPECT_EQ(DesktopFileManager::fileUrl("/a/b#c d.json").toString(), "file:///a/b%23c d.json");
}

} // namespace
} // namespace tonemoor
