#include "core/backup/FullBackupReader.h"
#include "core/backup/FullLearningBackup.h"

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
