#pragma once

#include "kit/BusyIndicator.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>

// A plain capsule button of the Clips section (filter chips, "Play all", "Select"/"Done", "Make a story"):
// an optional icon from the icon map beside its text, painted in the colours its owner sets, with no platform
// chrome. While busy it shows a spinner in place of its label.
class CapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Look {
        QColor fill;
        QColor border; // none when invalid or transparent
        QColor ink;
        QFont font;
        int padding = 12; // left and right
        int height = 32;
    };

    CapsuleButton(const QString& text, const QString& iconName, QWidget* parent = nullptr);

    void setLook(const Look& look);
    const Look& look() const { return m_look; }
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_iconName;
    Look m_look;
    bool m_busy = false;
    BusyIndicator::Ticker m_spin;
};
