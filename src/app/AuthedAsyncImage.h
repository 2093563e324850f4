#pragma once

#include "kit/BusyIndicator.h"
#include "library/AuthedImage.h"

#include <QColor>
#include <QImage>
#include <QUrl>
#include <QWidget>
#include <memory>

class APIClient;

// Shows an AuthedImage: it always takes a 16:9 box and shows a white spinner while it waits for its first picture.
// A load runs while the view is shown; one that fails keeps what the view showed (a warning sign in place of the
// spinner when it had no picture yet) and is tried again the next time the view is shown or given an address.
class AuthedAsyncImage : public QWidget {
    Q_OBJECT
public:
    AuthedAsyncImage(std::shared_ptr<const APIClient> client, QUrl url, bool letterbox, QWidget* parent = nullptr);
    ~AuthedAsyncImage() override;

    const QUrl& url() const { return m_source->url(); }
    // A new address starts a new load when shown; the previous picture stays until the new one is in hand.
    void setUrl(const QUrl& url);
    bool letterbox() const { return m_letterbox; }
    // True: the whole picture inside the box, with bands of the placeholder colour; false: fill and crop.
    void setLetterbox(bool letterbox);
    const QImage& image() const { return m_source->image(); }
    // Waiting for a load of the current address.
    bool isLoading() const { return m_source->isLoading(); }
    // The last load ended without a picture.
    bool hasFailed() const { return m_failed; }
    // Why, while it has failed.
    const ByteReader::Failure& failure() const { return m_source->failure(); }
    bool isSpinning() const { return m_spin.isRunning(); }

    // The colour behind a letterboxed picture: sRGB 11, 18, 36.
    static QColor placeholderColor();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    // A picture for the current address is in hand.
    void imageChanged();
    // The load of the current address ended without a picture.
    void failed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QRect box() const;
    void load();

    AuthedImage* m_source;
    bool m_letterbox;
    BusyIndicator::Ticker m_spin;
    bool m_failed = false;
};
