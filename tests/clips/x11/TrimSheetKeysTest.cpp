// The trim sheet by the keyboard alone, as a screen reader hears it over the accessibility bus: it opens on the
// range's start, the arrow keys move the ends, each move is heard as a new value and saved as a drag is, and Tab
// goes on to the playhead and Close.
#include "AccessibilityBus.h"
#include "AtspiEvents.h"
#include "FakePlayer.h"
#include "StandinTestSupport.h"
#include "SystemKeys.h"
#include "clips/ClipFilmstripView.h"
#include "clips/TrimKnob.h"
#include "clips/TrimSheetView.h"
#include "kit/ThemedRoot.h"

#include <QAccessible>
#include <QPointer>
#include <QProcess>
#include <QTest>

using TestSupport::FakePlayer;
using TestSupport::waitUntil;

namespace {

const bool bridgeOn = qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");

class TrimSheetKeys : public StandinTest::StandinFixture {
protected:
    void SetUp() override
    {
        if (!TestSupport::systemKeysAvailable())
            GTEST_SKIP() << "needs an X display and xdotool";
        m_options.auth = StandinLibrary::Options::Auth::token;
        m_options.token = u"secret"_s;
        addFlight(u"F1"_s, u"Bled, Slovenia"_s, true);
        start();
    }

    bool keys(const QStringList& names)
    {
        QProcess* process = TestSupport::sendSystemKeys(names, 60, window.get());
        return waitUntil([&] { return process->state() == QProcess::NotRunning && process->exitCode() == 0; },
                         std::chrono::seconds(20));
    }

    std::unique_ptr<QWidget> window;
    std::vector<ClipRange> saved;
};

TEST_F(TrimSheetKeys, TheEndsMoveByKeysAreHeardWithTheirTimesAndSaved)
{
    ASSERT_TRUE(TestSupport::startAccessibilityBus()) << "at-spi2-core's bus";
    ASSERT_TRUE(bridgeOn && waitUntil([] { return QAccessible::isActive(); }, std::chrono::seconds(10)));
    AtspiEvents bus(AtspiEvents::busAddress());
    ASSERT_TRUE(bus.listen()) << "registered with the accessibility registry";

    window = std::make_unique<QWidget>();
    ThemedRoot::apply(window.get(), Theme::light());
    window->resize(1000, 760);
    window->show();
    auto fake = std::make_unique<FakePlayer>();
    FakePlayer* player = fake.get();
    player->setDuration(60);
    auto* sheet = new TrimSheetView(
        TrimInput{u"F1"_s, std::nullopt, u"Lake pass"_s, u"Bled"_s, 10, 14}, client(),
        [this](double s, double e) { saved.push_back({s, e}); }, window.get(), std::move(fake));
    QPointer<TrimSheetView> alive(sheet);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->show();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));

    const QString slider = u"slider"_s;
    const auto focusedAs = [&](const QString& role, const QString& name) {
        return waitUntil([&] { return bus.names(u"focused"_s, role).contains(name); }, std::chrono::seconds(20));
    };
    ASSERT_TRUE(focusedAs(slider, u"Start, 0:10.0"_s)) << bus.names(u"focused"_s, slider).join(u" | "_s).toStdString();

    // Two steps and a big one: each let go of is saved, and the last time is heard.
    ASSERT_TRUE(keys({u"Right"_s, u"Right"_s, u"shift+Right"_s}));
    ASSERT_TRUE(waitUntil([&] { return saved.size() == 3; }, std::chrono::seconds(10))) << saved.size();
    EXPECT_NEAR(saved.back().start, 11.2, 1e-6);
    EXPECT_NEAR(saved.back().end, 14, 1e-6);
    ASSERT_TRUE(waitUntil([&] { return bus.names(u"accessible-value"_s, slider).contains(u"Start, 0:11.2"_s); },
                          std::chrono::seconds(10)))
        << bus.names(u"accessible-value"_s, slider).join(u" | "_s).toStdString();
    QAccessibleInterface* start = QAccessible::queryAccessibleInterface(sheet->filmstrip()->knobs().constFirst());
    ASSERT_TRUE(start && start->valueInterface());
    EXPECT_NEAR(start->valueInterface()->currentValue().toDouble(), 11.2, 1e-6);
    EXPECT_NEAR(sheet->currentRange().start, 11.2, 1e-6);

    // Tab to the end, which the keys shorten; it cannot come closer to the start than the shortest clip.
    ASSERT_TRUE(keys({u"Tab"_s}));
    ASSERT_TRUE(focusedAs(slider, u"End, 0:14.0"_s)) << bus.names(u"focused"_s, slider).join(u" | "_s).toStdString();
    ASSERT_TRUE(keys({u"Left"_s}));
    ASSERT_TRUE(waitUntil([&] { return saved.size() == 4; }, std::chrono::seconds(10)));
    EXPECT_NEAR(saved.back().end, 13.9, 1e-6);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(keys({u"shift+Left"_s}));
    ASSERT_TRUE(waitUntil([&] { return saved.size() == 7; }, std::chrono::seconds(10)));
    EXPECT_NEAR(saved.back().end, 11.2 + TrimSheetView::minClip, 1e-6);

    // Then the playhead, read with its time, and on to Close, which closes the sheet.
    ASSERT_TRUE(keys({u"Tab"_s}));
    ASSERT_TRUE(waitUntil(
        [&] {
            const QStringList names = bus.names(u"focused"_s, slider);
            return !names.isEmpty() && names.last().startsWith(u"Position, 0:1"_s);
        },
        std::chrono::seconds(20)))
        << bus.names(u"focused"_s, slider).join(u" | "_s).toStdString();
    for (int i = 0; i < 4 && alive && !bus.names(u"focused"_s, u"push button"_s).contains(u"Close"_s); ++i)
        ASSERT_TRUE(keys({u"Tab"_s}));
    ASSERT_TRUE(focusedAs(u"push button"_s, u"Close"_s))
        << bus.names(u"focused"_s, u"push button"_s).join(u" | "_s).toStdString();
    ASSERT_TRUE(keys({u"Return"_s}));
    ASSERT_TRUE(waitUntil([&] { return !alive; }, std::chrono::seconds(10)));
    EXPECT_EQ(saved.size(), 7u) << "closing saves nothing more";
}

} // namespace
