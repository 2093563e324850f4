#pragma once

#include <QStringList>
#include <QWidget>

// A segmented control: one segment per choice, exactly one chosen. Painted from the theme tokens; the arrow
// keys move the choice.
class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(QStringList labels, QWidget* parent = nullptr);

    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);
    // The user's choice, as a click or an arrow key makes it: emits activated().
    void choose(int index);
    const QStringList& labels() const { return m_labels; }
    QString segmentName(int index) const { return m_labels.value(index); }
    // The segment's rectangle, for tests that click it.
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // Only for the user's choice.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A screen reader lands on the chosen segment, as on the checked button of a radio group.
    void focusInEvent(QFocusEvent* event) override;

private:
    QStringList m_labels;
    int m_current = 0;
};
