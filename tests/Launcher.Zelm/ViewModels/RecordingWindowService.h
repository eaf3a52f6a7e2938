#pragma once

// An IWindowService that records what the view models ask of it. Message windows stay open (their
// tasks never end), so a caller that waited for one would never finish.

#include "Launcher.Zelm/Services/IWindowService.h"

#include <QPromise>

#include <memory>
#include <string>
#include <vector>

namespace LauncherTests {

class RecordingWindowService final : public Launcher::Zelm::Services::IWindowService {
public:
    void SetWindow(QObject* window) override { Window = window; }
    void Minimize() override { Calls.push_back("Minimize"); }
    void Close() override { Calls.push_back("Close"); }
    QFuture<void> ShowMessageWindow(const QString& message, std::function<void()> onClose) override
    {
        Messages.push_back(message.toStdString());
        HadCloseCallback.push_back(static_cast<bool>(onClose));
        auto& promise = openWindows_.emplace_back(std::make_unique<QPromise<void>>());
        promise->start();
        return promise->future();
    }
    void BeginMoveDrag(const Launcher::Zelm::Models::PointerPressedArgs& args) override
    {
        Calls.push_back("BeginMoveDrag");
        DragArgs.push_back(args);
    }

    QObject* Window = nullptr;
    std::vector<std::string> Calls;
    std::vector<std::string> Messages;
    std::vector<bool> HadCloseCallback;
    std::vector<Launcher::Zelm::Models::PointerPressedArgs> DragArgs;

private:
    std::vector<std::unique_ptr<QPromise<void>>> openWindows_;
};

} // namespace LauncherTests
