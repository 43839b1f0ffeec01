import QtQuick
import Olvo

// The page of one series. SeriesDetailScreenState decides everything; this
// view lays out its state: a spinner while loading, the error view with
// Retry, or the hero (backdrop, chip, title, badges, actions), the plot and
// cast, the season pills and the episode rows.
FocusScope {
    id: root
    // Route property: the series item.
    property var series: ({})
    // A state made elsewhere (tests); otherwise the page runs its own.
    property var injectedState: null
    readonly property var ctl: injectedState ? injectedState : own
    readonly property real heroHeight: Math.max(260, Math.min(400, root.height * 0.52))

    focus: true
    // The page mirrors as a whole: items placed by anchors, texts that span a
    // width with their alignment set (an unset one follows the words' own
    // direction), and items in a column held to its start side.
    LayoutMirroring.enabled: L10n.rightToLeft
    LayoutMirroring.childrenInherit: true

    SeriesDetailScreenState {
        id: own
        series: root.series
        provider: typeof appProvider !== "undefined" ? appProvider : null
    }

    Component.onCompleted: {
        root.ctl.setRightToLeft(L10n.rightToLeft)
        root.ctl.setKeyNode(keys)
        if (!root.injectedState) {
            own.attachRoute(root)
            own.start()
        }
        keys.forceActiveFocus()
    }
    Keys.onPressed: (event) => {
        event.accepted = root.ctl.onKey(event.isAutoRepeat ? 2 : 0, event.key, event.nativeScanCode)
    }
    Keys.onReleased: (event) => {
        if (!event.isAutoRepeat)
            event.accepted = root.ctl.onKey(1, event.key, event.nativeScanCode)
    }

    Connections {
        target: root.ctl
        function onScrollRequested(target, index) {
            if (target === 0)
                list.scrollTo(0, 240)
            else if (target === 1)
                list.scrollTo(seasonBlock.y + seasonBlock.height / 2 - list.height / 2, 220)
            else if (target === 2)
                pills.reveal(index)
            else if (target === 3)
                list.revealEpisode(index)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.brandBackground
    }

    Item {
        id: keys
        objectName: "seriesKeys"
        anchors.fill: parent
        focus: true
    }

    TvRouteBackHandler { }

    // ---------------------------------------------------------- loading and error

    BusyIndicatorRing {
        objectName: "seriesLoading"
        anchors.centerIn: parent
        visible: root.ctl.loading
    }

    Column {
        objectName: "seriesError"
        visible: !root.ctl.loading && root.ctl.hasError
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 560)
        spacing: 18
        OlvoIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: "error"
            color: Theme.brandAccent
            size: Theme.displayLarge.pixelSize
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.text
            font: Theme.body
            text: root.ctl.errorText
        }
        Rectangle {
            objectName: "seriesRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            width: retryText.implicitWidth + 48
            height: 44
            radius: 22
            color: Theme.brandAccent
            Text {
                id: retryText
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: L10n.s.text("retry")
                color: Theme.onPrimary
                font: Theme.label
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.ctl.reload()
            }
        }
    }

    // ---------------------------------------------------------- content

    Flickable {
        id: list
        objectName: "seriesContent"
        visible: !root.ctl.loading && !root.ctl.hasError
        anchors.fill: parent
        contentWidth: width
        contentHeight: body.height + 28
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        function scrollTo(y, ms) {
            const target = Math.max(0, Math.min(y, contentHeight - height))
            scroller.duration = Motion.calm ? 0 : ms
            scroller.to = target
            scroller.restart()
        }
        function revealEpisode(index) {
            const row = episodeRepeater.itemAt(index)
            if (!row)
                return
            const y = episodesColumn.y + row.y
            list.scrollTo(y - list.height * 0.3, 200)
        }
        NumberAnimation {
            id: scroller
            target: list
            property: "contentY"
            easing.type: Easing.OutCubic
        }

        Column {
            id: body
            width: list.width

            // Hero.
            Item {
                id: hero
                width: parent.width
                height: root.heroHeight
                Rectangle {
                    anchors.fill: parent
                    color: Theme.surface
                }
                CachedImage {
                    objectName: "seriesBackdrop"
                    anchors.fill: parent
                    url: root.ctl.heroUrl
                    type: "series"
                    headers: root.ctl.heroHeaders
                    decodeWidth: root.ctl.heroMemWidth
                    fadeInMs: 200
                }
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: Theme.alpha(Theme.brandBackground, 0.2) }
                        GradientStop { position: 1.0; color: Theme.brandBackground }
                    }
                }
                // Back button.
                Rectangle {
                    objectName: "seriesBack"
                    anchors.left: parent.left
                    anchors.leftMargin: 24
                    y: 24
                    width: 40
                    height: 40
                    radius: 20
                    color: Theme.alpha(Theme.background, 0.6)
                    border.width: root.ctl.zone === 0 ? 2 : 0
                    border.color: Theme.brandAccent
                    OlvoIcon {
                        anchors.centerIn: parent
                        icon: "back"
                        color: Theme.text
                        size: Theme.title.pixelSize
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: root.ctl.tapBack()
                    }
                }
                AppStatusCluster {
                    anchors.right: parent.right
                    anchors.rightMargin: 24
                    y: 28
                    windowWidth: root.width
                }
                Column {
                    anchors.left: parent.left
                    anchors.leftMargin: 40
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 24
                    width: Math.min(parent.width - 80, 760)
                    spacing: 10
                    Rectangle {
                        objectName: "seriesChip"
                        anchors.left: parent.left
                        width: chipText.implicitWidth + 20
                        height: chipText.implicitHeight + 8
                        radius: 6
                        color: Theme.alpha(Theme.brandAccent, 0.25)
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: root.ctl.chip
                            color: Theme.text
                            font: Theme.caption
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    Text {
                        objectName: "seriesTitle"
                        width: parent.width
                        horizontalAlignment: Text.AlignLeft
                        textFormat: Text.PlainText
                        text: root.ctl.title
                        color: Theme.text
                        font: Theme.displayLarge
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                    }
                    Row {
                        objectName: "seriesBadges"
                        anchors.left: parent.left
                        spacing: 8
                        Repeater {
                            model: root.ctl.badges
                            Rectangle {
                                id: badge
                                required property string modelData
                                required property int index
                                width: badgeRow.implicitWidth + 16
                                height: badgeText.implicitHeight + 6
                                radius: 4
                                color: Theme.alpha(Theme.surface, 0.8)
                                Row {
                                    id: badgeRow
                                    anchors.centerIn: parent
                                    spacing: 4
                                    OlvoIcon {
                                        visible: badge.index === 0 && root.ctl.ratingBadge
                                        anchors.verticalCenter: parent.verticalCenter
                                        icon: "star"
                                        color: Theme.secondaryText
                                        size: Theme.caption.pixelSize
                                    }
                                    Text {
                                        id: badgeText
                                        anchors.verticalCenter: parent.verticalCenter
                                        textFormat: Text.PlainText
                                        text: badge.modelData
                                        color: Theme.secondaryText
                                        font: Theme.caption
                                    }
                                }
                            }
                        }
                    }
                    Row {
                        objectName: "seriesActions"
                        anchors.left: parent.left
                        spacing: 12
                        Repeater {
                            model: 3
                            Rectangle {
                                id: action
                                required property int index
                                readonly property bool focusedAction: root.ctl.zone === 1 && root.ctl.actionIndex === index
                                width: (index === 2 ? actionIcon.width : actionText.implicitWidth) + 40
                                height: 48
                                radius: 24
                                color: index === 0 ? Theme.brandAccent : Theme.alpha(Theme.surface, 0.9)
                                border.width: focusedAction ? 2 : 0
                                border.color: Theme.text
                                scale: focusedAction ? 1.04 : 1.0
                                Behavior on scale {
                                    enabled: !Motion.calm
                                    NumberAnimation { duration: 120; easing.type: Easing.OutCubic }
                                }
                                Text {
                                    id: actionText
                                    visible: action.index !== 2
                                    anchors.centerIn: parent
                                    textFormat: Text.PlainText
                                    text: action.index === 0 ? root.ctl.primaryLabel
                                          : action.index === 1 ? L10n.s.text("playFromStart") : ""
                                    color: action.index === 0 ? Theme.onPrimary : Theme.text
                                    font: Theme.label
                                }
                                OlvoIcon {
                                    id: actionIcon
                                    objectName: "seriesFavoriteIcon"
                                    visible: action.index === 2
                                    anchors.centerIn: parent
                                    icon: root.ctl.favorite ? "heart" : "heart_outline"
                                    color: root.ctl.favorite ? Theme.brandAccent : Theme.text
                                    size: 18
                                }
                                MouseArea {
                                    anchors.fill: parent
                                    onClicked: root.ctl.tapAction(action.index)
                                }
                            }
                        }
                    }
                }
            }

            // Plot and cast.
            Column {
                x: 40
                width: parent.width - 80
                spacing: 8
                topPadding: 16
                visible: root.ctl.plot.length > 0 || root.ctl.castLine.length > 0
                Text {
                    objectName: "seriesPlot"
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    visible: text.length > 0
                    textFormat: Text.PlainText
                    text: root.ctl.plot
                    color: Theme.secondaryText
                    font: Theme.body
                    wrapMode: Text.WordWrap
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignLeft
                    visible: text.length > 0
                    textFormat: Text.PlainText
                    text: root.ctl.castLine
                    color: Theme.mutedText
                    font: Theme.caption
                    wrapMode: Text.WordWrap
                }
            }

            // Season pills.
            Item {
                id: seasonBlock
                width: parent.width
                height: root.ctl.seasonRow ? 72 : 0
                visible: root.ctl.seasonRow
                ListView {
                    id: pills
                    objectName: "seriesSeasons"
                    x: 40
                    y: 16
                    width: parent.width - 80
                    height: 44
                    orientation: ListView.Horizontal
                    spacing: 10
                    clip: true
                    interactive: true
                    model: root.ctl.seasonLabels
                    // The pill to the middle of the row (or as near as the
                    // row's ends allow): the view places it to find where it
                    // goes, in either direction and with pills not made yet,
                    // and the row glides there from where it was.
                    function reveal(index) {
                        if (index < 0 || index >= count)
                            return
                        const from = pills.contentX
                        pills.positionViewAtIndex(index, ListView.Center)
                        const to = pills.contentX
                        pills.contentX = from
                        pillScroller.duration = Motion.calm ? 0 : 200
                        pillScroller.to = to
                        pillScroller.restart()
                    }
                    NumberAnimation {
                        id: pillScroller
                        target: pills
                        property: "contentX"
                        easing.type: Easing.OutCubic
                    }
                    delegate: OlvoFocusable {
                        id: pill
                        required property string modelData
                        required property int index
                        objectName: "seriesPill" + index
                        width: pillText.implicitWidth + 32
                        height: 44
                        radius: 22
                        focused: root.ctl.zone === 2 && root.ctl.seasonIndex === index
                        tappable: true
                        onTapped: root.ctl.tapSeason(pill.index)
                        Rectangle {
                            anchors.fill: parent
                            radius: 22
                            color: root.ctl.selectedSeason === pill.index ? Theme.brandAccent : Theme.surface
                        }
                        Text {
                            id: pillText
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: pill.modelData
                            color: root.ctl.selectedSeason === pill.index ? Theme.onPrimary : Theme.text
                            font: Theme.label
                        }
                    }
                }
            }

            // Episode rows.
            Column {
                id: episodesColumn
                objectName: "seriesEpisodes"
                x: 40
                width: parent.width - 80
                spacing: 10
                topPadding: 12
                Repeater {
                    id: episodeRepeater
                    model: root.ctl.episodes
                    Rectangle {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "seriesEpisode" + index
                        readonly property bool focusedRow: root.ctl.zone === 3 && root.ctl.episodeIndex === index
                        width: episodesColumn.width
                        height: 96
                        radius: 12
                        color: focusedRow ? Theme.raisedSurface : Theme.surface
                        border.width: focusedRow ? 2 : 0
                        border.color: Theme.brandAccent
                        Behavior on color {
                            enabled: !Motion.calm
                            ColorAnimation { duration: 120 }
                        }
                        Item {
                            id: thumb
                            objectName: "seriesThumb" + row.index
                            anchors.left: parent.left
                            anchors.leftMargin: 12
                            anchors.verticalCenter: parent.verticalCenter
                            width: 128
                            height: 72
                            Rectangle {
                                anchors.fill: parent
                                radius: 8
                                color: Theme.background
                            }
                            OlvoIcon {
                                anchors.centerIn: parent
                                icon: still.failed ? "close" : "film"
                                color: Theme.mutedText
                                size: Theme.title.pixelSize
                                visible: !still.ready
                            }
                            CachedImage {
                                id: still
                                anchors.fill: parent
                                url: row.modelData.still
                                type: "series"
                                headers: row.modelData.stillHeaders
                                decodeWidth: 256
                                radius: 8
                            }
                            Rectangle {
                                anchors.left: parent.left
                                anchors.bottom: parent.bottom
                                height: 4
                                width: parent.width * row.modelData.progress
                                visible: row.modelData.progress > 0
                                color: Theme.brandAccent
                            }
                        }
                        Column {
                            anchors.left: thumb.right
                            anchors.leftMargin: 16
                            anchors.right: playIcon.left
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Text {
                                objectName: "seriesEpisodeTitle" + row.index
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                textFormat: Text.PlainText
                                text: row.modelData.title
                                color: Theme.text
                                font: Theme.title
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                visible: text.length > 0
                                textFormat: Text.PlainText
                                text: row.modelData.duration
                                color: Theme.mutedText
                                font: Theme.caption
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignLeft
                                visible: text.length > 0
                                textFormat: Text.PlainText
                                text: row.modelData.plot
                                color: Theme.secondaryText
                                font: Theme.caption
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                            }
                        }
                        Rectangle {
                            id: playIcon
                            anchors.right: parent.right
                            anchors.rightMargin: 16
                            anchors.verticalCenter: parent.verticalCenter
                            width: 40
                            height: 40
                            radius: 20
                            color: row.focusedRow ? Theme.brandAccent : Theme.raisedSurface
                            OlvoIcon {
                                anchors.centerIn: parent
                                icon: "play"
                                color: row.focusedRow ? Theme.onPrimary : Theme.text
                                size: Theme.label.pixelSize
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: root.ctl.tapEpisode(row.index)
                        }
                    }
                }
            }
        }
    }
}
