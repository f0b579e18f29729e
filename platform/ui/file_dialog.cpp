/*
 * Runs Qt's own file dialogs modally, owned by the given dialog's window or, when there is none,
 * by the layer's owner window, and turns the "shown text|patterns||" filter form into Qt name
 * filters. Both entry points give nothing when no application object exists. After an accepted
 * run, a path stored on the box under detail::kScriptedChoice wins over the box's own selection,
 * so a script can answer without clicking.
 */
#include "platform/ui/file_dialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>
#include <QVariant>

#include "platform/ui/detail.h"
#include "platform/ui/dialog.h"

namespace ui {

namespace {

// The object name is what script steps look the box up by; an accepted box with an empty selection
// still gives nothing.
std::optional<std::string> runFileDialog(QFileDialog& box) {
  box.setObjectName("kl.ui.filedialog");
  box.setOption(QFileDialog::DontUseNativeDialog, true);
  box.setWindowModality(Qt::ApplicationModal);
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  const QVariant scripted = box.property(detail::kScriptedChoice);
  if (scripted.isValid()) return scripted.toString().toStdString();
  const QStringList chosen = box.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
  return chosen.front().toStdString();
}

// An explicit owner counts only while its window exists; without an application object the shared
// owner lookup is not asked.
QWidget* ownerOf(Dialog* owner) {
  if (owner && owner->window()) return owner->window();
  return QApplication::instance() ? detail::ownerWindow() : nullptr;
}

}  // namespace

std::string qtNameFilters(const std::string& filter) {
  // Pieces alternate shown text and patterns; Qt reads the patterns from
  // the shown text's parentheses, so the shown texts are what it needs.
  std::string out;
  size_t start = 0;
  bool shown = true;
  // Using <= also reads a last piece that has no bar after it: for "A" the piece is "A", start
  // becomes 2 and the loop ends.
  while (start <= filter.size()) {
    size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    const std::string piece = filter.substr(start, bar - start);
    // For "Text (*.a)|*.a|All (*)|*||" the pieces are "Text (*.a)" (shown), "*.a", "All (*)"
    // (shown), "*", then an empty shown piece that stops the loop, giving "Text (*.a);;All (*)".
    if (shown && piece.empty()) break;
    if (shown) out += (out.empty() ? "" : ";;") + piece;
    shown = !shown;
    start = bar + 1;
  }
  return out;
}

std::optional<std::string> openFileDialog(const std::string& title, const std::string& filter, Dialog* owner) {
  if (!QApplication::instance()) return std::nullopt;
  QFileDialog box(ownerOf(owner), QString::fromStdString(title));
  box.setFileMode(QFileDialog::ExistingFile);
  box.setAcceptMode(QFileDialog::AcceptOpen);
  const std::string filters = qtNameFilters(filter);
  // With no shown texts no filter is set, so the box lists every file.
  if (!filters.empty()) box.setNameFilters(QString::fromStdString(filters).split(";;"));
  return runFileDialog(box);
}

std::optional<std::string> chooseFolder(const std::string& title, Dialog* owner) {
  if (!QApplication::instance()) return std::nullopt;
  QFileDialog box(ownerOf(owner), QString::fromStdString(title));
  box.setFileMode(QFileDialog::Directory);
  box.setOption(QFileDialog::ShowDirsOnly, true);
  return runFileDialog(box);
}

}  // namespace ui
