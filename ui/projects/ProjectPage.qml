import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Korvane.Shell

// One project in its tabs: "Leistungsverzeichnis", "Aufmaß", "Abrechnung",
// then the tabs of later screens. Only the tab shown exists.
Page {
    id: page
    // The theme's accent in its controls, also where no window sets it.
    Material.accent: AppTheme.theme.accent
    Material.primary: AppTheme.theme.accent
    property StoreContext storeContext: null
    property string projectId: ""
    readonly property alias project: pageModel
    readonly property alias tabBar: tabs
    readonly property Item currentTab: tabLoader.item || hookLoader.item
    // The narrow layout follows the window, as the project screens do.
    readonly property bool narrow: pageModel.narrow(Window.width > 0 ? Window.width : width)
    implicitWidth: 1000
    implicitHeight: 700

    ProjectPageModel {
        id: pageModel
        storeContext: page.storeContext
        projectId: page.projectId
        page: page
        onClosed: {
            if (ShellScope.shell)
                ShellScope.shell.closePage(page);
        }
        onAsk: (id, kind, content) => {
            confirm.questionId = id;
            confirm.title = content.title;
            confirm.message = content.message;
            confirm.ok = content.ok;
            confirm.danger = content.danger === true;
            confirm.ask();
        }
    }

    ConfirmDialog {
        id: confirm
        property int questionId: 0
        objectName: "projectConfirm"
        parent: Overlay.overlay
        onFinished: ok => pageModel.answer(questionId, ok)
    }

    header: ToolBar {
        Material.foreground: AppTheme.theme.onSurface
        background: Rectangle {
            implicitHeight: 56
            color: AppTheme.theme.surfaceContainer
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: AppTheme.theme.outlineVariant
            }
        }
        RowLayout {
            anchors.fill: parent
            spacing: 4
            BackButton {
                objectName: "projectBack"
                page: page
            }
            Label {
                objectName: "projectTitle"
                Layout.leftMargin: 12
                text: pageModel.title
                font.pixelSize: 18
                font.weight: Font.Medium
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "projectMenu"
                visible: pageModel.found && pageModel.canWrite
                contentItem: Icon {
                    name: "more_vert"
                }
                onClicked: projectMenu.open()
                FitMenu {
                    id: projectMenu
                    objectName: "projectMenuList"
                    MenuItem {
                        objectName: "deleteProject"
                        text: "Projekt löschen"
                        onTriggered: pageModel.askDelete()
                    }
                }
            }
        }
    }

    Label {
        objectName: "projectMissing"
        anchors.centerIn: parent
        visible: !pageModel.found
        text: "Projekt nicht gefunden"
    }

    ColumnLayout {
        anchors.fill: parent
        visible: pageModel.found
        spacing: 0
        TabBar {
            id: tabs
            objectName: "projectTabs"
            Layout.fillWidth: true
            background: Rectangle {
                color: AppTheme.theme.surface
            }
            Repeater {
                model: pageModel.tabs
                // The bar gives every tab the same width.
                delegate: TabButton {
                    id: tabButton
                    required property var modelData
                    required property int index
                    objectName: "tab:" + modelData.label
                    text: modelData.label
                    contentItem: Label {
                        text: tabButton.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        color: AppTheme.theme.onSurface
                        font.weight: tabButton.checked ? Font.DemiBold : Font.Normal
                    }
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            readonly property var tab: pageModel.tabs[tabs.currentIndex] || ({})
            Loader {
                id: tabLoader
                objectName: "projectTab"
                anchors.fill: parent
                active: !parent.tab.source
                sourceComponent: [lvTab, measureTab, billingTab][tabs.currentIndex] || null
            }
            // The tabs of later screens, given the repository and the project.
            Loader {
                id: hookLoader
                anchors.fill: parent
                active: !!parent.tab.source
                source: parent.tab.source || ""
                onLoaded: {
                    item.storeContext = Qt.binding(() => page.storeContext);
                    item.projectId = Qt.binding(() => page.projectId);
                }
            }
        }
    }

    Component {
        id: lvTab
        LvTab {
            project: pageModel
            narrow: page.narrow
        }
    }
    Component {
        id: measureTab
        MeasurementTab {
            project: pageModel
            narrow: page.narrow
        }
    }
    Component {
        id: billingTab
        BillingTab {
            project: pageModel
            storeContext: page.storeContext
            narrow: page.narrow
        }
    }
}
