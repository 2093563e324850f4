#pragma once

#include <QLabel>

// One line of plain text in whatever room its layout gives it: a text too long for it ends in "…" instead of
// being cut off, and the whole text is the tooltip.
class IngestElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit IngestElidedLabel(QWidget* parent = nullptr);

    void setWhole(const QString& text);
    const QString& whole() const { return m_whole; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_whole;
};
