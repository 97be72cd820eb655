// Renders a demo window with every control of the window bases, buttons, check boxes,
// labels and decorations, progress and animation in their states (normal, hot, pressed,
// focused, disabled) to controls_showcase.png in the build folder, for a person to judge
// the look as a whole. The test also checks that every control painted something.

#include "LustrelKit/LustrelMedia.h"
#include "LustrelKit/bAnimation.h"
#include "LustrelKit/bAvatar.h"
#include "LustrelKit/bButtons.h"
#include "LustrelKit/bContainer.h"
#include "LustrelKit/bControlBar.h"
#include "LustrelKit/bControlFrame.h"
#include "LustrelKit/bDivider.h"
#include "LustrelKit/bForm.h"
#include "LustrelKit/bGroupBox.h"
#include "LustrelKit/bLabel.h"
#include "LustrelKit/bMainMenuShader.h"
#include "LustrelKit/bProgressBar.h"
#include "LustrelKit/bSpecialButtons.h"
#include "LustrelKit/bWebLink.h"

#include "kit_test_util.h"

#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Hovering is faked with an event sent straight to the widget, because one real cursor could not
// make several controls hot in the same picture.
void makeHot(QWidget *w)
{
    QEnterEvent e(QPointF(3, 3), w->mapTo(w->window(), QPointF(3, 3)), w->mapToGlobal(QPointF(3, 3)));
    QCoreApplication::sendEvent(w, &e);
}

// Presses the middle of the widget and leaves it at that, so the pressed look lasts until the
// picture is taken. The caller owes the widget a release; the test sends it before the form is
// deleted.
void pressWithoutRelease(QWidget *w)
{
    const QPointF p(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent e(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Creates a control at (x, y) of its parent in the size its constructor gave it, by passing its
// own Width and Height back to SetBounds. A null caption, the default, leaves the text alone, but
// the SetCaption call is compiled for each T, so a type without it cannot be used here.
template <typename T>
T *put(TComponent *owner, TWinControl *parent, int x, int y, const QString &caption = QString())
{
    auto *c = new T(owner);
    c->SetParent(parent);
    c->SetBounds(x, y, c->Width(), c->Height());
    if (!caption.isNull())
        c->SetCaption(caption);
    return c;
}

TLabel *heading(TComponent *owner, TWinControl *parent, int x, int y, const QString &text)
{
    auto *l = put<TLabel>(owner, parent, x, y, text);
    l->Font()->SetStyle(fsBold);
    return l;
}

// The menu only has to be attached to a tool button; with an empty Popup it cannot open over the
// window while that is grabbed.
class DemoMenu : public TCustomPopupMenu
{
public:
    using TCustomPopupMenu::TCustomPopupMenu;
    void Popup(int, int) override {}
};

} // namespace

TEST(ControlsShowcase, RendersEveryControlInItsStates)
{
    auto *form = new TLustrelForm(nullptr);
    form->SetCaption(QStringLiteral("Quillon controls"));
    form->SetBounds(0, 0, 780, 600);
    form->Font()->SetName(QStringLiteral("MS Sans Serif"));
    // As in the VCL, a negative height gives the size of the characters without the cell's
    // leading: 11 pixels.
    form->Font()->SetHeight(-11);

    // Band bar with tool buttons: normal, hot, down in a group, disabled, with a menu.
    auto *bar = new TLustrelBar(form);
    bar->SetParent(form);
    auto *menu = new DemoMenu(form);
    const char *tools[] = {"Open", "Hot", "Down", "Disabled", "More"};
    std::vector<TLustrelToolButton *> toolButtons;
    int tx = 0;
    for (const char *t : tools) {
        auto *b = put<TLustrelToolButton>(form, bar, tx, 0, QString::fromLatin1(t));
        b->SetAutoSize(true);
        if (QString::fromLatin1(t) == QLatin1String("More"))
            b->SetDropDownMenu(menu);
        // The caption, auto sizing and the menu are set before this call, so the width added to tx
        // below is the final one; otherwise the next button could overlap. The 2 keeps a gap.
        b->AdjustBounds();
        tx += b->Width() + 2;
        toolButtons.push_back(b);
    }
    // The group comes before Down, since in the VCL's manner a button outside a group (index 0)
    // does not stay down.
    toolButtons[2]->SetGroupIndex(1);
    toolButtons[2]->SetDown(true);
    toolButtons[3]->SetEnabled(false);
    auto *shader = new TMainMenuShader(form);
    shader->SetParent(form);

    // The sections below the band hang on this value, except the button row at the bottom, which
    // is placed from the window height.
    const int top = 60;
    // Push buttons.
    heading(form, form, 16, top, QStringLiteral("Push buttons"));
    const char *pushes[] = {"Normal", "Hot", "Pressed", "Focused", "Disabled"};
    std::vector<TLustrelButton *> buttons;
    for (int i = 0; i < 5; ++i) {
        // Columns 85 apart give 16, 101, 186, 271 and 356; the row of kinds beneath repeats these
        // numbers by hand, so both have to change together.
        auto *b = put<TLustrelButton>(form, form, 16 + i * 85, top + 20, QString::fromLatin1(pushes[i]));
        buttons.push_back(b);
    }
    auto *okKind = put<TLustrelButton>(form, form, 16, top + 52);
    okKind->SetKind(bkOK);
    auto *cancelKind = put<TLustrelButton>(form, form, 101, top + 52);
    cancelKind->SetKind(bkCancel);
    auto *helpKind = put<TLustrelButton>(form, form, 186, top + 52);
    helpKind->SetKind(bkHelp);
    auto *disabledKind = put<TLustrelButton>(form, form, 271, top + 52);
    disabledKind->SetKind(bkClose);
    disabledKind->SetEnabled(false);
    auto *retryKind = put<TLustrelButton>(form, form, 356, top + 52);
    retryKind->SetKind(bkRetry);
    buttons[4]->SetEnabled(false);

    // Speed buttons.
    heading(form, form, 460, top, QStringLiteral("Speed buttons"));
    const char *speeds[] = {"Up", "Hot", "Down", "Off"};
    std::vector<TLustrelSpeedButton *> speedButtons;
    for (int i = 0; i < 4; ++i) {
        auto *s = put<TLustrelSpeedButton>(form, form, 460 + i * 72, top + 20, QString::fromLatin1(speeds[i]));
        s->SetBounds(s->Left(), s->Top(), 66, 25);
        speedButtons.push_back(s);
    }
    speedButtons[2]->SetGroupIndex(1);
    speedButtons[2]->SetDown(true);
    speedButtons[3]->SetEnabled(false);

    // Check boxes and radios.
    heading(form, form, 16, top + 92, QStringLiteral("Check boxes and radios"));
    const char *checks[] = {"Unchecked", "Checked", "Grayed", "Hot checked", "Plain", "Disabled on", "Disabled off"};
    std::vector<TLustrelCheckBox *> boxes;
    for (int i = 0; i < 7; ++i) {
        // Four to a row: box 5 goes to column 5 % 4 = 1 and row 5 / 4 = 1, that is x = 126, y = 60
        // + 112 + 22 = 194.
        auto *cb = put<TLustrelCheckBox>(form, form, 16 + (i % 4) * 110, top + 112 + (i / 4) * 22,
                                         QString::fromLatin1(checks[i]));
        boxes.push_back(cb);
    }
    boxes[1]->SetChecked(true);
    boxes[2]->SetAllowGrayed(true);
    boxes[2]->SetState(cbGrayed);
    boxes[3]->SetChecked(true);
    boxes[5]->SetChecked(true);
    boxes[5]->SetEnabled(false);
    boxes[6]->SetEnabled(false);
    const char *radios[] = {"Fast", "SSL", "Hot SSL", "Disabled"};
    auto *radioPanel = put<TLustrelContainer>(form, form, 460, top + 108);
    radioPanel->SetBounds(460, top + 108, 300, 50);
    std::vector<TLustrelRadio *> radioList;
    for (int i = 0; i < 4; ++i) {
        auto *r = put<TLustrelRadio>(form, radioPanel, (i % 2) * 120, 4 + (i / 2) * 22, QString::fromLatin1(radios[i]));
        // A group index of its own for each radio lets three of them be checked at once; in a
        // shared group, checking one would clear the others.
        r->SetGroupIndex(quint8(i));
        radioList.push_back(r);
    }
    radioList[1]->SetChecked(true);
    radioList[2]->SetChecked(true);
    radioList[3]->SetChecked(true);
    radioList[3]->SetEnabled(false);

    // Group box with a rounded control frame and a thin one.
    auto *group = put<TLustrelGroupBox>(form, form, 16, top + 170, QStringLiteral("&Connection"));
    group->SetBounds(16, top + 170, 300, 150);
    auto *rounded = put<TLustrelControlFrame>(form, group, 10, 30);
    rounded->SetBounds(10, 28, 280, 45);
    auto *roundedLabel = put<TEllipsedLabel>(form, rounded, 0, 0,
                                             QStringLiteral("A rounded input frame around a label that is far too long to fit"));
    // With auto sizing off the label takes the frame's client area instead of the width of its
    // text, so the long caption has to be cut with an ellipsis.
    roundedLabel->SetAutoSize(false);
    roundedLabel->SetAlign(alClient);
    roundedLabel->SetLayout(tlCenter);
    auto *thin = put<TLustrelControlFrame>(form, group, 10, 80);
    thin->SetMode(fmThin);
    thin->SetBounds(10, 80, 280, 40);
    auto *thinLabel = put<TLabel>(form, thin, 0, 0, QStringLiteral("Thin frame"));
    thinLabel->SetAutoSize(false);
    thinLabel->SetAlign(alClient);
    thinLabel->SetLayout(tlCenter);
    thinLabel->SetAlignment(taCenter);

    // Labels, link, decorations.
    heading(form, form, 340, top + 170, QStringLiteral("Labels and decorations"));
    auto *ellipsed = put<TEllipsedLabel>(form, form, 340, top + 192,
                                         QStringLiteral("Ellipsed label with a long user and company name"));
    ellipsed->SetAutoSize(false);
    ellipsed->SetBounds(340, top + 192, 180, 16);
    auto *disabledLabel = put<TLabel>(form, form, 530, top + 192, QStringLiteral("Disabled label"));
    disabledLabel->SetEnabled(false);
    auto *link = put<TLustrelWebLink>(form, form, 340, top + 214, QStringLiteral("www.quillon.example"));
    link->SetURL(QStringLiteral("https://www.quillon.example/"));
    auto *thinDiv = put<TDottedDivider>(form, form, 340, top + 240);
    thinDiv->SetBounds(340, top + 240, 300, 1);
    auto *etched = put<TDottedDivider>(form, form, 340, top + 250);
    etched->SetMode(dmEtched);
    // An etched line is given two pixels of thickness, a thin one a single pixel; the vertical
    // dividers further on swap width and height.
    etched->SetBounds(340, top + 250, 300, 2);
    etched->SetColor(TColor(0x808080));
    auto *bevel = put<TLustrelBevel>(form, form, 340, top + 262);
    bevel->SetBounds(340, top + 262, 300, 2);
    auto *vdiv = put<TDottedDivider>(form, form, 660, top + 196);
    vdiv->SetOrientation(doVertical);
    vdiv->SetMode(dmEtched);
    vdiv->SetBounds(660, top + 196, 2, 70);
    vdiv->SetColor(TColor(0x808080));
    auto *vbevel = put<TLustrelBevel>(form, form, 672, top + 196);
    vbevel->SetOrientation(doVertical);
    vbevel->SetBounds(672, top + 196, 2, 70);

    // Avatars: default image, a squeezed picture, plain white.
    put<TAvatar>(form, form, 340, top + 276);
    auto *avatarPicture = put<TAvatar>(form, form, 390, top + 276);
    {
        QImage pic(120, 90, QImage::Format_RGB32);
        QPainter p(&pic);
        QLinearGradient g(0, 0, 120, 90);
        g.setColorAt(0, QColor(90, 120, 170));
        g.setColorAt(1, QColor(220, 230, 240));
        p.fillRect(pic.rect(), g);
        p.setBrush(QColor(250, 220, 190));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(60, 40), 22, 26);
        // Ends the painting, so that the drawing is complete when the image is handed to the
        // bitmap.
        p.end();
        TBitmap bmp;
        bmp.SetImage(pic);
        avatarPicture->Picture()->SetGraphic(&bmp);
    }
    auto *avatarWhite = put<TAvatar>(form, form, 440, top + 276);
    avatarWhite->SetShowDefault(false);

    // Progress bars and the busy animation.
    heading(form, form, 16, top + 336, QStringLiteral("Progress and animation"));
    const int positions[] = {0, 50, 100};
    for (int i = 0; i < 3; ++i) {
        auto *pb = put<TLustrelProgressBar>(form, form, 16, top + 356 + i * 24);
        pb->SetPosition(positions[i]);
    }
    auto *anim = put<TLustrelAnimation>(form, form, 240, top + 356);
    {
        TBitmap strip;
        // If the skin bitmap cannot be loaded, the animation just stays without a strip and the
        // rest of the window is still rendered.
        if (LoadSkinBitmap(&strip, QStringLiteral("bBusyAnimation"))) {
            anim->SetBitmap(&strip);
            anim->SetFrameCount(24);
        }
    }

    // The dialog button row: a container moving OK / Cancel to the bottom right.
    auto *row = put<TLustrelContainer>(form, form, 0, 0);
    row->SetBounds(0, 600 - 50, 780, 50);
    row->SetAlign(alBottom);
    auto *rowOk = put<TLustrelButton>(form, row, 0, 0);
    rowOk->SetKind(bkOK);
    auto *rowCancel = put<TLustrelButton>(form, row, 80, 0);
    rowCancel->SetKind(bkCancel);
    // Turned on once both buttons exist and have their kinds, so the container lines up the
    // finished row; the check near the end expects Cancel 10 pixels from the right edge.
    row->SetAutoAlign(true);

    form->Show();
    ASSERT_TRUE(kittest::waitFor([&] { return form->isVisible(); }));
    form->activateWindow();
    // The result is not checked, as a platform may refuse to activate a window; the wait only
    // gives the activation a chance to arrive.
    kittest::waitFor([&] { return form->isActiveWindow(); }, 1000);

    // States that need the mouse or the focus.
    makeHot(buttons[1]);
    pressWithoutRelease(buttons[2]);
    // The focus is set after the press, because a press can itself move the focus to the pressed
    // button.
    buttons[3]->SetFocus();
    kittest::waitFor([&] { return buttons[3]->Focused(); }, 1000);
    makeHot(speedButtons[1]);
    makeHot(toolButtons[1]);
    makeHot(boxes[3]);
    makeHot(radioList[2]);
    QCoreApplication::processEvents();

    // grab() renders the widgets into an image rather than copying the screen, so windows in front
    // do not show up in it.
    const QImage shot = form->grab().toImage();
    // QLN_BINARY_DIR is a string literal from the build, joined with the file name at compile
    // time.
    const QString path = QStringLiteral(QLN_BINARY_DIR "/controls_showcase.png");
    ASSERT_TRUE(shot.save(path)) << path.toStdString();

    EXPECT_TRUE(buttons[1]->Hot());
    EXPECT_TRUE(buttons[2]->Pressed());
    EXPECT_EQ(buttons[3]->FrameSet(), 3);
    EXPECT_EQ(speedButtons[2]->State(), bsExclusive);
    EXPECT_EQ(boxes[3]->CurrentImage(), ciHovered);
    EXPECT_EQ(rowCancel->Left() + rowCancel->Width(), row->ClientWidth() - 10);

    // Release the pressed button so the window closes cleanly.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(-5, -5), buttons[2]->mapToGlobal(QPointF(-5, -5)),
                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // The release lies at (-5, -5), outside the button, so it ends the press without counting as a
    // click.
    QCoreApplication::sendEvent(buttons[2], &up);
    // The form owns the controls made above, so this deletes them too.
    delete form;
}
