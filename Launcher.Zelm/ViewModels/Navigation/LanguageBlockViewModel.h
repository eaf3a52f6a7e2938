#pragma once

#include "Launcher.Zelm/Enums/Languages.h"
#include "Launcher.Zelm/Reactive/ReactiveCommand.h"
#include "Launcher.Zelm/Services/IVersionService.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

#include <QBindable>
#include <QFuture>
#include <QImage>
#include <QProperty>
#include <QString>

#include <map>
#include <memory>

namespace Launcher::Zelm::ViewModels::Navigation {

// The language button of the navigation column: a flag and "RU" or "EN". It toggles the stored
// launcher language, which has no other effect.
class LanguageBlockViewModel : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString CurrentLanguage READ CurrentLanguage WRITE SetCurrentLanguage NOTIFY CurrentLanguageChanged
                   BINDABLE bindableCurrentLanguage)
    Q_PROPERTY(QImage CurrentFlag READ CurrentFlag WRITE SetCurrentFlag NOTIFY CurrentFlagChanged
                   BINDABLE bindableCurrentFlag)

public:
    static constexpr const char* EnglishFlagPath = ":/Assets/Icons/Flags/flag-en.png";
    static constexpr const char* RussianFlagPath = ":/Assets/Icons/Flags/flag-ru.png";

    // A missing version service throws ArgumentNullException("versionService").
    explicit LanguageBlockViewModel(std::shared_ptr<Services::IVersionService> versionService);
    ~LanguageBlockViewModel() override;

    // "EN" for En, "RU" for every other value.
    static QString GetLanguageCode(Enums::Languages language);

    QString CurrentLanguage() const { return currentLanguage_.value(); }
    void SetCurrentLanguage(const QString& value) { currentLanguage_ = value; }
    QBindable<QString> bindableCurrentLanguage() { return &currentLanguage_; }

    // A null image stands for no flag.
    QImage CurrentFlag() const { return currentFlag_.value(); }
    void SetCurrentFlag(const QImage& value) { currentFlag_ = value; }
    QBindable<QImage> bindableCurrentFlag() { return &currentFlag_; }

    Reactive::ReactiveCommand<>* ChangeLanguageCommand() const noexcept { return changeLanguageCommand_; }

    // Both keys are always present; a null image stands for none.
    const std::map<Enums::Languages, QImage>& FlagImages() const noexcept { return flagImages_; }

    // Toggles the launcher language from the stored value and saves; a failed save is logged.
    QFuture<void> ChangeLanguage();

signals:
    void CurrentLanguageChanged();
    void CurrentFlagChanged();

private:
    QImage FlagOf(Enums::Languages language) const;

    std::shared_ptr<Services::IVersionService> versionService_;
    std::map<Enums::Languages, QImage> flagImages_;

    Q_OBJECT_BINDABLE_PROPERTY(LanguageBlockViewModel, QString, currentLanguage_,
        &LanguageBlockViewModel::CurrentLanguageChanged)
    Q_OBJECT_BINDABLE_PROPERTY(LanguageBlockViewModel, QImage, currentFlag_, &LanguageBlockViewModel::CurrentFlagChanged)

    Reactive::ReactiveCommand<>* changeLanguageCommand_ = nullptr;
};

} // namespace Launcher::Zelm::ViewModels::Navigation
