// Read All, the device list, selection of a listed device, the manual table choice, the grid of the
// largest table, and editing with write-back, all against the virtual bus.
#include "WindowHarness.h"

#include "app/gui/DiscoveryActions.h"
#include "grid/widgets/GridFindBar.h"
#include "grid/widgets/SpinCellEditor.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QElapsedTimer>
#include <QCheckBox>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTest>

using namespace korven;
using namespace korven::gui::test;
using korven::gui::ControlTableGrid;
using korven::gui::ControlTableModel;

namespace {

using Lines = std::vector<std::string>;

QString joined(const Lines& l) {
    QStringList out;
    for (const std::string& s : l) out << QString::fromStdString(s);
    return out.join(", ");
}

// What a widget has painted since it was last cleared.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget* w) { w->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

int shownRows(const ControlTableGrid& g) {
    int n = 0;
    for (int r = 0; r < g.model()->rowCount(); ++r) n += g.isRowHidden(r) ? 0 : 1;
    return n;
}

std::uint16_t word(const gui::TForm1& w, int address) {
    return static_cast<std::uint16_t>(w.DXMemoryMap().bytes[static_cast<std::size_t>(address)] |
                                      w.DXMemoryMap().bytes[static_cast<std::size_t>(address) + 1] << 8);
}

}  // namespace

class ReadEditTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { bus_ = std::make_unique<VirtualBusProcess>(std::vector<std::string>{"--demo"}); }
    void cleanupTestCase() { bus_.reset(); }

    // Reads of the same model, of another model, the list order and the ID change.
    void readAllAndDeviceList() {
        WindowHarness h;
        QVERIFY(h.openPort(*bus_, 1000000));
        QCOMPARE(h->DXTableSize(), 5);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->lastReadAllReads, 2);  // the fall-back table, then the AX-12's own
        QCOMPARE(h->DXDeviceType(), std::uint16_t{12});
        QCOMPARE(h->DXTableSize(), 50);
        QVERIFY(h->DoEdit);
        QCOMPARE(h.valueText(3), std::string("1"));
        QCOMPARE(QString::fromStdString(h.valueText(4)), QString("1 (1000000bps)"));
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->lastReadAllReads, 1);  // the model matches: one block read
        QCOMPARE(joined(h.deviceList()), QString("1 AX-12 1000000"));

        // A typed ID forgets what was shown, without bus traffic.
        h->SetIDComboBox->setValue(100);
        QVERIFY(!h->DoEdit);
        QCOMPARE(h.valueText(3), std::string());
        QCOMPARE(h->DXMemoryMap().bytes[3], std::uint8_t{0});
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->lastReadAllReads, 2);
        QCOMPARE(h->DXDeviceType(), std::uint16_t{13});
        QCOMPARE(h->DXTableSize(), 54);
        h->SetIDComboBox->setValue(2);
        h->ActionDXReadAll->trigger();
        QCOMPARE(joined(h.deviceList()), QString("1 AX-12 1000000, 2 AX-18 1000000, 100 AX-S1 1000000"));
        // Every column fits its widest text: nothing is cut ("1…" for 100).
        const QTreeWidget* list = h->DeviceListColumnListBox;
        const QAbstractItemView* view = list;
        for (int c = 0; c < 3; ++c)
            QVERIFY2(list->columnWidth(c) >= view->sizeHintForColumn(c),
                     qPrintable(QString("column %1: %2 < %3").arg(c).arg(list->columnWidth(c)).arg(view->sizeHintForColumn(c))));
        // An ID where nothing answers: only the lamps tell.
        h->SetIDComboBox->setValue(77);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->commIndicatorHint(), QString("FAIL"));
        QCOMPARE(h->DeviceListColumnListBox->topLevelItemCount(), 3);
    }

    // A selected table longer than the device's: the device refuses the range, the short table finds the
    // model, and its own table is read.
    void rangeErrorFallBack() {
        WindowHarness h;
        QVERIFY(h.openPort(*bus_, 1000000));
        h->chooseModelByName("IOBOX2");
        QCOMPARE(h->DXTableSize(), 96);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->lastReadAllReads, 3);
        QCOMPARE(h->DXDeviceType(), std::uint16_t{12});
        QCOMPARE(h->DXTableSize(), 50);
        QCOMPARE(h.valueText(3), std::string("1"));
        QVERIFY(h->DoEdit);
    }

    // A listed device at another rate: the port moves there, the ID follows, the model's table is read;
    // auto update that ran goes on afterwards.
    void selectListedDevice() {
        WindowHarness h;
        QVERIFY(h.openPort(*bus_, 1000000));
        for (const auto& [id, model, rate] : {std::tuple{"3", "MX-28", "57143"}, std::tuple{"5", "MX-64", "3000000"}}) {
            auto* item = new QTreeWidgetItem(h->DeviceListColumnListBox);
            item->setText(0, id);
            item->setText(1, model);
            item->setText(2, rate);
        }
        h->ActionDXReadAll->trigger();  // the AX-12 at ID 1
        h->ActionAutoUpdateStart->trigger();
        QVERIFY(h->AssignedMMThreadAutUpdate());
        // The read AX-12 went in above the two rows (rate at most its own, ID at least its own).
        QCOMPARE(joined(h.deviceList()), QString("1 AX-12 1000000, 3 MX-28 57143, 5 MX-64 3000000"));
        h->DeviceListColumnListBox->setCurrentItem(h->DeviceListColumnListBox->topLevelItem(1));
        h->DeviceListColumnListBoxClick();
        QCOMPARE(h->COMUserBaudrate, 57143U);
        QCOMPARE(h->SetIDComboBox->value(), 3);
        QCOMPARE(h->DXDeviceType(), std::uint16_t{29});
        QCOMPARE(h->DXTableSize(), 74);
        QCOMPARE(h.valueText(3), std::string("3"));
        QVERIFY(h->AssignedMMThreadAutUpdate());
        h->ActionAutoUpdateStop->trigger();
        h->DeviceListColumnListBox->setCurrentItem(h->DeviceListColumnListBox->topLevelItem(2));
        h->DeviceListColumnListBoxClick();
        QCOMPARE(h->COMUserBaudrate, 3000000U);
        QCOMPARE(h->DXDeviceType(), std::uint16_t{310});
        QVERIFY(!h->AssignedMMThreadAutUpdate());
        QVERIFY(!h->busLock().heldByCurrentThread());
    }

    // The manual model choice rebuilds the rows and keeps the image; the largest table builds its grid.
    void tableChoiceAndGridLayout() {
        WindowHarness h({.generation = 3});
        QVERIFY(h.openPort(*bus_, 57600));
        h->SetIDComboBox->setValue(2);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->DXDeviceType(), std::uint16_t{54024});
        QCOMPARE(h->DXTableSize(), 894);
        QAction* choice = nullptr;  // the grid's context menu
        for (QAction* a : h->SpTBXPopupMenu2->actions())
            if (a->text() == "THERMCAM") choice = a;
        QVERIFY(choice != nullptr);
        choice->trigger();
        QCOMPARE(h->DXTableSize(), 9624);
        QCOMPARE(word(h.w(), 0), std::uint16_t{54024});  // the image keeps the servo's bytes
        const ControlTableGrid& g = *h->SG;
        QCOMPARE(g.model()->rowCount(), h->MemMapInfo().visibleRows());
        QCOMPARE(g.columnWidth(0), 35);
        QCOMPARE(g.columnWidth(1), 170);
        QCOMPARE(g.columnWidth(2), 128);
        QCOMPARE(g.verticalHeader()->defaultSectionSize(), 20);
        QCOMPARE(g.model()->headerData(2, Qt::Horizontal).toString(), QString("Value"));
        int joined4 = 0;
        for (int r = 1; r <= h->MemMapInfo().visibleRows(); ++r) {
            const int span = h->MemMapInfo().gridSpan[static_cast<std::size_t>(r)];
            if (span > 1) {
                QCOMPARE(g.rowSpan(r - 1, 2), span);
                joined4 += span == 4 ? 1 : 0;
            }
        }
        QVERIFY(joined4 > 0);
        const QModelIndex v = g.model()->index(0, 2);
        QCOMPARE(g.model()->data(v, Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight, Qt::AlignRight);
        QCOMPARE(g.model()->data(v, Qt::BackgroundRole).value<QColor>(), ControlTableModel::romColour());
    }

    // Edit permission: ROM refused silently; an unread device asks once per click; OK lets the edit go on.
    void editPermission() {
        WindowHarness h;
        QVERIFY(h.openPort(*bus_, 1000000));
        h->ActionDXReadAll->trigger();
        h->SetIDComboBox->setValue(2);  // forgets what was read: DoEdit clear, value column empty
        h.dialogs.clear();
        QVERIFY(!h->SGCanEditCell(h.gridRowOf(0), 2));
        QVERIFY(h.dialogs.empty());
        h.answer = [](const gui::DialogRequest&) { return gui::dbCancel; };
        QVERIFY(!h->SGCanEditCell(h.gridRowOf(25), 2));
        QVERIFY(!h->SGCanEditCell(h.gridRowOf(25), 2));  // the same click asks again: no second question
        QCOMPARE(h.dialogs.size(), std::size_t{1});
        QCOMPARE(h.dialogs[0].text, QString("It unread.\nWould you like to edit?"));
        QVERIFY(WaitFor([&] { return h->CancelCnt == 0; }, 1000));  // Timer2
        h.answer = [](const gui::DialogRequest&) { return gui::dbOK; };
        QVERIFY(h->SGCanEditCell(h.gridRowOf(25), 2));
        QCOMPARE(h.dialogs.size(), std::size_t{2});
        QVERIFY(h->DoEdit);
        QVERIFY(!h->SGCanEditCell(h.gridRowOf(25), 1));
    }

    // Typed texts: written with the item's width, limited with a beep, refused when not a number; the ID
    // and baud-rate registers keep the device reachable.
    void editWritesAndFollows() {
        VirtualBusProcess own({"--device", "AX-12:1:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(own, 1000000));
        h->ActionDXReadAll->trigger();
        h.editCell(30, "512");
        QCOMPARE(word(h.w(), 30), std::uint16_t{512});
        h.editCell(30, "5000");  // above 1023: limited
        QCOMPARE(word(h.w(), 30), std::uint16_t{1023});
        h.editCell(32, "-5");  // sign and magnitude
        QCOMPARE(word(h.w(), 32), std::uint16_t{0x0405});
        h.editCell(17, "1F");  // hexadecimal
        QCOMPARE(h->DXMemoryMap().bytes[17], std::uint8_t{0x1F});
        h.editCell(25, "1 (On)");  // list entry
        QCOMPARE(h->DXMemoryMap().bytes[25], std::uint8_t{1});
        h.editCell(17, "xyz");  // not hexadecimal: nothing written, the cell shows the image again
        QCOMPARE(h.valueText(17), std::string("0x1F"));
        h.editCell(30, "abc");
        QCOMPARE(h.valueText(30).rfind("1023", 0), std::size_t{0});
        h->ActionDXReadAll->trigger();
        QCOMPARE(word(h.w(), 30), std::uint16_t{1023});
        QCOMPARE(h->DXMemoryMap().bytes[17], std::uint8_t{0x1F});
        QVERIFY(!h->editLockHeld());
        QVERIFY(!h->busLock().heldByCurrentThread());

        h.editCell(3, "7");  // new ID: the ID box follows
        QCOMPARE(h->SetIDComboBox->value(), 7);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->DXMemoryMap().bytes[3], std::uint8_t{7});
        h.editCell(4, "3 (500000)");  // new rate: the port follows
        QCOMPARE(h->COMUserBaudrate, 500000U);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->commIndicatorHint(), QString("OK"));
        QCOMPARE(h->DXMemoryMap().bytes[4], std::uint8_t{3});
        h.editCell(4, "1 (1000000)");  // the list editor's text: the number before its first blank
        QCOMPARE(h->COMUserBaudrate, 1000000U);
        h.editCell(3, "1");
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->DXMemoryMap().bytes[3], std::uint8_t{1});
    }

    // An MX-28 whose angle limits are both 4095 turns without end: its positions read as signed values from
    // the first Read All on, and again on the next, where no byte has changed.
    void multiTurnPositionsAreSigned() {
        VirtualBusProcess own({"--device", "MX-28:3:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(own, 1000000));
        h->SetIDComboBox->setValue(3);
        std::uint16_t status = 0;
        const std::uint8_t limits[] = {0xFF, 0x0F, 0xFF, 0x0F};
        const std::uint8_t goal[] = {0x00, 0x90};  // -28672
        QVERIFY(h->busEntries().WriteBlockData(h->devid, 3, 6, limits, 4, &status) != 0);
        QVERIFY(h->busEntries().WriteBlockData(h->devid, 3, 30, goal, 2, &status) != 0);
        for (int read = 0; read < 2; ++read) {
            h->ActionDXReadAll->trigger();
            QCOMPARE(h->DXCtrlMode(), mdMultiTurn);
            QVERIFY2(h.valueText(30).rfind("-28672 (", 0) == 0, h.valueText(30).c_str());
        }
    }

    // A new ID or rate where another device already answers: the user is asked first; Cancel writes nothing
    // and shows the image's value again, OK writes (the user may mean it). A free ID is not asked about.
    void editOntoATakenIdAsksFirst() {
        VirtualBusProcess own({"--device", "AX-12:1:1:1", "--device", "AX-18:2:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(own, 1000000));
        h->ActionDXReadAll->trigger();
        h.answer = [](const gui::DialogRequest&) { return gui::dbCancel; };
        h.editCell(3, "2");
        QCOMPARE(h.dialogs.size(), std::size_t{1});
        QVERIFY(h.dialogs.back().text.startsWith("ID 2 at 1000000 bit/s is already taken by device 2 (AX-18)."));
        QCOMPARE(h.valueText(3), std::string("1"));
        QCOMPARE(h->SetIDComboBox->value(), 1);
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->DXMemoryMap().bytes[3], std::uint8_t{1});  // nothing was written

        h.editCell(3, "5");  // free: no question
        QCOMPARE(h.dialogs.size(), std::size_t{1});
        QCOMPARE(h->SetIDComboBox->value(), 5);
        h.answer = [](const gui::DialogRequest&) { return gui::dbOK; };
        h.editCell(3, "2");
        QCOMPARE(h.dialogs.size(), std::size_t{2});
        QCOMPARE(h->SetIDComboBox->value(), 2);
    }

    // A write the device does not answer: the error path reads the item back; if that fails too the cell
    // keeps the typed text and the lamps show the failure.
    void failedWriteReadsBack() {
        VirtualBusProcess own({"--device", "AX-12:1:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(own, 1000000));
        h->ActionDXReadAll->trigger();
        QCOMPARE(h->DXTableSize(), 50);
        own.control("fault 1 1 drop");
        const int row = h.gridRowOf(30);
        h->SGGetEditorType(row);
        h->SG->tableModel().setValueText(row, "600");  // what the editor left in the cell
        QElapsedTimer t;
        t.start();
        h->SGEditCellDone(row, "600");
        QVERIFY(t.elapsed() >= 100);
        QCOMPARE(h.valueText(30), std::string("600"));
        QCOMPARE(h->commIndicatorHint(), QString("FAIL"));
        own.control("fault 1 1 none");
        h->ActionDXReadAll->trigger();
        QVERIFY(word(h.w(), 30) != 600);  // nothing reached the device
    }

    // The real editors: the lock is held while one is open and released once, whether it is confirmed or
    // cancelled, and also when the port closes under it.
    void editorsHoldTheLock() {
        VirtualBusProcess own({"--device", "AX-12:1:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(own, 1000000));
        h->ActionDXReadAll->trigger();
        ControlTableGrid* g = h->SG;
        const QModelIndex goal = g->model()->index(h.gridRowOf(30) - 1, 2);
        g->setCurrentIndex(goal);
        g->edit(goal);
        auto* editor = qobject_cast<gui::SpinCellEditor*>(g->indexWidget(goal));
        QVERIFY(editor != nullptr);
        QVERIFY(h->editLockHeld());
        QVERIFY(h->busLock().heldByCurrentThread());
        QTest::keyClick(editor, Qt::Key_Escape);
        QVERIFY(!h->editLockHeld());
        QVERIFY(!h->busLock().heldByCurrentThread());

        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g->edit(goal);
        editor = qobject_cast<gui::SpinCellEditor*>(g->indexWidget(goal));
        QVERIFY(editor != nullptr);
        editor->setEditText("321");
        QTest::keyClick(editor, Qt::Key_Return);  // the grid confirms the edit a moment later
        QVERIFY(WaitFor([&] { return !h->busLock().heldByCurrentThread(); }, 1000));
        QCOMPARE(word(h.w(), 30), std::uint16_t{321});

        // The hex editor starts with the "0x" prefix and takes two digits per byte.
        const QModelIndex alarm = g->model()->index(h.gridRowOf(17) - 1, 2);
        g->setCurrentIndex(alarm);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g->edit(alarm);
        auto* hex = qobject_cast<QLineEdit*>(g->indexWidget(alarm));
        QVERIFY(hex != nullptr);
        QCOMPARE(hex->text().left(2), QString("0x"));
        QCOMPARE(hex->maxLength(), 4);
        // The port closes while the edit is open; the confirmation then writes nothing.
        h->ActionPortClose->trigger();
        QVERIFY(!h->busLock().heldByCurrentThread());
        hex->setText("0x22");
        QTest::keyClick(hex, Qt::Key_Return);
        QVERIFY(WaitFor([&] { return !h->editLockHeld(); }, 1000));
        QVERIFY(!h->busLock().heldByCurrentThread());
        QCOMPARE(h.valueText(17), std::string("0x22"));
        QVERIFY(h->DXMemoryMap().bytes[17] != 0x22);
    }

    // Integer rows get a spin editor within the row's limits that still takes any typed number; a list
    // editor opens with its list dropped down.
    void spinAndListEditors() {
        VirtualBusProcess own({"--device", "AX-12:1:1:1"});
        WindowHarness h;
        QVERIFY(h.openPort(own, 1000000));
        h->ActionDXReadAll->trigger();
        ControlTableGrid* g = h->SG;
        const QModelIndex goal = g->model()->index(h.gridRowOf(30) - 1, 2);
        g->setCurrentIndex(goal);
        g->edit(goal);
        auto* spin = qobject_cast<gui::SpinCellEditor*>(g->indexWidget(goal));
        QVERIFY(spin != nullptr);
        QCOMPARE(spin->minimum(), std::int64_t{0});
        QCOMPARE(spin->maximum(), std::int64_t{1023});
        QCOMPARE(spin->alignment(), Qt::AlignRight);
        spin->setEditText("1022");
        QTest::keyClick(spin, Qt::Key_Up);
        QCOMPARE(spin->text(), QString("1023"));
        QTest::keyClick(spin, Qt::Key_Up);  // stays at the row's upper limit
        QCOMPARE(spin->text(), QString("1023"));
        QTest::keyClick(spin, Qt::Key_Down);
        QCOMPARE(spin->text(), QString("1022"));
        spin->setEditText("");
        QTest::keyClicks(spin, "5000");  // typed beyond the limit: the edit limits it
        QCOMPARE(spin->text(), QString("5000"));
        QTest::keyClick(spin, Qt::Key_Return);
        QVERIFY(WaitFor([&] { return !h->editLockHeld(); }, 1000));
        QCOMPARE(word(h.w(), 30), std::uint16_t{1023});

        const QModelIndex led = g->model()->index(h.gridRowOf(25) - 1, 2);
        g->setCurrentIndex(led);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g->edit(led);
        auto* list = qobject_cast<QComboBox*>(g->indexWidget(led));
        QVERIFY(list != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(list->view()->isVisible(), 2000);
        list->hidePopup();
        QTest::keyClick(list, Qt::Key_Escape);
        QVERIFY(WaitFor([&] { return !h->editLockHeld(); }, 1000));
    }

    // Navigation: a click on a covered value cell lands on its item's first row; Down skips the item.
    void navigation() {
        WindowHarness h;
        QVERIFY(h.openPort(*bus_, 1000000));
        h->ActionDXReadAll->trigger();
        ControlTableGrid* g = h->SG;
        g->resize(400, 600);
        const int first = h.gridRowOf(30) - 1;  // model row of Goal Position (L)
        const QRect covered = g->visualRect(g->model()->index(first + 1, 0));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, QPoint(covered.center().x(), covered.center().y()));
        QCOMPARE(g->currentIndex().row(), first);
        QCOMPARE(g->currentIndex().column(), 2);
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(g->currentIndex().row(), h.gridRowOf(32) - 1);
    }

    // A joined value cell is redrawn whole when its value changes together with the row above it (it used
    // to come out cut at its first row); every value cell has a tip; Ctrl+F in the grid finds items by
    // caption, jumps from one to the next and filters the rows (Find Devices has Ctrl+Shift+F).
    void gridRedrawsJoinedCellsTipsAndFinds() {
        WindowHarness h;
        QVERIFY(h.openPort(*bus_, 1000000));
        h->ActionDXReadAll->trigger();
        ControlTableGrid* g = h->SG;
        QVERIFY(QTest::qWaitForWindowExposed(&h.w()));
        const int delayRow = h.gridRowOf(5) - 1;  // Return Delay Time, one byte
        const int limitRow = h.gridRowOf(6) - 1;  // CW Angle Limit, two rows joined, right below it
        QCOMPARE(limitRow, delayRow + 1);
        QCOMPARE(g->rowSpan(limitRow, 2), 2);
        PaintRecorder paints(g->viewport());
        QVERIFY(WaitFor([&] { return !paints.painted.isEmpty(); }, 5000));
        QTest::qWait(50);
        paints.painted = {};
        const std::uint8_t bytes[] = {7, 0x10, 0x01};  // new values at 5, 6 and 7
        h->ApplyDeviceData(1, bytes, 5, 3, 0, false, false);
        const QRect cell = g->visualRect(g->model()->index(limitRow, 2));
        QVERIFY(cell.height() > 30);  // both rows
        QVERIFY2(WaitFor([&] { return QRegion(cell).subtracted(paints.painted).isEmpty(); }, 2000),
                 qPrintable(QString("cell %1,%2 %3x%4 not repainted whole").arg(cell.x()).arg(cell.y())
                                .arg(cell.width()).arg(cell.height())));

        for (int r = 0; r < g->model()->rowCount(); ++r) {
            const QString tip = g->model()->index(r, 2).data(Qt::ToolTipRole).toString();
            QVERIFY2(tip.startsWith("Range: ") && tip.contains("\nStorage: "), qPrintable(QString::number(r) + ": " + tip));
        }
        QCOMPARE(g->model()->index(limitRow + 1, 2).data(Qt::ToolTipRole), g->model()->index(limitRow, 2).data(Qt::ToolTipRole));
        QVERIFY(g->model()->index(limitRow, 2).data(Qt::ToolTipRole).toString().contains("Storage: EEPROM"));

        gui::GridFindBar* find = h->SGFindBar;
        h->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&h.w()));
        g->setFocus();
        QTest::keyClick(g, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(find->isVisible());
        QVERIFY(find->FindEdit->hasFocus());
        QVERIFY(h->discovery->findDialog() == nullptr);
        QCOMPARE(h->discovery->ActionFindDevices->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
        QTest::keyClicks(find->FindEdit, "angle LIMIT");
        QCOMPARE(g->currentIndex().row(), limitRow);
        QCOMPARE(find->MatchLabel->text(), QString("2 found"));
        QTest::keyClick(find->FindEdit, Qt::Key_Return);
        QCOMPARE(g->currentIndex().row(), h.gridRowOf(8) - 1);  // CCW Angle Limit
        QTest::keyClick(find->FindEdit, Qt::Key_Return);
        QCOMPARE(g->currentIndex().row(), limitRow);  // round again
        find->FilterCheckBox->setChecked(true);
        QCOMPARE(shownRows(*g), 4);  // both items, each with its two rows
        QVERIFY(!g->isRowHidden(limitRow + 1));
        QTest::keyClick(find->FindEdit, Qt::Key_Escape);
        QVERIFY(!find->isVisible());
        QCOMPARE(shownRows(*g), g->model()->rowCount());
    }

private:
    std::unique_ptr<VirtualBusProcess> bus_;
};

int main(int argc, char** argv) {
    PrepareEnvironment();
    QApplication app(argc, argv);
    ReadEditTest t;
    return QTest::qExec(&t, argc, argv);
}

#include "ReadEditTest.moc"
