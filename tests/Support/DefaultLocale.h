#pragma once

// Makes a locale the process's default locale (QLocale::setDefault) for the life of the object,
// then restores the previous one. Set it before the test starts work on other threads.

#include <QLocale>

namespace TestSupport {

class DefaultLocale {
public:
    explicit DefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(previous_); }
    DefaultLocale(const DefaultLocale&) = delete;
    DefaultLocale& operator=(const DefaultLocale&) = delete;

private:
    const QLocale previous_;
};

} // namespace TestSupport
