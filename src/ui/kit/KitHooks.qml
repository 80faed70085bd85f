pragma Singleton
import QtQuick

// Views of other parts that kit components show inside themselves, set once
// at start by their owners:
//     KitHooks.headerControls = headerControlsComponent  // PageHeading's controls
// While one is unset the kit draws nothing in its place.
QtObject {
    property Component headerControls: null
}
