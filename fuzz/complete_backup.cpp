#include "core/backup/FullBackupReader.h"
#include "core/backup/FullLearningBackup.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>

namespace {

using namespace tonemoor;

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

// The first byte picks the decoder: the complete backup or the restore journal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        if (data[0] % 2 == 0) {
            // The backup's own reader reads nothing differently from the general parser.
            if (const auto read = FullBackupReader::read(bytes)) {
                nlohmann::json reference;
                try {
                    reference = parseJsonWithBinary(bytes, {}, [](const std::vector<std::string>& path) {
                        return path.size() == 3 && path[0] == "files" && path[2] == "data";
                    });
                } catch (...) {
                    std::abort(); // read what the general parser refuses
                }
                require(*read == reference);
            }
            // Read from a file in windows of any size, it reads the same wherever they end.
            FileDescriptor fd(::memfd_create("backup", MFD_CLOEXEC));
            require(fd.get() >= 0);
            require(::write(fd.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
            require(::lseek(fd.get(), 0, SEEK_SET) == 0);
            Files::OpenFile file(std::move(fd), "backup.json");
            require(FullBackupReader::read(file, bytes.size(), 1 + data[0] / 2 % 61) ==
                    FullBackupReader::read(bytes));
            const FullLearningBackup backup = FullLearningBackup::decode(bytes);
            // A decoded backup is valid, and its encoding decodes to the same value.
            require(backup.files.size() <= FullLearningBackup::maximumFiles);
            require(backup.totalBytes() <= FullLearningBackup::maximumTotalBytes);
            require(backup.packFileCount() + backup.importedMIDIFileCount() == backup.files.size());
            require(FullLearningBackup::decode(backup.encodedData()) == backup);
        } else {
            const auto journal = FullLearningBackup::RestoreJournal::decode(bytes);
            require(FullLearningBackup::RestoreJournal::decode(encodeJson(journal)) == journal);
        }
    } catch (const Error&) {
        // Refusals are the expected outcome for most inputs.
    }
    return 0;
}
