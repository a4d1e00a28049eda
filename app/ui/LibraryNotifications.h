#pragma once

#include <QObject>

namespace tonemoor {

// The application-wide announcements of library changes: a screen that changed a library posts
// one, and every view that shows the library listens, whoever posted it. GUI thread only.
class LibraryNotifications final : public QObject {
    Q_OBJECT

public:
    static LibraryNotifications& center();

    void postLibraryChanged() { emit libraryChanged(); }
    void postLibraryRestored() { emit libraryRestored(); }

signals:
    void libraryChanged();
    void libraryRestored();
};

} // namespace tonemoor
