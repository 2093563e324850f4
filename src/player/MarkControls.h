#pragma once

#include <QAbstractButton>
#include <QMargins>
#include <QString>
#include <QWidget>

class QPainter;
struct Theme;

enum class TimerStyle { outlined, filled, muted };

// A caption over a time value in one of three looks (outlined, filled with a shadow, muted); at least 84
// points wide. Texts are shown verbatim. The filled chip's shadow takes no room: the row that holds the chips
// (MarkChips) casts it around the chip through paintShadow().
//
//   new TimerChip(u"IN"_s, formatClockTenths(*model.markIn()), TimerStyle::outlined, parent);
class TimerChip : public QWidget {
    Q_OBJECT
public:
    TimerChip(QString caption, QString value, TimerStyle style, QWidget* parent = nullptr);
    void set(const QString& caption, const QString& value, TimerStyle style);
    const QString& caption() const { return m_caption; }
    const QString& value() const { return m_value; }
    TimerStyle style() const { return m_style; }
    // The chip itself, centred in the widget.
    QRectF chipRect() const;
    // How far the filled chip's shadow reaches beyond the chip, and the shadow itself (nothing in the other
    // looks), at `chip` in the painter's coordinates.
    static QMargins shadowReach();
    void paintShadow(QPainter& painter, const QRectF& chip) const;

    struct Colours {
        QColor caption, value, fill, border, shadow;
    };
    static Colours colours(TimerStyle style, const Theme& theme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF chipSize() const;

    QString m_caption;
    QString m_value;
    TimerStyle m_style;
};

// The button that sets a mark: a symbol and the title, 56 points high, accent-filled when `filled`. A disabled
// button keeps its look's fill and ignores clicks.
//
//   auto* in = new MarkButton(u"In"_s, u"arrow.down.to.line"_s, model.markIn().has_value(), true, parent);
//   connect(in, &QAbstractButton::clicked, &model, &PlayerModel::markInNow);
class MarkButton : public QAbstractButton {
    Q_OBJECT
public:
    MarkButton(QString title, QString systemImage, bool filled, bool enabled, QWidget* parent = nullptr);
    void setFilled(bool filled);
    bool isFilled() const { return m_filled; }

    struct Colours {
        QColor fill, label, border;
    };
    static Colours colours(bool filled, bool enabled, const Theme& theme);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_systemImage;
    bool m_filled;
};
