#include "app/ui/toolkit/Announcer.h"

#include "app/ui/toolkit/AccessibilityUpdates.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QRegularExpression>

#include <algorithm>

namespace tonemoor {
namespace {

// A notification for assistive technology only: one transparent point in the window's corner
// that paints nothing and lets every click through.
class LiveStatusElement final : public QWidget {
    Q_OBJECT

public:
    explicit LiveStatusElement(QWidget* window) : QWidget(window) {
        setObjectName("accessibility-announcer");
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        // The same words said twice are news twice.
        AccessibilityUpdates::tellEveryTime(*this);
    }

    // What assistive technology reads as the element's name: the latest announcement. Kept
    // apart from the widget's accessible name, whose setter reports changes of its own.
    QString announcement;
};

class LiveStatusInterface final : public QAccessibleWidget {
public:
    explicit LiveStatusInterface(LiveStatusElement* element) : QAccessibleWidget(element, QAccessible::Notification) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return static_cast<const LiveStatusElement*>(object())->announcement;
        return QAccessibleWidget::text(kind);
    }
};

// Keeps a window's own announcer, as its child.
class WindowAnnouncer final : public QObject {
    Q_OBJECT

public:
    WindowAnnouncer(QWidget& window, LiveStatusAnnouncer::Post post)
        : QObject(&window), announcer(window, std::move(post)) {
        setObjectName("window-announcer");
    }
    LiveStatusAnnouncer announcer;
};

QAccessibleInterface* statusInterface(const QString& className, QObject* object) {
    if (className == QLatin1String(LiveStatusElement::staticMetaObject.className()))
        return new LiveStatusInterface(static_cast<LiveStatusElement*>(object));
    return nullptr;
}

} // namespace

LiveStatusAnnouncer::LiveStatusAnnouncer(QWidget& window, Post post)
    : post_(post ? std::move(post) : Post([](QAccessibleEvent& event) { QAccessible::updateAccessibility(&event); })),
      window_(&window) {
    static const bool installed = [] {
        QAccessible::installFactory(statusInterface);
        return true;
    }();
    (void)installed;
}

QWidget* LiveStatusAnnouncer::statusElement() const {
    return status_;
}

Announcer& LiveStatusAnnouncer::of(QWidget& widget, Post post) {
    // A sheet over the program's window announces through that window: a screen reader
    // speaks an announcement inside a sheet with the whole sheet before it, every label of it.
    QWidget* top = widget.window();
    while (top->parentWidget())
        top = top->parentWidget()->window();
    QWidget& window = *top;
    auto* kept = window.findChild<WindowAnnouncer*>("window-announcer", Qt::FindDirectChildrenOnly);
    if (!kept)
        kept = new WindowAnnouncer(window, std::move(post));
    return kept->announcer;
}

void LiveStatusAnnouncer::announce(const QString& text, AnnouncementPriority priority) {
    if (text.isEmpty() || !window_)
        return;
    // A screen reader reads the notification's name when it comes to the event, perhaps after the
    // next announcement: each of the last few has an element of its own, so each is read in its
    // own words. The oldest is used again.
    elements_.erase(std::remove(elements_.begin(), elements_.end(), nullptr), elements_.end());
    const bool fresh = elements_.size() < keptAnnouncements;
    if (fresh) {
        elements_.emplace_back(new LiveStatusElement(window_));
    } else {
        std::rotate(elements_.begin(), elements_.begin() + 1, elements_.end());
    }
    status_ = elements_.back();
    // The same words said twice are news twice: the change is reported either way. A run of
    // spaces, where a part of the sentence was empty ("Result.  Saving result."), reads as one.
    static const QRegularExpression gap(QStringLiteral("\\s{2,}"));
    static_cast<LiveStatusElement*>(status_.data())->announcement =
        QString(text).replace(gap, QStringLiteral(" "));
    QAccessibleEvent named(status_, QAccessible::NameChanged);
    post_(named);
    // A new element tells that it shows as it is shown; one used before tells it again.
    if (fresh) {
        status_->show();
    } else {
        QAccessibleEvent shown(status_, QAccessible::ObjectShow);
        post_(shown);
    }
    if (priority == AnnouncementPriority::urgent) {
        QAccessibleEvent alert(status_, QAccessible::Alert);
        post_(alert);
    }
}

} // namespace tonemoor

#include "Announcer.moc"
