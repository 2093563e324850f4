#pragma once

#include <QString>
#include <QWidget>

class IPlayer;
class LoginHeroCard;

// The top of the sign-in page: the looping, muted hero card with the brand and tagline, then three short
// feature rows. At most 420 wide. It handles no clicks itself: the sign-in screen's triple click reaches it
// through the card.
class LoginWelcome : public QWidget {
    Q_OBJECT
public:
    // The hero card's poster and video files; an empty path (or a file that does not load) leaves its layer
    // out. The video is a file on disk or one of the application's resources.
    struct HeroMedia {
        QString poster;
        QString video;

        // The poster and video that come with the application, as resources.
        static HeroMedia bundled();
        // The video as a file on disk, which the player reads itself: a resource is copied into the cache folder
        // once, when the loop first starts rather than before the window's first paint; empty when that fails.
        static QString playableFile(const QString& video);
    };

    explicit LoginWelcome(const HeroMedia& media = HeroMedia::bundled(), QWidget* parent = nullptr);

    // The looping player of the hero card; none without a video, and none until the card was first painted.
    IPlayer* heroPlayer() const;
    QWidget* heroCard() const;

    static QString heroAccessibleName();

private:
    LoginHeroCard* m_card = nullptr;
};
