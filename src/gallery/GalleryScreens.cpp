/*
 * Supplies the gallery's default map destination: a map view built over the model.
 */
#include "gallery/GalleryScreens.h"
#include "gallery/GalleryMapView.h"

QWidget* makeGalleryMap(GalleryModel& model)
{
    return new GalleryMapView(model);
}
