#pragma once

#include <QObject>

namespace tonemoor {

// The application-wide news of library changes: a screen that changed a library (installed a
// pack, saved an imported piece) posts libraryChanged, a finished restore posts
// libraryRestored, and every view that shows a library listens, whoever posted. GUI thread only.
class LibraryEvents final : public QObject {
    Q_OBJECT

public:
    static LibraryEvents& shared();

    void postLibraryChanged() { emit libraryChanged(); }
    void postLibraryRestored() { emit libraryRestored(); }

signals:
    void libraryChanged();
    void libraryRestored();
};

} // namespace tonemoor
