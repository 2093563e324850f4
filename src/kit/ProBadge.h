#pragma once

#include <QWidget>

// The "PRO" outline badge shown where the account's plan is exactly "pro".
class ProBadge : public QWidget {
    Q_OBJECT
public:
    explicit ProBadge(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};
