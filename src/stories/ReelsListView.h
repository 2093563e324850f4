#pragma once

#include "library/StoryRecords.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class APIClient;
class Defaults;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class ReelsStore;
class StatusPage;
class StoryCardsGrid;

// The Stories section: header with the counts and the "Auto-story" and "New story" buttons, the loading, error,
// empty and card states, the story dialogs, and the story editor pushed inside it. Owns one ReelsStore, made
// from the client given here and shared with the editor it opens.
class ReelsListView : public QWidget {
    Q_OBJECT
public:
    ReelsListView(std::shared_ptr<const APIClient> client, Defaults& defaults, QWidget* parent = nullptr);
    explicit ReelsListView(std::shared_ptr<const APIClient> client, QWidget* parent = nullptr);

    const std::shared_ptr<ReelsStore>& store() const { return m_store; }
    StoryCardsGrid* cards() const { return m_cards; }
    // "loading", "error", "empty" or "cards": the body on show.
    QString bodyState() const;
    QString hubFilter() const;
    void setHubFilter(const QString& key);

    // The header's and the cards' actions; each opens its dialog (window-modal, never a nested loop).
    void beginNewStory();
    void beginAutoStory();
    void beginRename(const ProjectSummary& summary);
    void beginDelete(const ProjectSummary& summary);
    void watch(const RenderEntry& entry);
    void share(const RenderEntry& entry);
    // Pushes the story editor; going back returns to the list.
    void openStory(const ProjectSummary& summary);
    // The screen's refresh action (Ctrl+R).
    void refresh();
    QWidget* pushedEditor() const;
    // The screen's title; its window's while the list shows (the editor's story title while that shows).
    static QString title() { return QStringLiteral("Stories"); }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildBody();
    void updateFromStore();
    void applyTheme();
    void closeEditor();
    void autoStory(double target);

    std::shared_ptr<ReelsStore> m_store;
    Defaults& m_defaults;
    bool m_appeared = false;
    QStackedWidget* m_nav = nullptr;
    QStackedWidget* m_body = nullptr;
    StatusPage* m_errorPage = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_tagline = nullptr;
    QPushButton* m_autoButton = nullptr;
    QPushButton* m_newButton = nullptr;
    StoryCardsGrid* m_cards = nullptr;
    QPointer<QWidget> m_editor;
};
