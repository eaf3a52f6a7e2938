/*
 * Exposes two bindable visibility flags for the content area's side panels and keeps them in step
 * with open, close and sign-in messages. Views read the flags; the private subscription writes
 * them.
 */
#pragma once

#include "Launcher.Zelm/Services/IAuthService.h"
#include "Launcher.Zelm/ViewModels/ViewModelBase.h"

#include <QBindable>
#include <QProperty>

#include <memory>

namespace Launcher::Zelm::ViewModels {

// Which side panel the content area shows: the sign-in form or the settings form, never both.
class ContentViewModel : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(bool IsAuthFormVisible READ IsAuthFormVisible WRITE SetIsAuthFormVisible NOTIFY IsAuthFormVisibleChanged
                   BINDABLE bindableIsAuthFormVisible)
    Q_PROPERTY(bool IsSettingsFormVisible READ IsSettingsFormVisible WRITE SetIsSettingsFormVisible
                   NOTIFY IsSettingsFormVisibleChanged BINDABLE bindableIsSettingsFormVisible)

public:
    // Without an auth service, AuthStateChangedMessage is ignored.
    ContentViewModel();
    // Throws ArgumentNullException for a null service; use the default constructor to go without
    // one.
    explicit ContentViewModel(std::shared_ptr<Services::IAuthService> authService);
    ~ContentViewModel() override;

    bool IsAuthFormVisible() const { return isAuthFormVisible_.value(); }
    // Does not hide the settings form by itself; the message handlers are what keep the two panels
    // exclusive.
    void SetIsAuthFormVisible(bool value) { isAuthFormVisible_ = value; }
    QBindable<bool> bindableIsAuthFormVisible() { return &isAuthFormVisible_; }

    bool IsSettingsFormVisible() const { return isSettingsFormVisible_.value(); }
    void SetIsSettingsFormVisible(bool value) { isSettingsFormVisible_ = value; }
    QBindable<bool> bindableIsSettingsFormVisible() { return &isSettingsFormVisible_; }

signals:
    void IsAuthFormVisibleChanged();
    void IsSettingsFormVisibleChanged();

private:
    // Called once, from the default constructor to which the other one delegates.
    void Subscribe();

    // Null after the default constructor, so handlers must test it before use.
    std::shared_ptr<Services::IAuthService> authService_;

    // Both flags start false: no panel is open until a message asks for one.
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ContentViewModel, bool, isAuthFormVisible_, false,
        &ContentViewModel::IsAuthFormVisibleChanged)
    Q_OBJECT_BINDABLE_PROPERTY_WITH_ARGS(ContentViewModel, bool, isSettingsFormVisible_, false,
        &ContentViewModel::IsSettingsFormVisibleChanged)
};

} // namespace Launcher::Zelm::ViewModels
