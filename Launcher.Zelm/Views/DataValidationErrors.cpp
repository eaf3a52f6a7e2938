#include "Launcher.Zelm/Views/DataValidationErrors.h"

#include <QLabel>
#include <QLayoutItem>
#include <QLineEdit>
#include <QVBoxLayout>

namespace Launcher::Zelm::Views {

DataValidationErrors::DataValidationErrors(QLineEdit* field, QWidget* parent)
    : QWidget(parent), field_(field), list_(new QWidget(this)), listLayout_(new QVBoxLayout(list_))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(field_);
    layout->addWidget(list_);

    listLayout_->setContentsMargins(0, ErrorListTopMargin, 0, 0);
    listLayout_->setSpacing(0);
    // errors_ starts empty, so a first SetErrors with an empty list returns early; the list has to
    // be hidden here.
    list_->setVisible(false);
}

void DataValidationErrors::SetErrors(const QStringList& errors)
{
    if (errors == errors_)
        return;
    errors_ = errors;
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& error : errors_) {
        auto* line = new QLabel(list_);
        line->setTextFormat(Qt::PlainText);
        line->setIndent(0);
        line->setText(error);
        line->setProperty("class", QStringList{QStringLiteral("ValidationError")});
        listLayout_->addWidget(line);
    }
    list_->setVisible(!errors_.isEmpty());
}

} // namespace Launcher::Zelm::Views
