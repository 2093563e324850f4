#pragma once

#include "kit/Theme.h"

#include <QAbstractButton>
#include <QWidget>

class QLineEdit;

// The painted controls of the gallery's filter bar and popover, each drawn from the theme of its window.

// A symbol from the icon map in one theme colour; as a button it is clickable over its whole square.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(QString symbol, qreal size, QColor Theme::*color, QSize frame, QWidget* parent = nullptr);
    QSize sizeHint() const override { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    qreal m_size;
    QColor Theme::*m_color;
    QSize m_frame;
};

// A capsule button: an optional leading symbol, an optional text, an optional count badge and an optional trailing
// symbol, side by side in one foreground colour on a fill with a border drawn inside the edge.
class FilterCapsule : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor foreground;
        QColor fill;   // invalid: none
        QColor border; // invalid: none
        bool dashed = false;
    };
    struct Shape {
        QString symbol;
        qreal symbolSize = 12;
        QFont font;
        int spacing = 6;
        int paddingX = 12;
        int height = 34;
    };

    FilterCapsule(Shape shape, QWidget* parent = nullptr);

    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    // The count badge after the text; empty: none.
    void setBadge(const QString& badge);
    const QString& badge() const { return m_badge; }
    // A symbol after everything else, in its own colour.
    void setTrailingSymbol(const QString& symbol, qreal size, QColor Theme::*color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize badgeSize() const;

    Shape m_shape;
    Look m_look;
    QString m_badge;
    QString m_trailing;
    qreal m_trailingSize = 10;
    QColor Theme::*m_trailingColor = &Theme::faint;
};

// A removable chip: its label and a close button, on the filter tint.
class FilterChip : public QWidget {
    Q_OBJECT
public:
    FilterChip(const QString& key, const QString& label, QWidget* parent = nullptr);
    const QString& key() const { return m_key; }
    const QString& label() const { return m_label; }
    QAbstractButton* closeButton() const { return m_close; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void closeClicked(const QString& key);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_key;
    QString m_label;
    SymbolButton* m_close;
};

// A plain text button in the muted colour, underlined with a solid line if asked.
class LinkButton : public QAbstractButton {
    Q_OBJECT
public:
    LinkButton(const QString& text, qreal size, bool underline, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The search capsule: the magnifying glass, a plain text field and, while it holds text, the clear button.
class SearchField : public QWidget {
    Q_OBJECT
public:
    explicit SearchField(QWidget* parent = nullptr);
    QLineEdit* edit() const { return m_edit; }
    QAbstractButton* clearButton() const { return m_clear; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyTheme();

    QLineEdit* m_edit;
    SymbolButton* m_clear;
};

// An on/off switch tinted with the filter accent.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
