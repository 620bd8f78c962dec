// Protocol selection and status presentation: the bus-library binding of a generation, the status lamps,
// the communication indicator, and which controls work with the bound library and the port.
#include "app/widgets/Dialogs.h"
#include "MainWindow.h"

#include <cstdlib>

namespace korven::gui {
namespace {

// Binds the window to the bus library of a chosen protocol generation and paints device and link
// state onto labels. A menu choice goes through SwitchProtocol, which closes the port, swaps the
// library and refreshes the enabled actions; the model list and lamp hints follow only if that
// worked. Status words arrive in ShowDeviceStatus, which colours the lamps and sets the indicator,
// keeping the colours in members for later queries.
QColor vclGreen() { return QColor(0, 128, 0); }
QColor vclLime() { return QColor(0, 255, 0); }
QColor vclMaroon() { return QColor(128, 0, 0); }
QColor vclRed() { return QColor(255, 0, 0); }

void paint(QLabel* l, const QColor& c) {
    QPalette p = l->palette();
    p.setColor(QPalette::Window, c);
    l->setPalette(p);
}

}  // namespace

bool TForm1::SwitchProtocol(int g) {
    if (g == VARNEL_VER) return true;
    const BusVariant v = BusVariantFor(g);
    if (bus_.loaded()) {
        if (devid != 0) ActionPortClose->trigger();
        bus_.unload();
    }
    (v.generation == 1 ? SpTBXItem1 : v.generation == 2 ? SpTBXItem2 : SpTBXItem3)->setChecked(true);
    VARNEL_VER = v.generation;
    const bool ok = bus_.load(v.baseName, v.prefix);
    if (ok) StatusPanel0->setText(v.generation == 1 ? QString() : QString(v.menuCaption.data()));
    SelectControlTable(DXDeviceType());
    session_.forgetDeviceType();
    updateActionEnables();
    return ok;
}

void TForm1::protocolMenuClick(int generation) {
    if (!SwitchProtocol(generation)) {
        ShowError(this, "Cannot load varnel.\nForce shut down.");
        if (stopRequested_)
            stopRequested_();
        else
            std::quick_exit(1);
        return;
    }
    FillModelChoiceList();
    setLampHints(generation);
}

// Generation 1 has no hint on lamp 7, generation 3 has one on lamp 7 alone, and other generations
// show all eight.
void TForm1::setLampHints(int generation) {
    static const char* kHints[] = {"Over Voltage", "Angle",     "Over Heat",   "Range",
                                   "Check SUM",    "Over Load", "Instruction", "Alart"};
    for (int k = 0; k < 8; ++k) {
        bool shown = true;
        if (generation == 1) shown = k != 7;
        if (generation == 3) shown = k == 7;
        MMLED[static_cast<std::size_t>(k)]->setToolTip(shown ? kHints[k] : "");
    }
}

// Bits 0-7 drive the lamps and anything above means a failed exchange. 0x0024 lights lamps 2 and 5
// and still shows OK; 0x0100 lights none and shows FAIL.
void TForm1::ShowDeviceStatus(std::uint16_t s) {
    for (int k = 0; k < 8; ++k) {
        const QColor c = ((static_cast<unsigned>(s) >> k) & 1U) != 0 ? vclRed() : vclMaroon();
        lampColours_[static_cast<std::size_t>(k)] = c;
        paint(MMLED[static_cast<std::size_t>(k)], c);
    }
    if (s < 256)
        SetCommIndicator("OK", vclLime());
    else
        SetCommIndicator("FAIL", vclRed());
}

void TForm1::SetCommIndicator(const QString& text, const QColor& colour) {
    commHint_ = text;
    commColour_ = colour;
    JvPanel1->setToolTip(text + "<P align=\"center\"></P>");
    paint(JvPanel1, colour);
}

// The mask keeps the index inside the eight lamps, so 9 reads lamp 1.
QColor TForm1::lampColour(int bit) const { return lampColours_[static_cast<std::size_t>(bit & 7)]; }

// Controls that work without an open port (Find Devices opens the port itself) say so by a property.
void TForm1::enablePanel1Children(bool enabled) {
    for (QWidget* w : Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!w->property(kEnabledWithoutPort).toBool()) w->setEnabled(enabled);
}

void TForm1::updateActionEnables() {
    const bool loaded = bus_.loaded();
    ActionDXReset->setEnabled(loaded && bus_.hasReset());
    ActionScanStart->setEnabled(loaded && bus_.entries().Ping != nullptr);
    ActionScanStop->setEnabled(loaded && bus_.entries().Ping != nullptr);
    // The buttons of the left panel work only while a port is open.
    ScanButton->setEnabled(ActionScanStart->isEnabled() && devid != 0);
    // Reads the action's state back, so it must come after the action has been updated above.
    ResetButton->setEnabled(ActionDXReset->isEnabled() && devid != 0);
}

void TForm1::resetStatusDisplay() {
    SetCommIndicator("", vclGreen());
    for (int k = 0; k < 8; ++k) {
        lampColours_[static_cast<std::size_t>(k)] = vclMaroon();
        paint(MMLED[static_cast<std::size_t>(k)], vclMaroon());
    }
    static const char* kDesignedHints[] = {"Over Voltage", "Angle",       "Over Heat",  "Range",
                                           "Check SUM",    "Over Load",   "Instruction", "Alart"};
    for (int k = 0; k < 8; ++k) MMLED[static_cast<std::size_t>(k)]->setToolTip(kDesignedHints[k]);
}

}  // namespace korven::gui
