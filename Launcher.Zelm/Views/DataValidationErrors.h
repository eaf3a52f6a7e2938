#pragma once

// An input field with its validation errors: the field on top and, 8 px below it, one line per
// error (class ValidationError, red, Stratum2Regular 14) in the order given. With no errors the
// list is hidden and takes no space.

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;

namespace Launcher::Zelm::Views {

class DataValidationErrors : public QWidget {
    Q_OBJECT

public:
    static constexpr int ErrorListTopMargin = 8;

    // Takes the field as its first child.
    explicit DataValidationErrors(QLineEdit* field, QWidget* parent = nullptr);

    QLineEdit* Field() const { return field_; }
    QStringList Errors() const { return errors_; }
    void SetErrors(const QStringList& errors);

private:
    QLineEdit* field_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QStringList errors_;
};

} // namespace Launcher::Zelm::Views
