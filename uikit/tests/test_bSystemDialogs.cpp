// Open and save dialogs: own window, owner activation brought back to the dialog, results.

#include "LustrelKit/bSystemDialogs.h"

#include "kit_test_util.h"

#include "qlnplatform/Forms.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

TEST(bSystemDialogs, FilterText)
{
    // The filter string alternates description and pattern. The pattern is appended in brackets
    // even if the description already names it, hence the doubled (*.txt), and semicolons between
    // patterns become spaces. An empty string gives an empty list, not one blank entry.
    EXPECT_EQ(kit::qtNameFilters("Text files (*.txt)|*.txt|Pictures|*.png;*.jpg"),
              (QStringList{"Text files (*.txt) (*.txt)", "Pictures (*.png *.jpg)"}));
    EXPECT_TRUE(kit::qtNameFilters("").isEmpty());
}

TEST(bSystemDialogs, OpenDialogIsItsOwnWindowAndTheOwnerHandsItsActivationOn)
{
    QTemporaryDir dir;
    // The file must really exist, because ofFileMustExist is set below and the dialog checks the
    // choice when it is accepted.
    QFile f(dir.filePath("report.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    TForm owner(nullptr);
    owner.SetBounds(10, 10, 300, 200);
    int ownerActivations = 0;
    owner.OnActivate = [&](TObject *) { ++ownerActivations; };
    owner.Show();
    auto *dialog = new TLustrelOpenDialog(&owner);
    dialog->SetInitialDir(dir.path());
    dialog->SetFilter("Text files (*.txt)|*.txt|All files|*");
    dialog->SetOptions(dialog->Options() | ofFileMustExist);
    int shows = 0, closes = 0;
    dialog->OnShow = [&](TObject *) { ++shows; };
    dialog->OnClose = [&](TObject *) { ++closes; };

    // Execute() blocks until the dialog closes, so the checks are queued first and run from the
    // event loop that Execute() spins.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QFileDialog *>(dialog->GetDlgHandle());
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->isWindow());
        EXPECT_EQ(dlg->parentWidget(), nullptr);
        EXPECT_EQ(dlg->windowHandle()->transientParent(), nullptr);
        EXPECT_EQ(shows, 1);
        // The owner's activation goes to the dialog.
        const int before = ownerActivations;
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(&owner, &activate);
        // While the dialog is open the owner's OnActivate stays silent.
        EXPECT_EQ(ownerActivations, before);
        dlg->selectFile(dir.filePath("report.txt"));
        static_cast<QDialog *>(dlg)->accept(); // through the public base: the file dialog checks the choice
    });
    EXPECT_TRUE(dialog->Execute());
    EXPECT_EQ(dialog->FileName(), dir.filePath("report.txt"));
    // Filter indexes count from 1, so this is the text file entry.
    EXPECT_EQ(dialog->FilterIndex(), 1);
    EXPECT_EQ(closes, 1);
    // The handle is valid only while the dialog is open.
    EXPECT_EQ(dialog->GetDlgHandle(), nullptr);
    // Closed: the owner sees its activation again.
    const int before = ownerActivations;
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&owner, &activate);
    EXPECT_EQ(ownerActivations, before + 1);
}

TEST(bSystemDialogs, SaveDialogAddsTheDefaultExtensionAndCancelAnswersFalse)
{
    QTemporaryDir dir;
    TLustrelSaveDialog dialog(nullptr);
    dialog.SetInitialDir(dir.path());
    // The extension is given without a dot; "export" has none of its own and becomes "export.csv".
    dialog.SetDefaultExt("csv");
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QFileDialog *>(dialog.GetDlgHandle());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->acceptMode(), QFileDialog::AcceptSave);
        dlg->selectFile(dir.filePath("export"));
        static_cast<QDialog *>(dlg)->accept(); // through the public base: the file dialog checks the choice
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), dir.filePath("export.csv"));

    // Closing the window counts as cancelling. The file name from the first run must survive it.
    QTimer::singleShot(0, [&] { dialog.GetDlgHandle()->close(); });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), dir.filePath("export.csv"));
}
