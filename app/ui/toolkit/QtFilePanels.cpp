#include "app/ui/toolkit/QtFilePanels.h"

#include "app/platform/Tasks.h"
#include "core/base/Files.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeDatabase>
#include <QPointer>
#include <QPushButton>

#include <sys/stat.h>

namespace tonemoor {
namespace {

// Whether the item is a link whose links lead to no file: one that points at nothing, or round
// in a loop.
bool leadsNowhere(const QString& item) {
    const QByteArray path = QFile::encodeName(item);
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISLNK(status.st_mode) &&
           ::stat(path.constData(), &status) != 0;
}

// An open panel that lists a link leading nowhere and lets the learner choose it, as it lets
// any other link be chosen: what reads the choice refuses links and says what the chosen one
// is, where the panel itself would keep Open disabled without a word, or say the file is not
// found.
class OpenPanel final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    // Once the panel's buttons are in place: its Open button stays enabled for such a link.
    void openLinksLeadingNowhere() {
        if (auto* buttons = findChild<QDialogButtonBox*>("buttonBox"))
            if ((open_ = buttons->button(QDialogButtonBox::Open)))
                open_->installEventFilter(this);
        // After the panel's own reaction to what is typed or clicked, which runs first.
        if (auto* name = findChild<QLineEdit*>("fileNameEdit"))
            connect(name, &QLineEdit::textChanged, this, [this] {
                if (open_ && choosesLinkLeadingNowhere())
                    open_->setEnabled(true);
            });
    }

    void accept() override {
        if (choosesLinkLeadingNowhere())
            QDialog::accept();
        else
            QFileDialog::accept();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The panel disables Open for any item that is not there once links are followed.
        if (open_ && watched == open_ && event->type() == QEvent::EnabledChange && !open_->isEnabled() &&
            choosesLinkLeadingNowhere())
            open_->setEnabled(true);
        return QFileDialog::eventFilter(watched, event);
    }

private:
    bool choosesLinkLeadingNowhere() const {
        const QStringList files = selectedFiles();
        return files.size() == 1 && leadsNowhere(files.front());
    }

    QPointer<QPushButton> open_;
};

// Tells the type and icon of a listed file by its name alone: the toolkit's own reads the start of
// every file whose name does not say its type, on the thread that runs the windows.
class TypesByName final : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        if (!info.isFile())
            return QFileIconProvider::icon(info);
        const QIcon themed = QIcon::fromTheme(typeOf(info).iconName());
        return themed.isNull() ? QFileIconProvider::icon(QAbstractFileIconProvider::File) : themed;
    }

    QString type(const QFileInfo& info) const override {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        const QMimeType type = typeOf(info);
        return type.comment().isEmpty() ? type.name() : type.comment();
    }

    using QFileIconProvider::icon;

private:
    QMimeType typeOf(const QFileInfo& info) const {
        return types_.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    }

    QMimeDatabase types_;
};

template <class Panel = QFileDialog> Panel* makePanel(QWidget* window, const FilePanelRequest& request) {
    auto* panel = new Panel(window ? window : QtFilePanels::frontWindow(), request.title);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setObjectName(request.identifier);
    panel->setAccessibleName(request.title);
    // One for every panel, kept for the whole run: a panel's model may ask it until the model is
    // gone, after the panel itself.
    static auto* const types = new TypesByName;
    panel->setIconProvider(types);
    // A panel lists its folder as it opens it. Kept up to date, it listed the whole folder again
    // at each change of any item, on the thread that runs the windows, filtering, sorting and
    // laying out every item anew: in a folder other programs keep writing in (a home, a temporary
    // folder beside a build) the program then did nothing else, and answered neither the
    // learner's keys nor a screen reader's questions.
    if (auto* listing = panel->template findChild<QFileSystemModel*>())
        listing->setOption(QFileSystemModel::DontWatchForChanges);
    return panel;
}

std::filesystem::path chosenPath(const QFileDialog& panel) {
    const QStringList files = panel.selectedFiles();
    return files.isEmpty() ? std::filesystem::path() : std::filesystem::path(files.front().toStdString());
}

} // namespace

QtFilePanels::QtFilePanels(QWidget* window, QObject* parent) : QObject(parent), window_(window) {}

QWidget* QtFilePanels::frontWindow() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // Nothing is active where no window manager gives the focus, or while another program has it.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(window) && window->isVisible())
            return window;
    return nullptr;
}

void QtFilePanels::finishOnWorker(std::filesystem::path path, std::function<void(FilePanelOutcome&)> work,
                                  Finished finished) {
    QPointer<QtFilePanels> self(this);
    Tasks::startOnPool(
        [self, path = std::move(path), work = std::move(work), finished = std::move(finished)]() mutable {
            FilePanelOutcome outcome;
            outcome.path = path;
            try {
                work(outcome);
                outcome.kind = FilePanelOutcome::Kind::done;
            } catch (const std::exception& error) {
                outcome.kind = FilePanelOutcome::Kind::failed;
                outcome.error = error.what();
                outcome.failure = std::current_exception();
            }
            // Delivered on the GUI thread, and dropped there when the panels are gone meanwhile.
            Tasks::post(QCoreApplication::instance(),
                        [self, outcome = std::move(outcome), finished = std::move(finished)] {
                            if (self)
                                finished(outcome);
                        });
        });
}

void QtFilePanels::chooseFolder(const FilePanelRequest& request, Finished finished) {
    QFileDialog* panel = makePanel(window_, request);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    QPointer<QtFilePanels> self(this);
    connect(panel, &QFileDialog::finished, panel, [self, panel, finished = std::move(finished)](int result) {
        if (!self)
            return;
        FilePanelOutcome outcome;
        if (result == QDialog::Accepted && !(outcome.path = chosenPath(*panel)).empty())
            outcome.kind = FilePanelOutcome::Kind::done;
        finished(outcome);
    });
    panel->open();
}

void QtFilePanels::openJson(const FilePanelRequest& request, std::uint64_t byteLimit, Finished finished) {
    openFile(request, jsonFilter(), byteLimit, std::move(finished));
}

void QtFilePanels::askForFile(const FilePanelRequest& request, const QString& nameFilter,
                              std::function<void(const std::filesystem::path&)> chosen) {
    OpenPanel* panel = makePanel<OpenPanel>(window_, request);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    // Links that lead nowhere are listed among the system's items.
    panel->setFilter(panel->filter() | QDir::System);
    panel->setNameFilter(nameFilter);
    panel->openLinksLeadingNowhere();
    QPointer<QtFilePanels> self(this);
    connect(panel, &QFileDialog::finished, panel, [self, panel, chosen = std::move(chosen)](int result) {
        if (self)
            chosen(result == QDialog::Accepted ? chosenPath(*panel) : std::filesystem::path());
    });
    panel->open();
}

void QtFilePanels::openFile(const FilePanelRequest& request, const QString& nameFilter,
                            std::uint64_t byteLimit, Finished finished) {
    askForFile(request, nameFilter,
               [this, byteLimit, finished = std::move(finished)](const std::filesystem::path& path) {
                   if (path.empty()) {
                       finished(FilePanelOutcome{});
                       return;
                   }
                   finishOnWorker(
                       path,
                       [byteLimit](FilePanelOutcome& outcome) {
                           const Bytes bytes = Files::readOutsideFile(outcome.path, byteLimit);
                           outcome.bytes.assign(bytes.begin(), bytes.end());
                       },
                       finished);
               });
}

void QtFilePanels::chooseFile(const FilePanelRequest& request, const QString& nameFilter, Finished finished) {
    askForFile(request, nameFilter, [finished = std::move(finished)](const std::filesystem::path& path) {
        FilePanelOutcome outcome;
        if (!path.empty()) {
            outcome.kind = FilePanelOutcome::Kind::done;
            outcome.path = path;
        }
        finished(outcome);
    });
}

void QtFilePanels::saveJson(const FilePanelRequest& request, std::string bytes, Finished finished) {
    QFileDialog* panel = makePanel(window_, request);
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setNameFilter(jsonFilter());
    panel->setDefaultSuffix(QStringLiteral("json"));
    panel->selectFile(request.suggestedName);
    QPointer<QtFilePanels> self(this);
    connect(panel, &QFileDialog::finished, panel,
            [self, panel, bytes = std::move(bytes), finished = std::move(finished)](int result) mutable {
                if (!self)
                    return;
                const std::filesystem::path path =
                    result == QDialog::Accepted ? chosenPath(*panel) : std::filesystem::path();
                if (path.empty()) {
                    finished(FilePanelOutcome{});
                    return;
                }
                self->finishOnWorker(
                    path,
                    [bytes = std::move(bytes)](FilePanelOutcome& outcome) {
                        Files::writeAtomically(outcome.path, bytes);
                    },
                    finished);
            });
    panel->open();
}

} // namespace tonemoor
