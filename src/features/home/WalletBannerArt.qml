import QtQuick
import Wallet

// The drawn illustration of a home banner slide: one of four abstract
// compositions of cards, bars, rules and circles in the accent blues, laid
// out on a 340 × 220 board scaled to fit. While its slide is active, on
// screen and reduce motion is off, it sways between a rest pose and a moved
// pose (5.8 s each way); otherwise it rests. Decoration only.
Item {
    id: art
    objectName: "bannerArt"

    // 0 deck, 1 ribbons, 2 mosaic, 3 stage (HomeBannerModel.Art).
    property int style: 0
    property bool active: false
    // 0 in the rest pose, 1 in the moved pose.
    readonly property real pose: motion.pose

    readonly property alias animating: motion.animating
    readonly property color sky: Qt.rgba(0.72, 0.86, 1.0, 1)
    readonly property color inkTop: Qt.rgba(0.68, 0.83, 1.0, 1)

    function between(rest, moved) { return rest + (moved - rest) * pose }

    Accessible.ignored: true
    // The drawings keep their own left and right in every language.
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    BannerArtMotion {
        id: motion
        active: art.active
        visible: seen.visible
    }
    ScrollVisibility {
        id: seen
        item: art
        threshold: 0.05
    }

    // It moves with every frame while it sways: over a cached page it is
    // drawn above the page's layer, so the layer is not drawn anew for it.
    UncachedContent {
        anchors.fill: parent
        overlay: KitHooks.uncachedOverlay

        Item {
            // Drawn in the overlay it no longer inherits the art's own
            // left and right.
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true

            Item {
                id: board
                width: 340
                height: 220
                anchors.centerIn: parent
                scale: Math.min(art.width / 340, art.height / 220)

                Loader {
                    anchors.fill: parent
                    sourceComponent: [deck, ribbons, mosaic, stage][Math.max(0, Math.min(3, art.style))]
                }
            }
        }
    }

    // --- building blocks ---------------------------------------------------

    // An element centred on its container, rotated about its own centre,
    // then shifted by (dx, dy).
    component Placed: Item {
        property real dx: 0
        property real dy: 0
        x: ((parent ? parent.width : 0) - width) / 2 + dx
        y: ((parent ? parent.height : 0) - height) / 2 + dy
        antialiasing: true
    }

    component Surface: Item {
        id: surface
        property bool bright: false
        ArtGradient {
            anchors.fill: parent
            radius: 15
            startColor: Theme.fade(Theme.blue, surface.bright ? 0.55 : 0.23)
            endColor: Theme.navy
        }
        Rectangle {
            anchors.fill: parent
            radius: 15
            color: "transparent"
            border.width: 1
            border.color: Theme.fade(Theme.blue, 0.45)
            antialiasing: true
        }
    }

    component Rule: Rectangle {
        property real strength: 0.8
        height: 4
        radius: 2
        color: Theme.fade(Theme.blue, strength)
    }

    component Ink: ArtGradient {
        startColor: art.inkTop
        midColor: Theme.action
        endColor: Theme.navy
    }

    // --- catalogue (deck) --------------------------------------------------
    Component {
        id: deck
        Item {
            Placed {
                width: 178; height: 130
                rotation: art.between(-9, -14)
                dx: -43; dy: art.between(15, 8)
                Surface { anchors.fill: parent }
            }
            Placed {
                width: 190; height: 139
                rotation: art.between(8, 3)
                dx: 22; dy: art.between(0, -8)
                Surface { anchors.fill: parent; bright: true }
                Column {
                    x: 19; y: 19
                    spacing: 14
                    Rule { width: 60; strength: 0.8 }
                    Row {
                        spacing: 8
                        Repeater {
                            model: 3
                            Item {
                                required property int index
                                width: 41
                                height: 66
                                Ink {
                                    anchors.bottom: parent.bottom
                                    width: 41
                                    height: 40 + 13 * parent.index
                                    radius: 8
                                }
                            }
                        }
                    }
                    Rule { width: 107; strength: 0.4 }
                }
            }
            Placed {
                width: pillRow.width + 28; height: pillRow.height + 28
                rotation: -6
                dx: 88; dy: art.between(73, 67)
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: Qt.rgba(1, 1, 1, 0.09)
                    border.width: 1
                    border.color: Theme.fade(Theme.blue, 0.4)
                    antialiasing: true
                }
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 5
                    Repeater {
                        model: 3
                        Rectangle { width: 22; height: 4; radius: 2; color: Qt.rgba(1, 1, 1, 0.7) }
                    }
                }
            }
        }
    }

    // --- plans (ribbons) ---------------------------------------------------
    Component {
        id: ribbons
        Item {
            Placed {
                width: 278; height: 170
                rotation: -6
                Rectangle {
                    anchors.fill: parent
                    radius: 17
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.fade(Theme.blue, 0.16)
                    antialiasing: true
                }
            }
            Placed {
                width: 3 * 73 + 2 * 13; height: 142 + 11
                rotation: art.between(3, -1)
                Row {
                    anchors.bottom: parent.bottom
                    spacing: 13
                    Repeater {
                        model: 3
                        Item {
                            id: plan
                            required property int index
                            width: 73
                            height: 142 - 16 * index
                            anchors.bottom: parent.bottom
                            transform: Translate { y: art.between(0, -(3 + 4 * plan.index)) }
                            Surface { anchors.fill: parent; bright: plan.index === 2 }
                            Rule { x: 12; y: 12; width: 24 + 7 * plan.index; strength: 0.8 }
                            Ink {
                                x: 12
                                width: 49
                                height: 56 - 17 * plan.index
                                radius: 5
                                anchors.bottom: lowerRule.top
                                anchors.bottomMargin: 13
                            }
                            Rule { id: lowerRule; x: 12; width: 29; strength: 0.4; anchors.bottom: parent.bottom; anchors.bottomMargin: 12 }
                        }
                    }
                }
            }
            Placed {
                width: 214; height: 1
                rotation: -12
                dy: -66
                Rectangle { anchors.fill: parent; color: Theme.fade(Theme.blue, 0.5) }
            }
        }
    }

    // --- workspace (mosaic) ------------------------------------------------
    Component {
        id: mosaic
        Item {
            Placed {
                width: 258; height: 156
                rotation: art.between(-6, -2)
                dx: -9; dy: -8
                Surface { anchors.fill: parent }
                Column {
                    x: 17; y: 17
                    width: parent.width - 34
                    spacing: 14
                    Row {
                        spacing: 5
                        Repeater {
                            model: 3
                            Rectangle { width: 5; height: 5; radius: 2.5; color: Theme.fade(Theme.blue, 0.5) }
                        }
                    }
                    Row {
                        spacing: 15
                        Column {
                            width: 43
                            spacing: 12
                            Rule { width: 35; strength: 0.4 }
                            Rule { width: 27; strength: 0.4 }
                            Rule { width: 32; strength: 0.4 }
                            Rule { width: 21; strength: 0.4 }
                        }
                        Column {
                            id: wide
                            width: 258 - 34 - 43 - 15
                            spacing: 8
                            Ink { width: wide.width; height: 38; radius: 7 }
                            Row {
                                spacing: 8
                                Repeater {
                                    model: 3
                                    Rectangle {
                                        width: (wide.width - 16) / 3
                                        height: 45
                                        radius: 6
                                        color: Theme.fade(Theme.blue, 0.3)
                                        antialiasing: true
                                    }
                                }
                            }
                        }
                    }
                }
            }
            Placed {
                width: 77; height: 127
                rotation: art.between(10, 5)
                dx: 110; dy: art.between(43, 34)
                Surface { anchors.fill: parent; bright: true }
                Column {
                    x: 14; y: 14
                    spacing: 11
                    Rule { width: 25; strength: 0.8 }
                    Ink { width: 49; height: 46; radius: 7 }
                    Rule { width: 36; strength: 0.4 }
                    Rule { width: 26; strength: 0.4 }
                }
            }
        }
    }

    // --- poster (stage) ----------------------------------------------------
    Component {
        id: stage
        Item {
            Placed {
                width: 254; height: 157
                rotation: -10
                dx: -8; dy: 6
                Surface { anchors.fill: parent }
            }
            Placed {
                width: 254; height: 157
                rotation: art.between(6, 2)
                dy: art.between(0, -6)
                Item {
                    id: screen
                    anchors.fill: parent
                    layer.enabled: true
                    layer.smooth: true
                    layer.effect: RoundClip { radius: 18 }

                    Ink { anchors.fill: parent; radius: 18 }
                    Placed {
                        width: 128; height: 128
                        dx: art.between(89, 69); dy: art.between(-50, -39)
                        Rectangle { anchors.fill: parent; radius: 64; color: art.sky; antialiasing: true }
                    }
                    Placed {
                        width: 300; height: 61
                        rotation: -32
                        dx: -26; dy: 48
                        Rectangle { anchors.fill: parent; radius: 30.5; color: Theme.navy; antialiasing: true }
                    }
                    Placed {
                        width: 300; height: 47
                        rotation: -32
                        dx: 62; dy: 87
                        Rectangle { anchors.fill: parent; radius: 23.5; color: Theme.blue; antialiasing: true }
                    }
                    Placed {
                        // A 15 pt line centred on a 68 pt circle.
                        width: 83; height: 83
                        dx: -48; dy: -10
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: "transparent"
                            border.width: 15
                            border.color: Qt.rgba(1, 1, 1, 0.7)
                            antialiasing: true
                        }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 18
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.4)
                    antialiasing: true
                }
            }
            Placed {
                width: captionRow.width; height: 4
                dx: -13; dy: 103
                Row {
                    id: captionRow
                    spacing: 8
                    Rule { width: 70; strength: 0.8 }
                    Rule { width: 22; strength: 0.4 }
                    Rule { width: 22; strength: 0.4 }
                }
            }
        }
    }
}
