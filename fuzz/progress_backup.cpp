#include "core/backup/LearningBackup.h"

#include <cstdlib>
#include <string_view>

namespace {

using namespace tonemoor;

void require(bool condition) {
    if (!condition)
        std::abort();
}

// What every accepted backup promises: it passes its own checks again, and unless its pretty
// form outgrows the limit, it is written and read back as the same value.
void check(const LearningBackup& backup) {
    backup.validate();
    std::string bytes;
    try {
        bytes = backup.encodedData();
    } catch (const LearningBackupError& error) {
        require(error.errorCase() == LearningBackupError::Case::tooLarge);
        return;
    }
    require(bytes.size() <= LearningBackup::maximumBytes);
    require(LearningBackup::decode(bytes) == backup);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::optional<LearningBackup> backup;
    try {
        backup = LearningBackup::decode({reinterpret_cast<const char*>(data), size});
    } catch (const LearningBackupError&) {
        // Refusing the bytes is a correct answer; anything else escaping is a finding.
    } catch (const DecodingError&) {
    }
    if (backup)
        check(*backup);
    return 0;
}
