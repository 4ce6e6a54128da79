import QtQuick
import QtQuick.Controls
import Korvane.Shell

// The dialogs of the editor's questions: each shows the question of its kind
// and answers it by its id when it closes.
Item {
    id: questions
    property DocPageModel editor
    property StoreContext storeContext: null
    readonly property alias confirm: confirm
    readonly property alias leave: leave
    readonly property alias problems: problems
    readonly property alias payment: payment
    readonly property alias writeOff: writeOff
    readonly property alias reminder: reminder
    readonly property alias history: history
    readonly property alias contactPicker: contactPicker
    readonly property alias articlePicker: articlePicker
    readonly property alias contactDialog: contactDialog

    function show(id, kind, content) {
        switch (kind) {
        case "confirm":
        case "conflict":
            confirm.questionId = id;
            confirm.title = content.title;
            confirm.message = content.message || "";
            confirm.ok = content.ok || "OK";
            confirm.danger = content.danger === true;
            confirm.ask();
            break;
        case "leave":
            leave.begin(id);
            break;
        case "problems":
            problems.begin(id, content);
            break;
        case "payment":
            payment.begin(id, content);
            break;
        case "writeOff":
            writeOff.begin(id, content);
            break;
        case "reminder":
            reminder.begin(id, content);
            break;
        case "history":
            history.begin(id, content);
            break;
        case "contactPicker":
            contactPicker.begin(id);
            break;
        case "articlePicker":
            articlePicker.begin(id);
            break;
        case "newContact":
            contactDialog.questionId = id;
            contactDialog.openFor("");
            break;
        default:
            questions.editor.answer(id, false, {});
        }
    }

    ConfirmDialog {
        id: confirm
        objectName: "docConfirm"
        property int questionId: 0
        parent: Overlay.overlay
        onFinished: ok => questions.editor.answer(questionId, ok, {})
    }
    LeaveDialog {
        id: leave
        objectName: "docLeave"
        parent: Overlay.overlay
        onAnswered: (id, ok, values) => questions.editor.answer(id, ok, values)
    }
    ProblemsDialog {
        id: problems
        objectName: "docProblems"
        parent: Overlay.overlay
        onAnswered: (id, ok, values) => questions.editor.answer(id, ok, values)
    }
    PaymentDialog {
        id: payment
        objectName: "docPaymentDialog"
        parent: Overlay.overlay
        onAnswered: (id, ok, values) => questions.editor.answer(id, ok, values)
    }
    WriteOffDialog {
        id: writeOff
        objectName: "docWriteOff"
        parent: Overlay.overlay
        onAnswered: (id, ok, values) => questions.editor.answer(id, ok, values)
    }
    ReminderDialog {
        id: reminder
        objectName: "docReminder"
        parent: Overlay.overlay
        onAnswered: (id, ok, values) => questions.editor.answer(id, ok, values)
    }
    HistoryDialog {
        id: history
        objectName: "docHistory"
        parent: Overlay.overlay
        onAnswered: (id, ok, values) => questions.editor.answer(id, ok, values)
    }
    PickerDialog {
        id: contactPicker
        objectName: "contactPicker"
        parent: Overlay.overlay
        title: "Kontakt wählen"
        kind: "contacts"
        storeContext: questions.storeContext
        onAnswered: (id, ok, values) => questions.editor.answer(id, ok, values)
    }
    PickerDialog {
        id: articlePicker
        objectName: "articlePicker"
        parent: Overlay.overlay
        title: "Artikel einfügen"
        kind: "articles"
        storeContext: questions.storeContext
        onAnswered: (id, ok, values) => questions.editor.answer(id, ok, values)
    }
    ContactDialog {
        id: contactDialog
        objectName: "docContactDialog"
        property int questionId: 0
        parent: Overlay.overlay
        storeContext: questions.storeContext
        onFinished: savedId => questions.editor.answer(questionId, savedId !== "", {
                    "id": savedId
                })
    }
}
