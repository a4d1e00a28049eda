#pragma once

#include "core/model/TrackDefinition.h"

#include <QColor>
#include <QFont>

#include <cstdint>
#include <optional>

namespace tonemoor {

// The application's palette: a light, white-card design on a pale blue-grey canvas with one
// blue accent and two inks. Every colour is opaque sRGB, made once per process.
namespace A50Visual {

const QColor& canvas();         // window and scroll backgrounds
const QColor& sidebar();        // the sidebar column
const QColor& surface();        // card fill
const QColor& neutralSoft();    // capsule of the disconnected badge
const QColor& accentWash();     // first stop of the dashboard's hero gradient
const QColor& accentWashDeep(); // second stop
const QColor& ink();            // primary text
const QColor& secondaryInk();   // secondary text, outlines under increased contrast
const QColor& hairline();       // card outline, disabled button fill, sidebar mountains
const QColor& accent();         // primary buttons, tint, held black keys, links
const QColor& accentSoft();     // selected sidebar row, held white keys, selected tiles
const QColor& stageFill();      // falling-note stage and timing lane
const QColor& success();        // connected badge text, metric symbols, left-hand notes
const QColor& successSoft();    // connected badge capsule, circle behind a metric symbol
const QColor& warning();        // the test-profile banner
const QColor& danger();         // a status banner with an error
const QColor& slate();          // unheld black keys, stage grid lines

// 0xRRGGBB as an opaque colour.
QColor hexColor(std::uint32_t rgb);

// The primary button's fill while pressed.
QColor pressedAccent();

// Whether cards draw the stronger outline. There is no platform setting to follow, so the
// application decides; off by default.
bool increasedContrast();
void setIncreasedContrast(bool increased);

// Inter at a pixel size (one point is one logical pixel) and weight.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace A50Visual

// The colours of notes by the hand that plays them.
namespace NoteRolePalette {

QColor rightHand(bool monochrome);
QColor leftHand(bool monochrome);
QColor unknownHand(bool monochrome);
QColor color(std::optional<NoteHand> hand, bool monochrome);

} // namespace NoteRolePalette

} // namespace tonemoor
