/*
 * Shows a symbol, a title and a sentence as a centred column, and tells assistive technology the
 * same words. The constructor creates the children empty and lays them out once. setContent then
 * fills them, both at the end of construction and on later changes, and the getters read the
 * labels back, as no other copy of the texts is kept.
 */
#include "app/ui/toolkit/Placeholder.h"

#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tonemoor {

Placeholder::Placeholder(const std::string& symbol, const QString& title, const QString& description,
                         QWidget* parent)
    : QWidget(parent), symbol_(new SymbolView({}, 40, A50Visual::secondaryInk(), this)),
      title_(DesignKit::label({}, 17, QFont::DemiBold, A50Visual::ink(), this)),
      description_(DesignKit::label({}, 13, QFont::Normal, A50Visual::secondaryInk(), this)) {
    setObjectName("placeholder");
    symbol_->setFixedSize(48, 48);
    title_->setObjectName("placeholder-title");
    description_->setObjectName("placeholder-description");
    title_->setAlignment(Qt::AlignHCenter);
    description_->setAlignment(Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(8);
    // This stretch and the equal one at the end share the spare height, which keeps the group in
    // the middle.
    layout->addStretch(1);
    layout->addWidget(symbol_, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    // The texts take the whole width, so a long sentence wraps instead of being cut.
    layout->addWidget(title_);
    layout->addWidget(description_);
    layout->addStretch(1);
    setContent(symbol, title, description);
}

void Placeholder::setContent(const std::string& symbol, const QString& title, const QString& description) {
    symbol_->setSymbol(symbol);
    title_->setText(title);
    description_->setText(description);
    // A hidden label takes neither a row nor spacing in the layout, so without a sentence the rest
    // stays centred.
    description_->setVisible(!description.isEmpty());
    // One element for assistive technology: the title, with the sentence as its description.
    setAccessibleName(title);
    setAccessibleDescription(description);
}

QString Placeholder::title() const {
    return title_->text();
}

QString Placeholder::description() const {
    return description_->text();
}

} // namespace tonemoor
