#include "core/backup/LearnerContentRetirement.h"

#include <cstdlib>
#include <exception>

namespace {

using namespace tonemoor;
using namespace tonemoor::LearnerContentRetirement;

void require(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

// The first byte picks the decoder: the retirement journal or its receipt. The archive is
// tied to its journal by comparing bytes, so whatever decodes must encode to the same bytes
// every time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        if (data[0] % 2 == 0) {
            const Journal journal = decodeJournal(bytes);
            const std::string encoded = encodedJournal(journal);
            require(decodeJournal(encoded) == journal);
            require(encodedJournal(decodeJournal(encoded)) == encoded);
        } else {
            const RetirementReceipt receipt = decodeReceipt(bytes);
            const std::string encoded = encodedReceipt(receipt);
            require(encodedReceipt(decodeReceipt(encoded)) == encoded);
        }
    } catch (const Error&) {
        // Refusals are the expected outcome for most inputs.
    }
    return 0;
}
