#pragma once

#include <QLabel>
#include <QTextLayout>

// Plain text that wraps where its width ends, inside a word too long for a line (a file's path), and is as high
// as its lines: a message that must be read whole wherever it stands, however narrow the window.
class WrappedText : public QLabel {
    Q_OBJECT
public:
    explicit WrappedText(const QString& text = {}, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The text laid out in lines of `width`; `height` is what they take.
    void layOut(QTextLayout& layout, qreal width, qreal* height) const;
};
