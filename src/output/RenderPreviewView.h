#pragma once

#include "kit/CardSurface.h"
#include "output/OutputServices.h"
#include "output/RenderPreviewModel.h"

#include <QDialog>
#include <memory>

class APIClient;
class Divider;
class FillButton;
class IPlayer;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QScrollArea;
class RoundedVideoFrame;
class SheetDismissToolbar;

// The sheet "Create · <title>": the render options (music, sync, format, overlay) and Create, the progress of
// the story's render job, the note of a failure, and the finished video with its summary and warnings. It
// draws its RenderPreviewModel; the model's start task begins when the sheet is first shown and ends with it.
//
//   auto* sheet = new RenderPreviewView(client, id, title, vertical, window);
//   sheet->setAttribute(Qt::WA_DeleteOnClose);
//   sheet->open();
class RenderPreviewView : public QDialog {
    Q_OBJECT
public:
    RenderPreviewView(std::shared_ptr<const APIClient> client, const QString& reelId, const QString& reelTitle,
                      bool storyVertical, QWidget* parent = nullptr, OutputServices services = OutputServices::system(),
                      RenderPreviewModel::Options options = {});
    ~RenderPreviewView() override;

    RenderPreviewModel& model() const { return *m_model; }
    IPlayer* player() const { return m_player.get(); }

    QComboBox* musicPicker() const { return m_music; }
    QComboBox* syncPicker() const { return m_sync; }
    QComboBox* formatPicker() const { return m_format; }
    QCheckBox* hudToggle() const { return m_hud; }
    QWidget* hudRow() const { return m_hudRow; }
    QLabel* hudDetail() const { return m_hudDetail; }
    QLabel* verticalNote() const { return m_verticalNote; }
    FillButton* createButton() const { return m_create; }
    QWidget* progressCard() const { return m_progressCard; }
    QProgressBar* progressBar() const { return m_bar; }
    FillButton* saveButton() const { return m_save; }
    QLabel* progressLine() const { return m_progressLine; }
    QLabel* noteLabel() const { return m_note; }
    QWidget* resultCard() const { return m_resultCard; }
    RoundedVideoFrame* videoFrame() const { return m_video; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* staleLabel() const { return m_stale; }
    QLabel* errorLabel() const { return m_error; }
    SheetDismissToolbar* toolbar() const { return m_toolbar; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildOptions(QWidget* parent);
    QWidget* buildProgress(QWidget* parent);
    QWidget* buildResult(QWidget* parent);
    QWidget* pickerRow(const QString& label, QComboBox* picker, QWidget* parent);
    void refresh();
    void refreshTracks();
    void applyTheme();
    void replaceVideo(const QUrl& url);
    void playMuted();
    void stop();

    std::shared_ptr<const APIClient> m_client;
    std::shared_ptr<RenderPreviewModel> m_model;
    OutputServices m_services;
    std::unique_ptr<IPlayer> m_player;

    QWidget* m_content = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_intro = nullptr;
    CardFrame* m_options = nullptr;
    QList<QLabel*> m_rowLabels;
    QList<Divider*> m_dividers;
    QComboBox* m_music = nullptr;
    QComboBox* m_sync = nullptr;
    QWidget* m_formatBlock = nullptr;
    QComboBox* m_format = nullptr;
    QLabel* m_verticalNote = nullptr;
    QWidget* m_hudRow = nullptr;
    QLabel* m_hudLabel = nullptr;
    QLabel* m_hudDetail = nullptr;
    QCheckBox* m_hud = nullptr;
    FillButton* m_create = nullptr;
    bool m_createHadFocus = false; // the keyboard was on Create when it went busy
    bool m_wasRendering = false;   // as last shown, so that the end of a render is said once
    bool m_wasStarting = false;    // likewise for a refused Create
    bool m_wasDownloading = false; // and a failed download
    CardFrame* m_progressCard = nullptr;
    QProgressBar* m_bar = nullptr;
    FillButton* m_save = nullptr;
    QLabel* m_progressLine = nullptr;
    QLabel* m_note = nullptr;
    CardFrame* m_resultCard = nullptr;
    RoundedVideoFrame* m_video = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_stale = nullptr;
    QLabel* m_error = nullptr;
    SheetDismissToolbar* m_toolbar = nullptr;
};
