/*
 * Turns each request into a file dialog and reports the answer through a completion. The two
 * choosers only configure a dialog; the shared helper then opens it without blocking, so they
 * return before the user has answered.
 */
#include "FileActions/FilePanels.h"

#include <QFileDialog>

namespace {

// Takes over the dialog, which deletes itself once closed, so callers must not keep the pointer.
// The completion gets the first chosen path; a cancelled dialog, or an accepted one with no file,
// gives nullopt.
void show(QFileDialog* dialog, FilePanels::Completion completion)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion = std::move(completion)](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            completion(chosen.first());
        else
            completion(std::nullopt);
    });
    dialog->open();
}

} // namespace

void FileDialogPanels::chooseExisting(const OpenRequest& request, Completion completion)
{
    auto* dialog = new QFileDialog(nullptr, request.message, request.directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(request.chooseDirectories ? QFileDialog::Directory : QFileDialog::ExistingFile);
    // Only folders can be chosen, so files are not listed.
    if (request.chooseDirectories)
        dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    show(dialog, std::move(completion));
}

void FileDialogPanels::chooseSaveLocation(const SaveRequest& request, Completion completion)
{
    auto* dialog = new QFileDialog(nullptr);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!request.nameFilters.isEmpty())
        dialog->setNameFilters(request.nameFilters);
    if (!request.defaultSuffix.isEmpty())
        dialog->setDefaultSuffix(request.defaultSuffix);
    dialog->selectFile(request.proposedName);
    show(dialog, std::move(completion));
}

FileDialogPanels& FileDialogPanels::shared()
{
    // Created on first use and kept until the program ends.
    static FileDialogPanels panels;
    return panels;
}
