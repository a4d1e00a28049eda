#include "app/practice/coordinator/LessonCheckpointFiles.h"

#include "app/platform/Tasks.h"
#include "core/base/ContentHash.h"
#include "core/base/SerialExecutor.h"
#include "core/base/Uuid.h"
#include "core/records/InstalledLessonCheckpoint.h"

#include <QCoreApplication>
#include <QObject>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <string_view>
#include <sys/stat.h>

namespace tonemoor {

namespace fs = std::filesystem;

// The thread that does the queued changes, and the object on the asking thread that their
// answers are posted to. The executor is declared last, so it finishes its queue and joins
// before the receiver goes: an answer is never posted to an object being destroyed, and the
// answers still undelivered are dropped with it.
class LessonCheckpointFiles::Worker {
public:
    QObject receiver;
    std::atomic<int> queued{0};
    // Cache writes on their way: waited for with the changes, so that no one moves or removes
    // the folder under one, but they are no lesson's document.
    std::atomic<int> caching{0};
    SerialExecutor executor;

    // Runs `change` on the worker; its answer is handed to `answer` on the asking thread.
    template <class Change, class Answer> void run(Change change, Answer answer) {
        ++queued;
        executor.submit([this, change = std::move(change), answer = std::move(answer)] {
            const auto result = change();
            --queued;
            Tasks::post(&receiver, [answer, result] { answer(result); });
        });
    }
};

LessonCheckpointFiles::LessonCheckpointFiles(fs::path supportRoot) : supportRoot_(std::move(supportRoot)) {}

LessonCheckpointFiles::~LessonCheckpointFiles() = default;

LessonCheckpointFiles::Worker& LessonCheckpointFiles::worker() {
    if (!worker_)
        worker_ = std::make_unique<Worker>();
    return *worker_;
}

std::string LessonCheckpointFiles::fileName(std::string_view lessonKey) {
    return ContentHash::sha256Hex(lessonKey) + ".json";
}

LessonCheckpointFiles::Contents LessonCheckpointFiles::read(const fs::path& file) {
    if (!exists(file))
        return {};
    try {
        // Anything at the place that is not a regular file, a link included (even one that
        // leads nowhere), is there but cannot be read: it is named for recovery, never taken
        // for an absent file or followed elsewhere.
        const Bytes bytes = Files::readOutsideFile(file, InstalledLessonCheckpoint::byteLimit);
        return {ReadOutcome::read, std::string(bytes.begin(), bytes.end())};
    } catch (const FileError& error) {
        if (error.errorCase() == FileError::Case::notFound)
            return {};
        return {ReadOutcome::unreadable, {}};
    }
}

std::optional<Instant> LessonCheckpointFiles::modificationDate(const fs::path& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0)
        return std::nullopt;
    return Instant::fromUnix(static_cast<double>(status.st_mtim.tv_sec) +
                             static_cast<double>(status.st_mtim.tv_nsec) / 1e9);
}

void LessonCheckpointFiles::write(const fs::path& file, std::string_view bytes,
                                  std::optional<bool> holdsUnsavedWork) {
    waitForWrites();
    forget(file);
    Files::makeFolders(file.parent_path());
    Files::writeAtomically(file, bytes, durability);
    if (file.parent_path() != folder())
        return;
    if (const auto identity = Files::identify(file)) {
        written_.insert_or_assign(file.filename().string(), *identity);
        if (holdsUnsavedWork)
            probes_.insert_or_assign(file.filename().string(), Probe{*identity, *holdsUnsavedWork});
    }
}

namespace {

void removeFile(const fs::path& file) noexcept {
    try {
        const auto status = Files::examine(file);
        if (status && status->kind != FileKind::folder)
            Files::removeTree(file);
    } catch (const Error&) {
        // The file stays; the next change of the lesson tries again.
    }
}

struct Written {
    std::exception_ptr failure;
    std::optional<FileIdentity> identity;
};

} // namespace

void LessonCheckpointFiles::remove(const fs::path& file) noexcept {
    waitForWrites();
    forget(file);
    removeFile(file);
}

void LessonCheckpointFiles::writeLater(fs::path file, std::string bytes, std::optional<bool> holdsUnsavedWork,
                                       std::function<void(std::exception_ptr)> finished) {
    const std::uint64_t request = forget(file);
    worker().run(
        [file, bytes = std::move(bytes)] {
            Written written;
            try {
                Files::makeFolders(file.parent_path());
                Files::writeAtomically(file, bytes, durability);
                written.identity = Files::identify(file);
            } catch (...) {
                written.failure = std::current_exception();
            }
            return written;
        },
        [this, file, holdsUnsavedWork, request, finished = std::move(finished)](const Written& written) {
            // A change asked for after this one has replaced the file, or will: this document is
            // not the lesson's last, and what it left is no longer known until that change answers.
            const std::string name = file.filename().string();
            const auto last = requests_.find(name);
            if (!written.failure && written.identity && file.parent_path() == folder() &&
                last != requests_.end() && last->second == request) {
                written_.insert_or_assign(name, *written.identity);
                if (holdsUnsavedWork)
                    probes_.insert_or_assign(name, Probe{*written.identity, *holdsUnsavedWork});
            }
            if (finished)
                finished(written.failure);
        });
}

void LessonCheckpointFiles::removeLater(fs::path file) {
    forget(file);
    worker().run(
        [file] {
            removeFile(file);
            return true;
        },
        [](bool) {});
}

void LessonCheckpointFiles::whenWritten(std::function<void()> then) {
    worker().run([] { return true; }, [then = std::move(then)](bool) { then(); });
}

void LessonCheckpointFiles::waitForWrites() {
    if (!worker_ || (worker_->queued == 0 && worker_->caching == 0))
        return;
    worker_->executor.submit([] {}).wait();
}

void LessonCheckpointFiles::waitForAnswers() {
    if (!worker_)
        return;
    // Behind every change on the serial worker, so each has posted its answer by then.
    worker_->executor.submit([] {}).wait();
    QCoreApplication::sendPostedEvents(&worker_->receiver);
}

fs::path LessonCheckpointFiles::archive(const fs::path& file) {
    waitForWrites();
    Files::makeFolders(archiveFolder());
    const fs::path destination =
        archiveFolder() / (file.stem().string() + "-" + Uuid::generate().text() + ".json");
    Files::moveWithoutReplacing(file, destination);
    forget(file);
    return destination;
}

std::uint64_t LessonCheckpointFiles::forget(const fs::path& file) {
    if (file.parent_path() != folder())
        return 0;
    const std::string name = file.filename().string();
    probes_.erase(name);
    written_.erase(name);
    return ++requests_[name];
}

namespace {

// One line a file: its name, its identity and its answer. Names are digests, so never hold a
// space or a line break; a line that does not read cleanly discards the whole index.
std::string indexLine(const std::string& name, const FileIdentity& identity, bool unsaved) {
    return name + ' ' + std::to_string(identity.device) + ' ' + std::to_string(identity.inode) + ' ' +
           std::to_string(identity.size) + ' ' + std::to_string(identity.modifiedNanoseconds) + ' ' +
           std::to_string(identity.changedNanoseconds) + ' ' + (unsaved ? '1' : '0') + '\n';
}

template <class Number> bool readNumber(std::string_view& line, Number& value) {
    const std::size_t space = line.find(' ');
    const std::string_view text = line.substr(0, space);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return false;
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    return true;
}

} // namespace

void LessonCheckpointFiles::loadScanIndex() {
    scanIndexLoaded_ = true;
    const fs::path index = folder() / scanIndexName;
    if (!exists(index))
        return;
    Bytes bytes;
    try {
        // A few lines per checkpoint: anything much larger is not ours.
        bytes = Files::readCapped(index, 4 << 20);
    } catch (const FileError&) {
        return;
    }
    std::map<std::string, Probe> probes;
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos)
            return; // cut short: a torn write
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            return;
        std::string name(line.substr(0, space));
        line.remove_prefix(space + 1);
        Probe probe{{FileKind::file}, false};
        int unsaved = 0;
        if (!readNumber(line, probe.identity.device) || !readNumber(line, probe.identity.inode) ||
            !readNumber(line, probe.identity.size) || !readNumber(line, probe.identity.modifiedNanoseconds) ||
            !readNumber(line, probe.identity.changedNanoseconds) || !readNumber(line, unsaved) ||
            !line.empty() || unsaved < 0 || unsaved > 1)
            return;
        probe.unsaved = unsaved == 1;
        probes.insert_or_assign(std::move(name), probe);
    }
    savedProbes_ = probes;
    // What this process already knows is newer.
    for (auto& [name, probe] : probes_)
        probes.insert_or_assign(name, probe);
    probes_ = std::move(probes);
}

void LessonCheckpointFiles::saveScanIndex() noexcept {
    if (probes_ == savedProbes_)
        return;
    std::string text;
    for (const auto& [name, probe] : probes_)
        text += indexLine(name, probe.identity, probe.unsaved);
    try {
        // Replaced on the files' own thread, after the changes asked for before, so that a scan
        // of the GUI thread does not wait for the disk; reads need not wait for it, what moves or
        // removes the folder does (see waitForWrites). A cache: a crash, or a write that fails,
        // costs the next process one full scan.
        Worker& files = worker();
        ++files.caching;
        try {
            files.executor.submit([&files, index = folder() / scanIndexName, text = std::move(text)] {
                try {
                    Files::writeAtomically(index, text, WriteDurability::none);
                } catch (const FileError&) {
                }
                --files.caching;
            });
        } catch (...) {
            --files.caching;
            throw;
        }
        savedProbes_ = probes_;
    } catch (const std::exception&) {
        // The next scan tries again.
    }
}

bool LessonCheckpointFiles::markSaved(const fs::path& file) {
    if (file.parent_path() != folder() || (worker_ && worker_->queued > 0))
        return false;
    const auto known = probes_.find(file.filename().string());
    const auto written = written_.find(file.filename().string());
    if (known == probes_.end() || written == written_.end() || known->second.identity != written->second)
        return false;
    known->second.unsaved = false;
    return true;
}

bool LessonCheckpointFiles::hasCheckpointWithUnsavedWork() {
    waitForWrites();
    const fs::path checkpoints = folder();
    if (!exists(checkpoints))
        return false;
    if (!scanIndexLoaded_)
        loadScanIndex();
    std::vector<std::string> names;
    try {
        names = Files::names(checkpoints);
    } catch (const FileError&) {
        return true;
    }
    std::map<std::string, Probe> probes;
    bool unsavedWork = false;
    for (const std::string& name : names) {
        // Exactly the "json" extension: the writer's hidden temporary files end otherwise.
        if (fs::path(name).extension() != ".json")
            continue;
        const fs::path file = checkpoints / name;
        const auto identity = Files::identify(file);
        if (!identity)
            return true;
        const auto known = probes_.find(name);
        bool unsaved = false;
        if (known != probes_.end() && known->second.identity == *identity) {
            unsaved = known->second.unsaved;
        } else {
            const Contents contents = read(file);
            unsaved = contents.outcome != ReadOutcome::read ||
                      InstalledLessonCheckpoint::hasUnsavedWork(contents.bytes);
        }
        probes.emplace(name, Probe{*identity, unsaved});
        if (unsaved) {
            unsavedWork = true;
            break;
        }
    }
    if (unsavedWork) {
        // Files not reached after the first answer keep what was known of them.
        for (auto& [name, probe] : probes)
            probes_.insert_or_assign(name, probe);
    } else {
        probes_ = std::move(probes);
    }
    saveScanIndex();
    return unsavedWork;
}

namespace {

std::optional<LessonCheckpointFiles::Damage> damageOf(const fs::path& file,
                                                      const std::optional<FileIdentity>& identity) {
    using Damage = LessonCheckpointFiles::Damage;
    const LessonCheckpointFiles::Contents contents = LessonCheckpointFiles::read(file);
    switch (contents.outcome) {
    case LessonCheckpointFiles::ReadOutcome::missing:
        return std::nullopt;
    case LessonCheckpointFiles::ReadOutcome::unreadable:
        if (!identity || identity->kind == FileKind::file)
            return Damage::unreadable;
        return identity->kind == FileKind::symbolicLink ? Damage::link : Damage::notAFile;
    case LessonCheckpointFiles::ReadOutcome::read:
        break;
    }
    const auto checkpoint = InstalledLessonCheckpoint::decode(contents.bytes);
    if (!checkpoint)
        return Damage::undecodable;
    // A lesson's own checkpoint is saved from by its lesson, at start-up at the latest.
    if (!LessonCheckpointFiles::isOwnCheckpoint(file, checkpoint->key) && checkpoint->holdsUnsavedWork())
        return Damage::strayCopy;
    return std::nullopt;
}

} // namespace

std::optional<LessonCheckpointFiles::DamagedFile>
LessonCheckpointFiles::damagedFile(const std::set<std::string>& claimed) {
    waitForWrites();
    const fs::path checkpoints = folder();
    std::vector<std::string> names;
    try {
        if (!exists(checkpoints))
            return std::nullopt;
        names = Files::names(checkpoints);
    } catch (const FileError&) {
        return std::nullopt;
    }
    for (const std::string& name : names) {
        if (fs::path(name).extension() != ".json" || claimed.contains(name))
            continue;
        const fs::path file = checkpoints / name;
        const auto known = probes_.find(name);
        const auto identity = Files::identify(file);
        if (known != probes_.end() && identity && known->second.identity == *identity &&
            !known->second.unsaved)
            continue;
        if (const auto damage = damageOf(file, identity))
            return DamagedFile{file, *damage};
    }
    return std::nullopt;
}

} // namespace tonemoor
