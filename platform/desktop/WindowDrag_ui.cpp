/*
 * Hands the moving or sizing of a window over to the window manager through GTK. BeginWindowDrag
 * checks the native widget, chooses between the move and the resize call and has EdgeOf translate
 * the grabbed side for the latter.
 */
#include "platform/desktop/WindowDrag_ui.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

namespace platform {

namespace {

GdkWindowEdge EdgeOf(EWindowDrag drag) {
    switch (drag) {
    case EWindowDrag::Left: return GDK_WINDOW_EDGE_WEST;
    case EWindowDrag::Right: return GDK_WINDOW_EDGE_EAST;
    case EWindowDrag::Bottom: return GDK_WINDOW_EDGE_SOUTH;
    case EWindowDrag::TopLeft: return GDK_WINDOW_EDGE_NORTH_WEST;
    case EWindowDrag::TopRight: return GDK_WINDOW_EDGE_NORTH_EAST;
    case EWindowDrag::BottomLeft: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case EWindowDrag::BottomRight: return GDK_WINDOW_EDGE_SOUTH_EAST;
    case EWindowDrag::Move: break;
    }
    // BeginWindowDrag takes Move down its other branch, so this value only gives the function a
    // result on every path.
    return GDK_WINDOW_EDGE_SOUTH_EAST;
}

}  // namespace

bool BeginWindowDrag(wxTopLevelWindow* pWnd, EWindowDrag drag, int xScreen, int yScreen) {
    if (!pWnd) return false;
    GtkWidget* pWidget = static_cast<GtkWidget*>(pWnd->GetHandle());
    // GTK needs the native window for the drag, and that exists only once the widget is realized.
    if (!pWidget || !GTK_IS_WINDOW(pWidget) || !gtk_widget_get_realized(pWidget)) return false;
    // The press being handled gives the time the window manager checks the drag against.
    guint32 nTime = gtk_get_current_event_time();
    constexpr gint kLeftButton = 1;
    if (drag == EWindowDrag::Move)
        gtk_window_begin_move_drag(GTK_WINDOW(pWidget), kLeftButton, xScreen, yScreen, nTime);
    else
        gtk_window_begin_resize_drag(GTK_WINDOW(pWidget), EdgeOf(drag), kLeftButton, xScreen,
                                     yScreen, nTime);
    // True means the request was made; GTK does not tell whether the window manager took it up.
    return true;
}

}  // namespace platform
