#pragma once

#include <QAbstractButton>
#include <QWidget>

class QHBoxLayout;

// The main window's three sections, in the order of their tabs.
enum class AppSection { flights, clips, reels };

// One tab of the section bar: its title and, on Stories, the story count; painted as the bar's tabs are.
class SectionTab : public QAbstractButton {
    Q_OBJECT
public:
    SectionTab(AppSection section, QWidget* parent = nullptr);
    AppSection section() const { return m_section; }
    void setSelected(bool selected);
    bool selected() const { return m_selected; }
    // Shown as a badge while above 0.
    void setBadge(qint64 count);
    qint64 badge() const { return m_badge; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // An arrow key asks for the tab `step` places along (-1 before, 1 after).
    void stepped(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Return and Enter switch to the tab at once; Space when it is let go, as on a button. The arrows go to the
    // tab beside it and choose it, as in a tab bar.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString badgeText() const;

    AppSection m_section;
    bool m_selected = false;
    qint64 m_badge = 0;
};

// The 48-point bar over the main window's content: the brand, the tabs, and the trailing controls given to it.
// A click on a tab that is not selected emits sectionClicked; the owner decides the section.
class SectionTabBar : public QWidget {
    Q_OBJECT
public:
    explicit SectionTabBar(QWidget* parent = nullptr);

    void setSection(AppSection section);
    AppSection section() const { return m_section; }
    void setReelCount(qint64 count);
    SectionTab* tab(AppSection section) const;
    // Where the trailing controls go, 10 points apart.
    QHBoxLayout* trailing() const { return m_trailing; }

    static constexpr int barHeight = 48;

Q_SIGNALS:
    void sectionClicked(AppSection section);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AppSection m_section = AppSection::flights;
    QList<SectionTab*> m_tabs;
    bool m_stepping = false; // an arrow key is choosing the tab it moved to
    QHBoxLayout* m_trailing;
};
