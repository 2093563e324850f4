#pragma once

#include "shell/SectionScreens.h"
#include "shell/SectionTabBar.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class AppModel;
class ProBadge;
class QMenu;
class QToolButton;
class QVBoxLayout;

// What the main view asks of the application: its other windows.
struct MainViewCommands {
    std::function<void()> openImport;   // the "Import Flights" window
    std::function<void()> openCut;      // the "Cut Story Clips" window
    std::function<void()> openSettings; // the Settings window
};

// The main window's content while signed in: the section bar over the selected section, which is the only
// section that exists (changing the section discards the previous one and makes the new one afresh). It opens
// on Flights and keeps the library's story count for the Stories tab, fetched when it comes on screen and at
// each change of section.
class MacMainView : public QWidget {
    Q_OBJECT
public:
    MacMainView(AppModel& session, MainViewCommands commands, MainViewScreens screens = {}, QWidget* parent = nullptr);
    ~MacMainView() override;

    AppSection section() const { return m_section; }
    // Shows a section; the selected one again changes nothing and fetches nothing.
    void setSection(AppSection section);
    qint64 reelCount() const { return m_reelCount; }
    QWidget* sectionContent() const { return m_content; }
    SectionTabBar* sectionBar() const { return m_bar; }
    // The account menu's items as they are now, owned by the caller.
    QMenu* makeAccountMenu(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildToolbar();
    void updatePlan();
    QWidget* makeSection(AppSection section);
    void showReelCount(qint64 count);
    void followStoriesList(QWidget* section);

    AppModel& m_session;
    MainViewCommands m_commands;
    MainViewScreens m_screens;
    AppSection m_section = AppSection::flights;
    qint64 m_reelCount = 0;
    bool m_shown = false;

    SectionTabBar* m_bar;
    QVBoxLayout* m_column;
    QPointer<QWidget> m_content;
    ProBadge* m_pro = nullptr;
    QToolButton* m_account = nullptr;
};
