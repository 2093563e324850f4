#pragma once

#include "clips/ClipRange.h"
#include "clips/TrimInput.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class APIClient;
class ClipFilmstripView;
#include "platform/IPlayer.h"
class LightboxEngine;
class QLabel;
class QLayout;

namespace LightboxParts {
class VideoArea;
}

// The sheet in which one story item is trimmed: it loops the item's range of its flight's proxy video, muted,
// with the trim filmstrip under the player and the in point, out point, length and change of length read out.
// Every finished handle drag is reported through `onChange` at once (there is no save button); a scrub never is,
// nor is closing. Space pauses and resumes; Escape and the close button close the sheet.
class TrimSheetView : public QDialog {
    Q_OBJECT
public:
    static constexpr double minClip = 0.5;
    static constexpr QSize minimumSheetSize{820, 600};

    // `player` defaults to an MpvPlayer.
    TrimSheetView(TrimInput input, std::shared_ptr<const APIClient> client,
                  std::function<void(double start, double end)> onChange, QWidget* parent = nullptr,
                  std::unique_ptr<IPlayer> player = nullptr);
    ~TrimSheetView() override;

    LightboxEngine* engine() const { return m_engine; }
    ClipFilmstripView* filmstrip() const { return m_filmstrip; }
    // The draft when there is one, else the range the sheet opened with.
    ClipRange currentRange() const;

    // "Trim · label", or "Trim · Untitled clip".
    static QString titleText(const QString& label);
    // The change of length: "(+1.5s)", "(−0.8s)", or empty below 0.05 s.
    static QString changeText(double change);

    void togglePlayback();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* makeReadouts();
    void updateReadouts();

    TrimInput m_input;
    std::shared_ptr<const APIClient> m_client;
    std::function<void(double, double)> m_onChange;
    LightboxEngine* m_engine;
    LightboxParts::VideoArea* m_videoArea = nullptr;
    ClipFilmstripView* m_filmstrip = nullptr;
    QLabel* m_in = nullptr;
    QLabel* m_out = nullptr;
    QLabel* m_length = nullptr;
    QLabel* m_change = nullptr;
    std::function<void()> m_applyTheme;
    bool m_opened = false;
};
