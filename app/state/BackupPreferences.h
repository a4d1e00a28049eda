#pragma once

#include "core/backup/FullLearningBackup.h"
#include "core/base/PreferenceStore.h"

namespace tonemoor::BackupPreferences {

// The display and practice preferences that travel in a complete backup, as texts: switches as
// "1" or "0", numbers in their shortest exact form. Keys the store does not hold, or
// holds as another kind, are left out.
PreferenceTexts values(const PreferenceStore& store);

// Writes restored texts back with their kinds. A key that is not backed up, or a text its
// kind cannot take (a gain outside 0…1, a switch that is not "true", "false", "1" or "0"), is passed over.
void save(PreferenceStore& store, const PreferenceTexts& texts);

} // namespace tonemoor::BackupPreferences
