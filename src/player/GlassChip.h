#pragma once

#include <QString>
#include <QWidget>

// The translucent chip the player lays over its video and map: black at 0.42 on the dark palette, white at
// 0.84 on the light one, radius 11, padding 10 × 6, around one content widget. Like everything over the video
// it lets clicks through to what lies beneath.
//
//   auto* chip = new GlassChip(new ChipText(u"1:15 / 12:34"_s, Font::mono(14, QFont::DemiBold)), host);
class GlassChip : public QWidget {
    Q_OBJECT
public:
    explicit GlassChip(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return m_content; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content;
};

// One line of text in the overlay ink (white on the dark palette, the theme's text otherwise).
class ChipText : public QWidget {
    Q_OBJECT
public:
    ChipText(QString text, QFont font, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QFont m_font;
};

// A figure with its unit on one baseline: value in mono 20 bold, unit in mono 12; white figures on the dark
// palette, the theme's text and muted otherwise.
class HUDStat : public QWidget {
    Q_OBJECT
public:
    HUDStat(QString value, QString unit, QWidget* parent = nullptr);
    void setValue(const QString& value, const QString& unit);
    const QString& value() const { return m_value; }
    const QString& unit() const { return m_unit; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_value;
    QString m_unit;
};
