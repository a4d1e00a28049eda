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
