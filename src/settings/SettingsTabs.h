#pragma once

#include "core/TaskSet.h"

#include <QCoro/QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class Defaults;
class IngestQueue;
class IngestQueueOwner;
class PlaybackQuality;
class QAbstractButton;
class QCheckBox;
class QFileDialog;
class QLabel;
class QPushButton;
class QRadioButton;
class ThemeManager;
class UnitsPref;

// The Import tab: place names, keeping processed files, and the Pending folder's size with "Clear", which asks
// first and is not offered while an import runs.
class ImportTab : public QWidget {
    Q_OBJECT
public:
    // `owner` (may be null) holds the import queue whose rows follow a Clear.
    ImportTab(Defaults& defaults, IngestQueueOwner* owner, QWidget* parent = nullptr);

    qint64 pendingBytes() const { return m_pendingBytes; }
    // Measures the Pending folder again.
    void measure();
    // The queue whose run disables Clear and whose rows drop with their folders; the owner's current one unless
    // set here.
    void watchQueue(IngestQueue* queue);
    QMessageBox* confirmation() const { return m_confirm; }
    // The confirmation's text for `waiting` flights not yet uploaded.
    static QString clearMessage(int waiting);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool importRuns() const;
    void updateClear();
    void askClear();
    void clear();

    Defaults& m_defaults;
    IngestQueueOwner* m_owner;
    QPointer<IngestQueue> m_queue;
    qint64 m_pendingBytes = 0;
    QCheckBox* m_geocode = nullptr;
    QCheckBox* m_keep = nullptr;
    QLabel* m_size = nullptr;
    QPushButton* m_clear = nullptr;
    QPointer<QMessageBox> m_confirm;
};

// The Export tab: the folder cut clips are saved to, and the default cut mode.
class ExportTab : public QWidget {
    Q_OBJECT
public:
    explicit ExportTab(Defaults& defaults, QWidget* parent = nullptr);

    // "~/Videos/Altivarden": what the button reads before a folder was chosen. Nothing is made there.
    static QString defaultFolderTitle();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Opens the folder panel window-modal; a chosen folder is stored for the cut window and named on the button.
    void choose();
    QCoro::Task<void> runPanel(QFileDialog* panel);

    Defaults& m_defaults;
    QPointer<QFileDialog> m_panel;
    QPushButton* m_folder = nullptr;
    QRadioButton* m_accurate = nullptr;
    QRadioButton* m_fast = nullptr;
    TaskSet m_tasks; // last, so it goes first
};

// The Appearance tab: theme, full-quality playback and metric units, each stored the moment it changes.
class AppearanceTab : public QWidget {
    Q_OBJECT
public:
    AppearanceTab(ThemeManager& themes, PlaybackQuality& quality, UnitsPref& units, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void showPref();

    ThemeManager& m_themes;
    QList<QRadioButton*> m_themeRows;
};
