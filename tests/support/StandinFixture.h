#pragma once

// Header-only: only the tests that link the stand-in include it.

#include "ScriptedServer.h"
#include "StandinLibrary.h"
#include "core/Defaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace TestSupport {

// A stand-in library in a temporary folder behind a scripted server on 127.0.0.1 (a scripted answer comes
// before the library's), and the settings in a temporary file.
class StandinFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        library = std::make_unique<StandinLibrary>(dir.filePath(QStringLiteral("library")), StandinLibrary::Options{});
        server.setFallback([this](const ScriptedHttp::ScriptedServer::Request& r) { return library->handle(r); });
        ASSERT_TRUE(server.start());
        defaults = std::make_unique<Defaults>(dir.filePath(QStringLiteral("Altivarden.conf")));
    }

    QTemporaryDir dir;
    std::unique_ptr<StandinLibrary> library;
    ScriptedHttp::ScriptedServer server;
    std::unique_ptr<Defaults> defaults;
};

} // namespace TestSupport
