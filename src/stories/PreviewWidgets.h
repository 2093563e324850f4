#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class IPlayer;
class VideoView;

// The previews' video: a black frame of a fixed aspect ratio with rounded corners (radius 18), as wide as
// the space allows and at most `maxHeight` high, centred; the player's picture fills it by the gravity.
class PreviewVideoFrame : public QWidget {
    Q_OBJECT
public:
    explicit PreviewVideoFrame(IPlayer* player, QWidget* parent = nullptr);

    // Width over height (16:9 is 1.777…).
    void setAspect(double aspect);
    double aspect() const { return m_aspect; }
    void setMaxFrameHeight(std::optional<int> height);
    VideoView* videoView() const { return m_video; }
    // Where the frame lies inside this widget.
    QRect frameRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {160, 90}; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    VideoView* m_video = nullptr;
    double m_aspect = 16.0 / 9.0;
    std::optional<int> m_maxHeight;
};

// A painted button of the previews: a symbol and/or text on a rounded fill. Its owner sets the colours.
class PreviewButton : public QAbstractButton {
    Q_OBJECT
public:
    PreviewButton(const QString& symbol, const QString& text, QWidget* parent = nullptr);

    struct Look {
        QColor fill;
        QColor foreground;
        QColor disabledForeground;
        int radius = 11;
        QFont font;
        int horizontalPadding = 14;
    };
    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    QString symbol() const { return m_symbol; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    Look m_look;
};
