#include "Launcher.Zelm/ViewModels/Navigation/LanguageBlockViewModel.h"

#include "Launcher.Zelm/Reactive/Continuation.h"

#include "Updater.Core/Common/Exceptions.h"
#include "Updater.Core/Common/Tasks.h"
#include "Updater.Core/Logging/Log.h"

namespace Launcher::Zelm::ViewModels::Navigation {

using Enums::Languages;
using Reactive::ReactiveCommand;
using Updater::Core::Common::ArgumentNullException;
using Updater::Core::Common::Tasks;
using Updater::Core::Logging::Log;

LanguageBlockViewModel::LanguageBlockViewModel(std::shared_ptr<Services::IVersionService> versionService)
{
    SetCurrentLanguage(QStringLiteral("RU"));

    const QImage english(QString::fromUtf8(EnglishFlagPath));
    flagImages_[Languages::En] = english; // null when it cannot be loaded
    const QImage russian(QString::fromUtf8(RussianFlagPath));
    // A missing Russian flag borrows the English one; if neither loads, both entries hold null
    // images.
    flagImages_[Languages::Ru] = russian.isNull() ? flagImages_[Languages::En] : russian;
    SetCurrentFlag(flagImages_[Languages::Ru]);

    changeLanguageCommand_ = ReactiveCommand<>::CreateFromTask([this] { return ChangeLanguage(); }, this);

    if (!versionService)
        throw ArgumentNullException("versionService");
    versionService_ = std::move(versionService);
    const Languages stored = versionService_->LauncherLanguage().value_or(Languages::Ru);
    SetCurrentFlag(FlagOf(stored));
    SetCurrentLanguage(GetLanguageCode(stored));
}

LanguageBlockViewModel::~LanguageBlockViewModel() = default;

QString LanguageBlockViewModel::GetLanguageCode(Languages language)
{
    return language == Languages::En ? QStringLiteral("EN") : QStringLiteral("RU");
}

QImage LanguageBlockViewModel::FlagOf(Languages language) const
{
    // find leaves the map unchanged, whereas operator[] would insert a missing key and does not
    // compile in a const method.
    const auto it = flagImages_.find(language);
    return it != flagImages_.end() ? it->second : QImage();
}

QFuture<void> LanguageBlockViewModel::ChangeLanguage()
{
    const auto logFailure = [] { Log::Error(std::current_exception(), "Ошибка при переключении языка"); };
    try {
        // From the stored setting, not from the text shown.
        const Languages stored = versionService_->LauncherLanguage().value_or(Languages::Ru);
        const Languages next = stored == Languages::En ? Languages::Ru : Languages::En;
        SetCurrentLanguage(GetLanguageCode(next));
        const QImage flag = FlagOf(next);
        SetCurrentFlag(flag.isNull() ? FlagOf(Languages::Ru) : flag);
        versionService_->SetLauncherLanguage(next);
        return Reactive::Continuation::OnFailed(this, versionService_->SaveSettings(), logFailure);
    } catch (...) {
        logFailure();
        return Tasks::CompletedTask();
    }
}

} // namespace Launcher::Zelm::ViewModels::Navigation
