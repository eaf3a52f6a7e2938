// Points the user's configuration and data folders at a temporary folder for the whole test
// program, so that the data-protection key and the default store folder never touch the real home.

#include "Support/TempDir.h"

#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <memory>

namespace {

class IsolatedHome final : public ::testing::Environment {
public:
    void SetUp() override
    {
        home_ = std::make_unique<TestSupport::TempDir>();
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home_->Path() / "config").string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString((home_->Path() / "data").string()));
    }

    void TearDown() override { home_.reset(); }

private:
    std::unique_ptr<TestSupport::TempDir> home_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new IsolatedHome);

} // namespace
