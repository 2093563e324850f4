#pragma once

#include <QAbstractButton>
#include <QString>
#include <QWidget>

// The pill at the header's right: an accent dot, "Clips · <count>" and, when above 0, the violet sparkle
// with the suggested count.
class ClipCountPill : public QWidget {
    Q_OBJECT
public:
    ClipCountPill(int count, int suggested, QWidget* parent = nullptr);
    void setCounts(int count, int suggested);
    QString countText() const;
    // Empty when there are no suggestions.
    QString suggestedText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void nameForScreenReaders();

    int m_count;
    int m_suggested;
};

// The bar at the top of the player: the back button, the centred title and subtitle, the "3D" theater button
// (only when the screen offers the theater) and the clip count pill. 64 points high. The buttons emit
// backClicked() and theaterClicked().
//
//   auto* header = new NavHeader(title, subtitle, model.userClips(), model.suggestedClips(), true, parent);
//   connect(header, &NavHeader::backClicked, screen, &FlightPlayerView::close);
class NavHeader : public QWidget {
    Q_OBJECT
public:
    NavHeader(QString title, QString subtitle, int clipCount, int suggestedCount, bool showTheater,
              QWidget* parent = nullptr);

    void setTitles(const QString& title, const QString& subtitle);
    void setCounts(int clipCount, int suggestedCount);
    void setTheaterShown(bool shown);
    const QString& title() const { return m_title; }
    const QString& subtitle() const { return m_subtitle; }

    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* theaterButton() const { return m_theater; }
    ClipCountPill* pill() const { return m_pill; }

    QSize sizeHint() const override { return {600, 64}; }

Q_SIGNALS:
    void backClicked();
    void theaterClicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
    QString m_subtitle;
    QAbstractButton* m_back;
    QAbstractButton* m_theater;
    QWidget* m_theaterGap;
    ClipCountPill* m_pill;
};
