#pragma once

#include <QPointer>
#include <QWidget>

class ToastMessage;

// The toast banner: the message in an accent capsule centred 8 below the top edge of its host, floating over
// the host's content (it never pushes the content down, and clicks pass through it). Shows nothing while the
// message is empty. It has no timer: the host's ToastMessage (or the host itself) sets and clears the text.
class ToastView : public QWidget {
    Q_OBJECT
public:
    static constexpr int topSpacing = 8;

    // Made as an overlay child of `host`, following its size.
    explicit ToastView(QWidget* host);
    // The same, showing `source`'s text as it changes.
    ToastView(QWidget* host, ToastMessage* source);

    QString message() const { return m_message; }
    void setMessage(const QString& message);

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRect textRect(int maxWidth) const;
    void relayout();

    QPointer<QWidget> m_host;
    QString m_message;
};
