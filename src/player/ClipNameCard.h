#pragma once

#include "kit/CardSurface.h"

#include <QAbstractButton>
#include <QLineEdit>

// The clip name field: 16-point text on the theme's input fill, 52 high, with a 2-point primary border while
// it has the focus and a hairline otherwise.
class ClipNameField : public QLineEdit {
    Q_OBJECT
public:
    explicit ClipNameField(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void followTheme();
};

// The card of the range layout that names and saves the clip: the field "Name this clip" above "Save clip"
// and the square discard button. Return in the field and "Save clip" both emit saveRequested(); the discard
// button emits clearRequested().
class ClipNameCard : public CardFrame {
    Q_OBJECT
public:
    explicit ClipNameCard(QWidget* parent = nullptr);
    ClipNameField* field() const { return m_field; }
    QAbstractButton* saveButton() const { return m_save; }
    QAbstractButton* clearButton() const { return m_clear; }

Q_SIGNALS:
    void saveRequested();
    void clearRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_glow;
    ClipNameField* m_field;
    QAbstractButton* m_save;
    QAbstractButton* m_clear;
};
