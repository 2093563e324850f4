#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class IPlayer;
class QLabel;
class VideoView;

// A centred plain-text line of a preview sheet, named for tests.
QLabel* previewLine(const QString& objectName, QWidget* parent);

// A painted button of the previews: a symbol and/or text on a rounded fill. Its owner sets the colours and, for a
// symbol alone, its accessible name. Tab reaches it; Space, Return and Enter press it.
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
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    Look m_look;
};
