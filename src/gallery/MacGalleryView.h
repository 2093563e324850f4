#pragma once

#include "gallery/GalleryScreens.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class AppModel;
class GalleryCardGrid;
class GalleryErrorView;
class GalleryModel;
class GallerySelectionBar;
class GalleryStatsRow;
class QAction;
class QLabel;
class QMessageBox;
class QStackedWidget;

// The flights section: the gallery of the library's flights over its model. The first load shows only
// "Loading…"; then the filter bar's place, the statistics row and the cards in sections (or the error view
// while no flights are held), and in selection mode the selection bar. The player of an opened flight and the
// story editor of a new auto-story open inside the gallery; closing them shows the gallery as it was, with its
// selection, filters and scroll position, without a reload: the player tells it of the clip counts it saw and of
// a flight the server no longer has. "Refresh" (Ctrl+R) works while the gallery shows.
class MacGalleryView : public QWidget {
    Q_OBJECT
public:
    // The gallery of the session, on the shared settings and units preference.
    explicit MacGalleryView(AppModel& session, GalleryScreens screens = {}, QWidget* parent = nullptr);
    // The gallery of a given model; `signOut` is what "Log out" does.
    MacGalleryView(std::unique_ptr<GalleryModel> model, std::function<void()> signOut, GalleryScreens screens = {},
                   QWidget* parent = nullptr);
    ~MacGalleryView() override;

    GalleryModel& model() const { return *m_model; }
    // None until the gallery first has flights or an error to show: until then it shows only "Loading…", and
    // the window's first frame does not wait for the rest to be made.
    GalleryCardGrid* grid() const { return m_grid; }
    QAction* refreshAction() const { return m_refresh; }
    // The player or story editor shown in place of the gallery, if any.
    QWidget* destination() const { return m_destination; }
    // Puts the filter bar in its place above the statistics row (taking it over).
    void setFilterBar(QWidget* bar);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void buildContent();
    void connectModel();
    void updateContent();
    void updateTitle();
    void followOpened();
    void followAutoOpen();
    void showDestination(QWidget* screen);
    void closeDestination();
    void askDelete();
    void askReelLength();
    void showAlert(const QString& name, const QString& title, const std::optional<QString>& message,
                   std::function<void()> dismissed, QPointer<QMessageBox>& slot);

    std::unique_ptr<GalleryModel> m_model;
    std::function<void()> m_signOut;
    GalleryScreens m_screens;
    bool m_loadedOnce = false;

    QStackedWidget* m_pages = nullptr;
    QWidget* m_galleryPage = nullptr;
    QWidget* m_filterSlot = nullptr;
    GalleryStatsRow* m_stats = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_loadingView = nullptr;
    GalleryErrorView* m_errorView = nullptr;
    GalleryCardGrid* m_grid = nullptr;
    QWidget* m_map = nullptr;
    GallerySelectionBar* m_selectionBar = nullptr;
    QAction* m_refresh = nullptr;
    QPointer<QWidget> m_destination;

    QPointer<QMessageBox> m_deleteBox;
    QPointer<QMessageBox> m_lengthBox;
    QPointer<QMessageBox> m_deleteErrorBox;
    QPointer<QMessageBox> m_directErrorBox;
};
