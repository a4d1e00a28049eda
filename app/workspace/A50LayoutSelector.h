#pragma once

// Two pickers side by side, "Octave" and "Transpose", bound to one panel mapping held by the
// caller: each choice replaces the whole mapping and is reported at once.

#include "core/engine/a50/A50PanelMapping.h"

#include <QWidget>

class QComboBox;

namespace tonemoor {

class A50LayoutSelector final : public QWidget {
    Q_OBJECT

public:
    explicit A50LayoutSelector(QWidget* parent = nullptr);

    const A50PanelMapping& mapping() const { return mapping_; }
    // Shows the caller's mapping without reporting it back.
    void setMapping(const A50PanelMapping& mapping);

    QComboBox* octavePicker() const { return octave_; }
    QComboBox* transposePicker() const { return transpose_; }

signals:
    // The learner chose a value; the mapping is the whole new one.
    void mappingChosen(const tonemoor::A50PanelMapping& mapping);

private:
    A50PanelMapping mapping_ = A50PanelMapping::defaultMapping;
    QComboBox* octave_;
    QComboBox* transpose_;
};

} // namespace tonemoor
