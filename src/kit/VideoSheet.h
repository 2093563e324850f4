#pragma once

#include <QDialog>

class QAbstractButton;
class QVBoxLayout;
class RoundedVideoFrame;
class SheetDismissToolbar;

// A sheet that plays a video while it is open: a column on the screen's background that starts with a rounded
// video frame, above the "Done" bar. Showing the sheet starts the playback and hiding it stops it; the window
// system's own hide and show (minimising) is not the sheet closing and opening again, and does neither.
// The video's play button takes Space and Return and says what it did.
class VideoSheet : public QDialog {
    Q_OBJECT
public:
    RoundedVideoFrame* videoFrame() const { return m_video; }
    SheetDismissToolbar* toolbar() const { return m_toolbar; }

protected:
    // The column has margins of 16 and `spacing` between its rows.
    VideoSheet(int spacing, QWidget* parent);

    QWidget* content() const { return m_content; }
    QVBoxLayout* column() const { return m_column; }
    // Lays the sheet out as the column above the "Done" bar, once the column is complete.
    void installToolbar();

    virtual void startPlayback() = 0;
    virtual void stopPlayback() = 0;
    // Paints the column's background; an override calls it first.
    virtual void applyTheme();

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    RoundedVideoFrame* m_video = nullptr;
    SheetDismissToolbar* m_toolbar = nullptr;
};
