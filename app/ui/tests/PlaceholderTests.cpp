/*
 * Drives one placeholder widget through a filled state and then a title-only state, checking its
 * accessible texts, description visibility and centring.
 */
#include "app/ui/toolkit/Placeholder.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

TEST(Placeholder, ShowsItsTextsAsOneElementAndHidesAnEmptySentence) {
    Placeholder empty("music.note", "No pieces yet", "Import a MIDI file to practise it here.");
    empty.resize(400, 300);
    // A child's isVisible() stays false until its window is shown.
    empty.show();
    EXPECT_EQ(empty.accessibleName(), "No pieces yet");
    EXPECT_EQ(empty.accessibleDescription(), "Import a MIDI file to practise it here.");
    auto* description = empty.findChild<QLabel*>("placeholder-description");
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(description->isVisible());

    // The description pointer is reused afterwards, so setContent must keep that label alive.
    empty.setContent("lock", "Locked", "");
    EXPECT_EQ(empty.title(), "Locked");
    EXPECT_FALSE(description->isVisible());
    // Centred in the space it is given.
    auto* title = empty.findChild<QLabel*>("placeholder-title");
    const QPoint centre = title->mapTo(&empty, title->rect().center());
    // Half of 400 by 300 is (200, 150); height may range from 110 to 190.
    EXPECT_NEAR(centre.x(), 200, 2);
    EXPECT_NEAR(centre.y(), 150, 40);
}

} // namespace
} // namespace tonemoor
