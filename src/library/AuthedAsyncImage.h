#pragma once

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QWidget>
#include <memory>

class APIClient;
class QTimer;

// A picture of the library server (a flight's "thumb.jpg", a clip's thumbnail) loaded through a client,
// so the request carries its Authorization value. It always takes a 16:9 box, shows a white spinner while
// it has no picture, and keeps every picture in one process-wide cache keyed by the address (its cost
// counted in bytes), so a card shown again shows its picture at once. Views that need the same address at
// the same time share one request. A load runs while the view is shown; one that fails keeps what the view
// showed and is tried again the next time the view is shown or given an address.
class AuthedAsyncImage : public QWidget {
    Q_OBJECT
public:
    AuthedAsyncImage(std::shared_ptr<const APIClient> client, QUrl url, bool letterbox, QWidget* parent = nullptr);
    ~AuthedAsyncImage() override;

    const QUrl& url() const { return m_url; }
    // A new address starts a new load when shown; the previous picture stays until the new one is in hand.
    void setUrl(const QUrl& url);
    bool letterbox() const { return m_letterbox; }
    // True: the whole picture inside the box, with bands of the placeholder colour; false: fill and crop.
    void setLetterbox(bool letterbox);
    const QImage& image() const { return m_image; }

    // The colour behind a letterboxed picture: sRGB 11, 18, 36.
    static QColor placeholderColor();
    // The shared cache's limit: pictures beyond it push out the ones used least recently.
    static constexpr qsizetype cacheBytes = 256 * 1024 * 1024;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // A picture for the current address is in hand.
    void imageChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class AuthedImageLoader;

    void startLoad();
    void stopLoad();
    void deliver(const QImage& image);
    QRect box() const;

    std::shared_ptr<const APIClient> m_client;
    QUrl m_url;
    bool m_letterbox;
    QImage m_image;
    QString m_waitingFor; // the cache key of the load this view waits for, or empty
    QTimer* m_spin = nullptr;
    int m_spinAngle = 0;
};
