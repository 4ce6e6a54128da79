import QtQuick
import QtQuick.Controls
import Korvane.Shell

// The dialogs of the finance pages' questions: each shows the question of its
// kind and answers it by its id when it closes.
Item {
    id: questions
    property StoreContext storeContext: null
    signal answered(int id, bool confirmed, var values)
    readonly property alias confirm: confirm
    readonly property alias docPicker: docPicker
    readonly property alias expensePicker: expensePicker
    readonly property alias split: split
    readonly property alias rule: rule
    readonly property alias expense: expense
    readonly property alias problems: problems
    readonly property alias openBook: openBook
    readonly property alias cashCount: cashCount
    readonly property alias cashEntry: cashEntry

    function show(id, kind, content) {
        switch (kind) {
        case "confirm":
            confirm.questionId = id;
            confirm.title = content.title;
            confirm.message = content.message || "";
            confirm.ok = content.ok || "OK";
            confirm.danger = content.danger === true;
            confirm.ask();
            break;
        case "docPicker":
            docPicker.begin(id, content);
            break;
        case "expensePicker":
            expensePicker.begin(id, content);
            break;
        case "split":
            split.begin(id, content.split);
            break;
        case "rule":
            rule.begin(id, content.editor);
            break;
        case "expense":
            expense.begin(id, content.editor);
            break;
        case "problems":
            problems.begin(id, content);
            break;
        case "openBook":
            openBook.begin(id, content);
            break;
        case "count":
            cashCount.begin(id, content);
            break;
        case "entry":
            cashEntry.begin(id, content.editor);
            break;
        default:
            questions.answered(id, false, {});
        }
    }

    ConfirmDialog {
        id: confirm
        objectName: "financeConfirm"
        property int questionId: 0
        parent: Overlay.overlay
        onFinished: ok => questions.answered(questionId, ok, {})
    }
    EntryPickerDialog {
        id: docPicker
        objectName: "docPicker"
        parent: Overlay.overlay
        title: "Offene Rechnung wählen"
        onAnswered: (id, ok, values) => questions.answered(id, ok, values)
    }
    EntryPickerDialog {
        id: expensePicker
        objectName: "expensePicker"
        parent: Overlay.overlay
        title: "Offene Ausgabe wählen"
        emptyText: "Keine offenen Ausgaben."
        onAnswered: (id, ok, values) => questions.answered(id, ok, values)
    }
    SplitBankDialog {
        id: split
        objectName: "splitDialog"
        parent: Overlay.overlay
        onAnswered: (id, ok, values) => questions.answered(id, ok, values)
    }
    BankRuleDialog {
        id: rule
        objectName: "ruleDialog"
        parent: Overlay.overlay
        onAnswered: (id, ok, values) => questions.answered(id, ok, values)
    }
    ExpenseDialog {
        id: expense
        objectName: "expenseDialog"
        parent: Overlay.overlay
        onAnswered: (id, ok, values) => questions.answered(id, ok, values)
    }
    ProblemsDialog {
        id: problems
        objectName: "financeProblems"
        parent: Overlay.overlay
        onAnswered: (id, ok, values) => questions.answered(id, ok, values)
    }
    CashOpenDialog {
        id: openBook
        objectName: "cashOpenDialog"
        parent: Overlay.overlay
        onAnswered: (id, ok, values) => questions.answered(id, ok, values)
    }
    CashCountDialog {
        id: cashCount
        objectName: "cashCountDialog"
        parent: Overlay.overlay
        onAnswered: (id, ok, values) => questions.answered(id, ok, values)
    }
    CashEntryDialog {
        id: cashEntry
        objectName: "cashEntryDialog"
        parent: Overlay.overlay
        onAnswered: (id, ok, values) => questions.answered(id, ok, values)
    }
}
