#pragma once

#include <QAbstractButton>
#include <QWidget>

class IPlayer;
class VideoFailureOverlay;
class VideoView;

// The small controls the clip lightbox and the trim sheet share. They take the keyboard focus only where a sheet
// lets Tab reach them; the sheets' single-key shortcuts reach the sheet whichever has it.
namespace LightboxParts {

// A painted button that, once Tab reaches it, is pressed with Return, Enter or Space and leaves every other key
// (the arrows among them) to its sheet.
class KeyButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    // Lets Tab reach the button.
    void reachByTab();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The "xmark" in a 34-point circle of black at 45 %.
class CloseCircleButton : public KeyButton {
    Q_OBJECT
public:
    explicit CloseCircleButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {34, 34}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A rounded text button, 34 points high.
class PillButton : public KeyButton {
    Q_OBJECT
public:
    enum class Style { plain, primary, destructive };
    PillButton(const QString& title, Style style, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Style m_style;
};

// A symbol in a 38 × 34 point rounded square; `lit` chooses the symbol's colour (text or faint).
class IconSquareButton : public KeyButton {
    Q_OBJECT
public:
    IconSquareButton(const QString& symbol, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 34}; }
    void setLit(bool lit);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    bool m_lit = true;
};

// The player on black with the close button 10 points in from its top trailing corner; its height stays
// between `minHeight` and `maxHeight`. A video that cannot be read shows why in place of its picture.
class VideoArea : public QWidget {
    Q_OBJECT
public:
    VideoArea(IPlayer* player, QWidget* parent = nullptr);
    void setHeightLimits(int minHeight, int maxHeight);
    CloseCircleButton* closeButton() const { return m_close; }
    VideoView* videoView() const { return m_video; }
    VideoFailureOverlay* failureOverlay() const { return m_failure; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    VideoView* m_video;
    VideoFailureOverlay* m_failure;
    CloseCircleButton* m_close;
};

// The destructive red of the platform's palette.
QColor systemRed(bool dark);

} // namespace LightboxParts
