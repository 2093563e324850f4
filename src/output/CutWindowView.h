#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <limits>
#include <optional>

class CutFlowModel;
class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QStackedLayout;
class QTableWidget;
class QToolBar;
class QToolButton;

// The "Cut Story Clips" window's content: the story list, or the plan of the selected story with its folders,
// options, prompts, clip table, story-video bar, footer and toolbar. It shows the model and calls its actions.
class CutWindowView : public QWidget {
    Q_OBJECT
public:
    explicit CutWindowView(CutFlowModel* model, QWidget* parent = nullptr);
    ~CutWindowView() override;

    CutFlowModel* model() const { return m_model; }

    // "Cut 3 Clips", "Cut 1 Clip" or "Make Story Video".
    QString runButtonText() const;
    // "5 clips · 2 ready · 1 done".
    QString footerText() const;
    // "0:12 → 0:19  (7.0s)".
    static QString rangeText(std::optional<double> start, std::optional<double> end);
    // The words beside the story video's bar for a progress (0 to 1): "Making the story video… 42%" where the
    // bar's line has room, "Story video… 42%" where it has not.
    QString stitchText(double progress) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildListPage();
    QWidget* buildPlanPage();
    QWidget* buildOptionsBar();
    QWidget* buildPrompt(QWidget** holder, const QString& objectName, QLabel** label, const QString& icon,
                         QPushButton** button, const QString& buttonText);
    QWidget* buildStoryBar();
    QWidget* buildFooter();
    void applyTheme();
    void chooseStory(QListWidgetItem* item);

    void refreshMode();
    void refreshList();
    void colourStoryRows();
    void refreshTable();
    void refreshRow(int index);
    void fitLabelColumn();
    // A failure's row as high as its reason's lines in the status column.
    void fitRowHeight(int index);
    void refreshCounts();
    void refreshFolders();
    void refreshOptions();
    void refreshTracks();
    void refreshStitch();
    void fitStoryState(int room);
    void showRevealUnanswered(const QString& folder);
    void refreshRunning();
    void refreshError();
    // The row as the pilot hears it: its label, with its number where it has none or shares it with another row.
    QString rowName(int index) const;
    // Says `text` once the other changes of this pass are known, in one announcement with them, so that a reader
    // that reads an announcement when it comes to it never hears a later one in its place.
    void speak(const QString& text);
    void speakPending();

    QPointer<CutFlowModel> m_model;
    QStackedLayout* m_pages = nullptr;
    QWidget* m_listPage = nullptr;
    QWidget* m_planPage = nullptr;
    QListWidget* m_list = nullptr;
    QStringList m_shownReels; // the stories the list shows, by identifier, in its order
    QWidget* m_empty = nullptr;

    QToolBar* m_toolbar = nullptr;
    QAction* m_back = nullptr;
    QAction* m_runAction = nullptr;
    QAction* m_stopAction = nullptr;

    QPushButton* m_originals = nullptr;
    QPushButton* m_saveTo = nullptr;
    QButtonGroup* m_mode = nullptr;
    QCheckBox* m_force = nullptr;
    QLabel* m_indexed = nullptr;

    QWidget* m_savePrompt = nullptr;
    QWidget* m_missingPrompt = nullptr;
    QLabel* m_missingLabel = nullptr;
    QLabel* m_saveLabel = nullptr;
    QPushButton* m_chooseSave = nullptr;
    QPushButton* m_searchAnother = nullptr;

    QTableWidget* m_table = nullptr;

    QWidget* m_storyBar = nullptr;
    QCheckBox* m_makeStory = nullptr;
    QComboBox* m_music = nullptr;
    QCheckBox* m_vertical = nullptr;
    QWidget* m_stitchRunning = nullptr;
    QProgressBar* m_stitchBar = nullptr;
    QLabel* m_stitchPercent = nullptr;
    QWidget* m_stitchDone = nullptr;
    QWidget* m_stitchFailed = nullptr;
    QLabel* m_stitchFailedText = nullptr;
    QLabel* m_stitchDoneIcon = nullptr;
    QLabel* m_stitchFailedIcon = nullptr;
    // The room the options leave the story video's state on their line.
    int m_stateRoom = std::numeric_limits<int>::max();

    QWidget* m_footer = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_toolProblem = nullptr;
    QPushButton* m_reveal = nullptr;

    QPointer<QMessageBox> m_alert;

    QStringList m_toSpeak;
    bool m_wasRunning = false;
    int m_cutInRun = 0;
    int m_failedInRun = 0;
    // As last shown, so that a new story video's result and a new count of missing originals are said once.
    int m_stitchShown = 0;
    int m_missingShown = 0;
};
