#pragma once

#include "settings/AccountTab.h"
#include "settings/SettingsTabs.h"

#include <QWidget>

class AppModel;
class Defaults;
class IngestQueueOwner;
class PlaybackQuality;
class QTabWidget;
class ThemeManager;
class UnitsPref;

// The Settings window's content: the tabs Account, Import, Export and Appearance, 480 wide.
class SettingsScene : public QWidget {
    Q_OBJECT
public:
    // What the tabs work on. Everything must outlive the scene; `ingest` may be null.
    struct Services {
        AppModel& app;
        ThemeManager& themes;
        IngestQueueOwner* ingest;
        Defaults& defaults;
        PlaybackQuality& quality;
        UnitsPref& units;
        AccountTab::OpenUrl openUrl;

        // The shared settings and preferences and the default browser.
        static Services system(AppModel& app, ThemeManager& themes, IngestQueueOwner* ingest);
    };

    explicit SettingsScene(Services services, QWidget* parent = nullptr);

    QTabWidget* tabs() const { return m_tabs; }
    AccountTab* accountTab() const { return m_account; }
    ImportTab* importTab() const { return m_import; }
    ExportTab* exportTab() const { return m_export; }
    AppearanceTab* appearanceTab() const { return m_appearance; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void paintIcons();

    QTabWidget* m_tabs = nullptr;
    AccountTab* m_account = nullptr;
    ImportTab* m_import = nullptr;
    ExportTab* m_export = nullptr;
    AppearanceTab* m_appearance = nullptr;
};
