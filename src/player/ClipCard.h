#pragma once

#include <QAbstractButton>
#include <QUrl>
#include <memory>

class APIClient;
class AuthedAsyncImage;

// One clip of the strip: the flight's thumbnail (16:9, rounded) with the clip's number, the sparkle badge
// of a suggestion and its length, then its name and its range. 158 points wide; the whole card is one
// button (clicked() is the tap).
//
//   auto* card = new ClipCard({i + 1, clip.label, clip.start, clip.end, clip.isAuto.value_or(false)},
//                             model.thumbURL(), model.client(), parent);
class ClipCard : public QAbstractButton {
    Q_OBJECT
public:
    struct Content {
        int index = 1;
        QString label;
        double start = 0;
        double end = 0;
        bool suggested = false;
        bool operator==(const Content&) const = default;
    };
    static constexpr int cardWidth = 158;

    ClipCard(Content content, QUrl thumbURL, std::shared_ptr<const APIClient> client, QWidget* parent = nullptr);

    const Content& content() const { return m_content; }
    AuthedAsyncImage* picture() const { return m_picture; }
    QRect pictureRect() const;

    // "Untitled" for an empty label; any other label as it is.
    static QString nameText(const QString& label);
    // "1:05 → 1:32"
    static QString rangeText(double start, double end);
    static QString lengthText(double start, double end);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Content m_content;
    AuthedAsyncImage* m_picture;
    QWidget* m_overlay;
};

// The dashed "New clip" tile that closes the strip's row; 120 points wide, as high as the row.
class NewClipSlot : public QAbstractButton {
    Q_OBJECT
public:
    explicit NewClipSlot(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {120, 130}; }
    QSize minimumSizeHint() const override { return {120, 60}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
