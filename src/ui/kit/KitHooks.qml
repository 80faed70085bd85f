pragma Singleton
import QtQuick

// Views of other parts that kit components show inside themselves, set once
// at start by their owners:
//     KitHooks.headerControls = headerControlsComponent  // PageHeading's controls
//     KitHooks.uncachedOverlay = item  // where UncachedContent draws, above
//                                      // the page's cached layer (null: in place)
// While one is unset the kit draws nothing in its place.
QtObject {
    property Component headerControls: null
    property Item uncachedOverlay: null
}
