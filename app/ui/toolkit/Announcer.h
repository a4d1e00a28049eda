#pragma once

// Spoken announcements for assistive technology: a screen says what just happened ("Listen.
// Saving result.") without moving the learner's focus. Screens take an Announcer; the
// application gives them a LiveStatusAnnouncer, tests a RecordingAnnouncer.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QAccessibleEvent;

namespace tonemoor {

// Polite announcements wait until the screen reader has finished speaking; urgent ones
// interrupt it.
enum class AnnouncementPriority { polite, urgent };

class Announcer {
public:
    virtual ~Announcer() = default;
    virtual void announce(const QString& text, AnnouncementPriority priority = AnnouncementPriority::polite) = 0;
};

// Announces through live elements inside a window, too small to see: a notification whose name
// is the text and which then tells that it shows, as a notification does when it appears (an
// alert event follows for an urgent one). A screen reader speaks a notification that appears
// wherever the focus is; a name change it speaks only for the focused control.
class LiveStatusAnnouncer final : public Announcer {
public:
    // Hands an event to assistive technology; QAccessible::updateAccessibility unless a test
    // listens instead (Qt drops events while no screen reader is active).
    using Post = std::function<void(QAccessibleEvent& event)>;

    // The status elements become children of `window` and live as long as the window does.
    explicit LiveStatusAnnouncer(QWidget& window, Post post = {});

    void announce(const QString& text, AnnouncementPriority priority = AnnouncementPriority::polite) override;
    // The element of the latest announcement; none before the first.
    QWidget* statusElement() const;

    // The announcer of the window `widget` is in, made on first use (with `post`, when given)
    // and kept as long as the window: for a view that announces without being handed one.
    static Announcer& of(QWidget& widget, Post post = {});

private:
    static constexpr std::size_t keptAnnouncements = 8;

    Post post_;
    QPointer<QWidget> window_;
    std::vector<QPointer<QWidget>> elements_; // oldest first
    QPointer<QWidget> status_;
};

// Keeps every announcement in order, for tests.
class RecordingAnnouncer final : public Announcer {
public:
    struct Announcement {
        QString text;
        AnnouncementPriority priority = AnnouncementPriority::polite;
        bool operator==(const Announcement&) const = default;
    };

    void announce(const QString& text, AnnouncementPriority priority = AnnouncementPriority::polite) override {
        announcements.push_back({text, priority});
    }

    std::vector<Announcement> announcements;
};

} // namespace tonemoor
